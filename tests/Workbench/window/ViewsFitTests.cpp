// What a person reads on the views at the window sizes people use: every
// figure and caption whole, no control over another, and the tree marking
// the view that is shown. Kepler.evx is evolved to its own stop condition
// once per size; each view is photographed.

#include "WorkbenchFixture.h"

#include "TAL4BaseControl/navigator/Workspace.h"
#include "TAL4BaseControl/code/ctlCode.h"
#include "TAL4BaseControl/code/ctlDrawing.h"
#include "TAL4BaseControl/history/ctlHistory.h"
#include "TAL4BaseControl/run/ctlRun.h"
#include "TAL4BaseControl/results/ctlTimeSeriesRes.h"
#include "GridControl/RecordGrid.h"
#include "TAL4objs/Run.h"
#include "qlmtCharts/BarChart.h"
#include "qlmtCharts/RTChart.h"
#include "qlmtCharts/Series.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include <map>

namespace wb {
namespace {

struct WindowSize {
    int width, height;
};

void PrintTo(const WindowSize& s, std::ostream* os) { *os << s.width << "x" << s.height; }

// A label's text drawn whole inside its box (a framed label indents its text
// by half an "x" on the side it is aligned to).
::testing::AssertionResult showsWhole(const QLabel& label)
{
    const QFontMetrics metrics(label.font());
    const int indent = label.frameWidth() > 0 ? metrics.horizontalAdvance(QLatin1Char('x')) / 2 : 0;
    const int needed = metrics.horizontalAdvance(label.text()) + indent;
    const int room = label.contentsRect().width();
    if (needed <= room) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << label.objectName().toStdString() << " \"" << label.text().toStdString()
                                         << "\" needs " << needed << " px, has " << room;
}

// Every caption of a list's header whole in its column.
void expectHeaderWhole(const QTreeWidget& list)
{
    const QHeaderView* header = list.header();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int i = 0; i < list.columnCount(); ++i) {
        const QString text = list.headerItem()->text(i);
        EXPECT_LE(header->fontMetrics().horizontalAdvance(text) + 2 * margin, header->sectionSize(i))
            << "the header \"" << text.toStdString() << "\" is cut";
    }
}

class ViewsFit : public Workbench, public ::testing::WithParamInterface<WindowSize> {
protected:
    void sized()
    {
        main().window()->resize(GetParam().width, GetParam().height);
        QApplication::processEvents();
    }
    std::string shot(const std::string& view) const
    {
        return shotName("fit-" + view + "-" + std::to_string(GetParam().width) + "x" + std::to_string(GetParam().height));
    }
};

TEST_P(ViewsFit, RunModelAndHistoryViewsShowEveryFigureAndCaptionWhole)
{
    start(sampleRun());
    sized();
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    auto base = workspaceOf(run);
    ASSERT_NE(base, nullptr);
    // The run opens on its Run view, and the tree says so.
    ASSERT_EQ(base->ActivePanel()->FeatureName(), "Run");
    EXPECT_EQ(tree().currentItem(), runNode(run, 4)) << "the tree marks \"Run\", the view shown";
    EXPECT_TRUE(runNode(run, 0)->font(0).bold()) << "the run's own node stays the bold one";

    auto runner = std::dynamic_pointer_cast<TAL4BaseControl::ctlRun>(base->panel("Run"));
    ASSERT_NE(runner, nullptr);
    auto* panel = runner->panel();
    QTest::mouseClick(panel->cmdEvolve, Qt::LeftButton);
    ASSERT_TRUE(run->HasModels());
    QApplication::processEvents();
    qlmtest::screenshot(*main().window(), shot("run"));
    // Best of run: the training figures are whole numbers of 15 digits.
    for (QLabel* label : {panel->lblTrainFitness, panel->lblTrainRsquare, panel->lblTrainMaxFitness,
                          panel->lblTestFitness, panel->lblTestRsquare, panel->lblTestMaxFitness}) {
        EXPECT_GE(label->text().trimmed().size(), 2) << label->objectName().toStdString();
        EXPECT_TRUE(showsWhole(*label));
    }
    EXPECT_TRUE(panel->lblTrainRsquare->text().contains(QString::fromStdString(qlmtest::local("0.99999")))) << panel->lblTrainRsquare->text().toStdString();
    for (QLabel* label : panel->lblVal) EXPECT_TRUE(showsWhole(*label));

    chooseMenu(1091);
    ASSERT_EQ(base->ActivePanel()->FeatureName(), "Model");
    auto code = std::dynamic_pointer_cast<TAL4BaseControl::ctlCode>(base->panel("Model"));
    ASSERT_NE(code, nullptr);
    auto* view = code->panel();
    qlmtest::screenshot(*main().window(), shot("model"));
    const QRect zoom = view->cmbZoom->geometry();
    const QRect reload = view->cmdReloadGramars->geometry();
    const QRect save = view->cmdSaveCode->geometry();
    ASSERT_TRUE(view->ctlTree->isVisible());
    ASSERT_TRUE(view->cmdReloadGramars->isVisible());
    EXPECT_FALSE(zoom.intersects(reload)) << "Reload lies over the zoom box";
    EXPECT_FALSE(reload.intersects(save));
    // Nothing in the strip covers anything else or runs off it.
    QList<QWidget*> shown;
    for (QWidget* child : view->frLanTop->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisible()) shown.append(child);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QString name = shown[i]->objectName();
        EXPECT_TRUE(view->frLanTop->rect().contains(shown[i]->geometry())) << name.toStdString() << " runs off the strip";
        for (qsizetype j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                << name.toStdString() << " and " << shown[j]->objectName().toStdString();
    }
    EXPECT_GE(view->ctlTree->y(), view->frLanTop->height()) << "the trees begin below the strip";

    chooseMenu(1041);
    ASSERT_EQ(base->ActivePanel()->FeatureName(), "History");
    auto history = std::dynamic_pointer_cast<TAL4BaseControl::ctlHistory>(base->panel("History"));
    ASSERT_NE(history, nullptr);
    qlmtest::screenshot(*main().window(), shot("history"));
    expectHeaderWhole(*history->panel()->lstModels);
}

// A run that has models opens on its Run view too; the tree marks it, and
// marks it again when the run's tab comes back to the front.
TEST_P(ViewsFit, ARunWithModelsOpensOnItsRunViewAndTheTreeMarksIt)
{
    start(fixtureRun("Modelled.evx", true));
    sized();
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(run->HasModels());
    auto base = workspaceOf(run);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->ActivePanel()->FeatureName(), "Run");
    EXPECT_EQ(tree().currentItem(), runNode(run, 4));
    QTabBar* tabs = main().mdiArea()->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    QApplication::processEvents();
    EXPECT_EQ(tree().currentItem(), tree().root()) << "the start page in front";
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QApplication::processEvents();
    EXPECT_EQ(tree().currentItem(), runNode(run, 4));
    EXPECT_EQ(base->ActivePanel()->FeatureName(), "Run");
    qlmtest::screenshot(*main().window(), shot("opened-with-models"));
}

// The predictions of a series: the statistics' names and figures side by
// side, none over another, all whole, in as many columns as the width holds.
TEST_P(ViewsFit, ThePredictionsShowEveryStatisticUncovered)
{
    const fs::path sunspots = docs_ / "Sunspots.evx";
    fs::copy_file(data_ / "samples" / "Sunspots.evx", sunspots, fs::copy_options::overwrite_existing);
    start(sunspots.string());
    sized();
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    ASSERT_NE(evolveFromRunPanel(run, "20"), nullptr);
    ASSERT_TRUE(run->HasModels());
    clickNode(runNode(run, 6));
    auto base = workspaceOf(run);
    ASSERT_EQ(base->ActivePanel()->FeatureName(), "Predictions");
    auto predictions = std::dynamic_pointer_cast<TAL4BaseControl::ctlTimeSeriesRes>(base->panel("Predictions"));
    ASSERT_NE(predictions, nullptr);
    auto* view = predictions->panel();
    qlmtest::screenshot(*main().window(), shot("predictions"));
    EXPECT_NE(view->lblStats[1]->text(), QStringLiteral("--")) << "the model's fitness is shown";
    QList<QLabel*> shown;
    for (auto* labels : {&view->lblStatsNames, &view->lblStats})
        for (const auto& [index, label] : *labels)
            if (label->isVisible()) shown.append(label);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const std::string name = shown[i]->objectName().toStdString();
        EXPECT_TRUE(showsWhole(*shown[i]));
        EXPECT_TRUE(view->frTop->rect().contains(shown[i]->geometry())) << name << " runs off the frame";
        for (qsizetype j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                << name << " \"" << shown[i]->text().toStdString() << "\" and " << shown[j]->objectName().toStdString();
    }
    EXPECT_GE(view->dgData->y(), view->frTop->height()) << "the grid begins below the statistics";
}

INSTANTIATE_TEST_SUITE_P(Sizes, ViewsFit,
                         ::testing::Values(WindowSize{1100, 750}, WindowSize{1366, 768}, WindowSize{1600, 1000}),
                         [](const ::testing::TestParamInfo<WindowSize>& size) {
                             return std::to_string(size.param.width) + "x" + std::to_string(size.param.height);
                         });

}  // namespace
}  // namespace wb

namespace wb {
namespace {

// After evolving, every best-of-run box holds a figure or "--", in every
// category; a time-series run that tests its model on the end of the series
// shows the testing figures of that test.
class BestOfRun : public Workbench, public ::testing::WithParamInterface<const char*> {};

TEST_P(BestOfRun, EveryBoxHoldsAFigureOrADashAfterEvolving)
{
    const std::string file = std::string(GetParam()) + ".evx";
    const std::string path = sampleRun(file, file);
    start(path);
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    auto runner = evolveFromRunPanel(run, "10");
    ASSERT_NE(runner, nullptr);
    ASSERT_TRUE(run->HasModels());
    QApplication::processEvents();
    qlmtest::screenshot(*main().window(), shotName(std::string("best-of-run-") + GetParam()));
    auto* panel = runner->panel();
    const auto expectNoneBlank = [](TAL4BaseControl::RunPanelWidget* shown, const char* when) {
        for (QLabel* label : {shown->lblTrainFitness, shown->lblTrainRsquare, shown->lblTrainMaxFitness,
                              shown->lblTestFitness, shown->lblTestRsquare, shown->lblTestMaxFitness})
            EXPECT_FALSE(label->text().trimmed().isEmpty()) << label->objectName().toStdString() << " is blank " << when;
    };
    expectNoneBlank(panel, "after evolving");
    if (run->ProblemCategory() == 2) {
        bool number = false;
        QLocale::system().toDouble(panel->lblTestFitness->text().trimmed(), &number);  // in the user's form
        EXPECT_TRUE(number) << "the testing fitness of the series' own test: "
                            << panel->lblTestFitness->text().toStdString();
        EXPECT_EQ(panel->lblTestRsquare->text().trimmed(),
                  QString::fromStdString(runner->controller().lblTestRsquare).trimmed());
    }

    // Saved and opened again, the run's boxes hold figures or "--" too.
    std::map<std::string, std::int32_t> colours;
    for (const auto* chart : {panel->chrtProgLengths, panel->chrtProgTotLength, panel->chrtSizes, panel->chrtFitnesses})
        colours[chart->objectName().toStdString()] = chart->BarColor();
    // What the charts show when the run has ended: the progress of every
    // generation, the model's curve, its sub-programs.
    const auto pictures = [](TAL4BaseControl::RunPanelWidget& shown) {
        std::vector<std::string> texts;
        for (TALInterfaces::ISimpleSerializable* chart : std::initializer_list<TALInterfaces::ISimpleSerializable*>{
                 shown.rtDynamics, shown.rtCurveFitting, shown.chrtProgLengths})
            texts.push_back(chart->ToString());
        return texts;
    };
    const auto evolved = pictures(*panel);
    EXPECT_EQ(panel->rtDynamics->SeriesAt(0)->LastPoint(), 11) << "generations 0 to 10 drawn";
    chooseMenu(57603);
    auto again = restartWith(path);
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(again->HasModels());
    clickNode(runNode(again, 4));
    auto reopened = std::dynamic_pointer_cast<TAL4BaseControl::ctlRun>(workspaceOf(again)->panel("Run"));
    ASSERT_NE(reopened, nullptr);
    qlmtest::screenshot(*main().window(), shotName(std::string("best-of-run-") + GetParam() + "-reopened"));
    expectNoneBlank(reopened->panel(), "when the run is opened again");
    // The charts show what they showed when the run ended, however quickly
    // it ended.
    const auto restored = pictures(*reopened->panel());
    for (std::size_t i = 0; i < evolved.size(); ++i) EXPECT_EQ(restored[i], evolved[i]) << "chart " << i << " as it was left";
    // The charts restored from the run keep the panel's colours.
    for (const auto* chart : {reopened->panel()->chrtProgLengths, reopened->panel()->chrtProgTotLength,
                              reopened->panel()->chrtSizes, reopened->panel()->chrtFitnesses})
        EXPECT_EQ(chart->BarColor(), colours.at(chart->objectName().toStdString())) << chart->objectName().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Samples, BestOfRun, ::testing::Values("Polynomial", "BreastCancer", "Sunspots", "Multiplexer6"),
                         [](const auto& sample) { return std::string(sample.param); });

}  // namespace
}  // namespace wb
