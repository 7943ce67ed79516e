// A person's tour of the workbench at the window sizes people use: the start
// page, a sample of each category opened from it, every view of the run
// before and after evolving, the model in a few languages, the report, the
// run's dialogs, closing and opening again. Every screen is photographed
// ("tour-<size>-<sample>-<step>") for a person to look at.

#include "WorkbenchFixture.h"

#include "TAL4BaseControl/navigator/Workspace.h"
#include "TAL4BaseControl/code/ctlCode.h"
#include "TAL4BaseControl/run/ctlRun.h"
#include "TAL4BaseControl/browser/WebBrowserEx.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/Types.h"
#include "qlmtCharts/RTChart.h"
#include "qlmtCharts/Series.h"
#include "TAL4RunWiz/frmWizard.h"
#include "DataParts/DataSelector.h"
#include "QLMAnalysisViews/frmDecile.h"

#include <QApplication>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <algorithm>
#include <QComboBox>
#include <QTreeWidget>
#include <QDialog>
#include <QGuiApplication>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QScreen>

namespace wb {
namespace {

struct TourCase {
    const char* name;
    const char* link;
    int width, height;
};

void PrintTo(const TourCase& c, std::ostream* os) { *os << c.name << " " << c.width << "x" << c.height; }

class Tour : public Workbench, public ::testing::WithParamInterface<TourCase> {
protected:
    // The tour is of a real screen of 1366x768 (Workbench_tests.TourUnderXvfb):
    // on the offscreen platform's small screen nothing would lie where it does.
    void SetUp() override
    {
        Workbench::SetUp();
        if (QGuiApplication::platformName() == QLatin1String("offscreen")) GTEST_SKIP() << "a tour of a real screen";
    }
    std::string shot(const std::string& step) const
    {
        const TourCase& c = GetParam();
        return shotName("tour-" + std::to_string(c.width) + "x" + std::to_string(c.height) + "-" + c.name + "-" + step);
    }
    void look(const std::string& step)
    {
        QApplication::processEvents();
        qlmtest::screenshot(*main().window(), shot(step));
    }
    // Opens a dialog through its menu command, photographs it and closes it.
    void lookAtDialog(std::int32_t command, const std::string& step)
    {
        bool seen = false;
        whenModalShows([&](QWidget& dialog) {
            seen = true;
            QApplication::processEvents();
            qlmtest::screenshot(dialog, shot(step));
            const QRect screen = dialog.screen()->availableGeometry();
            EXPECT_TRUE(screen.contains(dialog.frameGeometry())) << step << " lies off the screen";
            if (auto* d = qobject_cast<QDialog*>(&dialog)) d->reject();
            else dialog.close();
        });
        chooseMenu(command);
        EXPECT_TRUE(seen) << step;
    }
};

TEST_P(Tour, EveryViewOfASampleBeforeAndAfterEvolving)
{
    const TourCase& c = GetParam();
    start();
    main().window()->resize(c.width, c.height);
    look("00-start-page");
    QTextBrowser* page = startPage();
    ASSERT_NE(page, nullptr);
    clickLink(*page, QString::fromLatin1(c.link));
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    look("01-opened");
    auto base = workspaceOf(run);
    chooseMenu(1030);
    look("02-data");
    chooseMenu(1032);
    look("03-settings");
    if (auto* pages = qlm::query<CoreInterfaces::IWindow>(base->panel("Settings"))->widget()->findChild<QTabWidget*>())
        for (int i = 1; i < pages->count(); ++i) {
            QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(i).center());
            look("03-settings-" + std::to_string(i));
        }
    chooseMenu(1038);
    look("04-functions");
    chooseMenu(1079);
    look("05-report-before");
    auto runner = evolveFromRunPanel(run, "20");
    ASSERT_NE(runner, nullptr);
    ASSERT_TRUE(run->HasModels());
    look("06-evolved");
    chooseMenu(1042);
    look("07-results");
    if (run->ProblemCategory() == 2) {
        clickNode(runNode(run, 6));
        look("07-predictions");
    }
    chooseMenu(1041);
    look("08-history");
    chooseMenu(1091);
    look("09-model-tree");
    auto code = std::dynamic_pointer_cast<TAL4BaseControl::ctlCode>(base->panel("Model"));
    ASSERT_NE(code, nullptr);
    auto& w = *code->panel();
    for (const char* language : {"Karva", "C", "Python", "R", "Excel", "Verilog"}) {
        const int at = w.cmbLang->findText(QString::fromLatin1(language), Qt::MatchStartsWith);
        if (at < 0) continue;
        w.cmbLang->setFocus();
        while (w.cmbLang->currentIndex() < at) QTest::keyClick(w.cmbLang, Qt::Key_Down);
        while (w.cmbLang->currentIndex() > at) QTest::keyClick(w.cmbLang, Qt::Key_Up);
        look(std::string("10-code-") + language);
    }
    chooseMenu(1046);
    look("11-scoring");
    chooseMenu(1079);
    look("12-report-after");
    if (auto* report = qlm::query<CoreInterfaces::IWindow>(base->panel("RunReport"))->widget()->findChild<QTextBrowser*>()) {
        report->verticalScrollBar()->setValue(report->verticalScrollBar()->maximum());
        look("12-report-end");
    }
    // File > Print on the report, to a PDF file.
    const fs::path pdf = qlmtest::outputDir() / "screenshots" / (shot("12-report-printed") + ".pdf");
    fs::remove(pdf);
    dialogs_->printing = true;
    dialogs_->printFile = pdf.string();
    chooseMenu(57607);
    dialogs_->printing = false;
    dialogs_->printFile.clear();
    EXPECT_TRUE(fs::exists(pdf)) << "the report printed";
    lookAtDialog(1021, "13-author");
    lookAtDialog(1022, "14-seed");
    chooseMenu(1047);
    if (auto* help = main().window()->findChild<QWidget*>(QStringLiteral("HelpWindow"))) {
        QApplication::processEvents();
        qlmtest::screenshot(*help, shot("14-help"));
        help->close();
    }
    lookAtDialog(1086, "14-about");
    chooseMenu(57603);
    chooseMenu(57602);
    look("15-closed");
    ASSERT_NE(openThroughMenu(run->OriginalPath()), 0);
    look("16-reopened");
}

// File > New Run: every page of the wizard on a text file, then the new run.
TEST_P(Tour, EveryPageOfTheNewRunWizard)
{
    const TourCase& c = GetParam();
    if (std::string(c.name) != "Polynomial") GTEST_SKIP() << "once per size";
    const std::string data = (docs_ / "employment.csv").string();
    fs::copy_file(data_ / "samples" / "Longley.csv", data);
    const std::string path = (docs_ / "Employment.evx").string();
    dialogs_->saves.push_back(path);
    start();
    main().window()->resize(c.width, c.height);
    bool finished = false;
    whenModalShows([&](QWidget& dialog) {
        auto* wizard = qobject_cast<TAL4RunWiz::frmWizard*>(&dialog);
        ASSERT_NE(wizard, nullptr);
        EXPECT_TRUE(dialog.screen()->availableGeometry().contains(dialog.frameGeometry())) << "the wizard lies on screen";
        qlmtest::screenshot(dialog, shot("wizard-0"));
        QTest::mouseClick(wizard->cmdNav(TAL4RunWiz::frmWizard::navNext), Qt::LeftButton);
        DataParts::DataSelector* selector = wizard->dsText(1);
        selector->setFileChooser([data](QWidget*) { return QString::fromStdString(data); });
        QTest::mouseClick(selector->cmdGetDbPath(), Qt::LeftButton);
        QApplication::processEvents();
        qlmtest::screenshot(dialog, shot("wizard-1"));
        for (int page = 2; page < 8 && wizard->cmdNav(TAL4RunWiz::frmWizard::navNext)->isEnabled(); ++page) {
            QTest::mouseClick(wizard->cmdNav(TAL4RunWiz::frmWizard::navNext), Qt::LeftButton);
            QApplication::processEvents();
            qlmtest::screenshot(dialog, shot("wizard-" + std::to_string(page)));
        }
        QTest::mouseClick(wizard->cmdNav(TAL4RunWiz::frmWizard::navFinish), Qt::LeftButton);
        finished = true;
    });
    chooseMenu(57600);
    EXPECT_TRUE(finished);
    ASSERT_NE(onlyRun(), nullptr);
    look("wizard-made");
}

// A classification sample saved as a logistic regression, then every
// window of its analysis.
TEST_P(Tour, EveryWindowOfTheAnalysisOfALogisticRun)
{
    const TourCase& c = GetParam();
    if (std::string(c.name) != "BreastCancer") GTEST_SKIP() << "once per size";
    start(sampleRun("BreastCancer.evx", "BreastCancer.evx"));
    main().window()->resize(c.width, c.height);
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    ASSERT_NE(evolveFromRunPanel(run, "20"), nullptr);
    const std::string logistic = (docs_ / "Logistic.evx").string();
    dialogs_->saves.push_back(logistic);
    chooseMenu(1138);
    look("logistic-converted");
    ASSERT_TRUE(fs::exists(logistic));
    if (onlyRun() == nullptr || onlyRun()->OriginalPath() != logistic) {
        chooseMenu(57602);
        ASSERT_NE(openThroughMenu(logistic), 0);
    }
    look("logistic-opened");
    for (const auto& entry : std::vector<std::pair<std::int32_t, std::string>>{
             {1128, "quantiles"}, {1130, "roc"}, {1131, "cutoff"}, {1132, "gains"}, {1133, "lift"},
             {1134, "log-odds"}, {1135, "logistic-fit"}, {1136, "confusion"}}) {
        // named, not bound: a lambda below captures them
        const std::int32_t command = entry.first;
        const std::string& name = entry.second;
        const bool looked = analyse(command, [&](QLMAnalysisViews::frmDecile& w) {
            QLMAnalysisViews::frmDecile* window = &w;
            qlmtest::screenshot(*window, shot("analysis-" + name));
            // The top row's controls side by side, none under another.
            auto* synchro = window->findChild<QCheckBox*>(QStringLiteral("chkSynchro"));
            auto* help = window->findChild<QPushButton*>(QStringLiteral("cmdHelp"));
            EXPECT_GE(synchro->width(), synchro->sizeHint().width()) << "the check box's caption whole";
            EXPECT_LE(synchro->geometry().right(), help->geometry().left()) << "the check box runs under Help";
            // Every figure of the statistics whole (their captions may be cut, with the whole one as tip).
            auto* stats = window->findChild<QTreeWidget*>(QStringLiteral("pgProperties"));
            const int room = stats->viewport()->width() - stats->columnViewportPosition(1);
            for (int i = 0; i < stats->topLevelItemCount(); ++i)
                for (int j = 0; j < stats->topLevelItem(i)->childCount(); ++j) {
                    const QTreeWidgetItem* item = stats->topLevelItem(i)->child(j);
                    if (item->isHidden()) continue;
                    EXPECT_LE(stats->fontMetrics().horizontalAdvance(item->text(1)) + 8, room)
                        << name << ": " << item->text(0).toStdString() << " " << item->text(1).toStdString();
                    EXPECT_EQ(item->toolTip(0), item->text(0));
                }
            EXPECT_TRUE(window->screen()->availableGeometry().contains(window->frameGeometry())) << name << " off screen";
        });
        EXPECT_TRUE(looked) << name;
    }
    lookAtDialog(1139, "analysis-classes");
}

class RunCharts : public Workbench {};
class LogicRun : public Workbench {};

// Before anything has evolved the curve chart shows the targets alone: no
// model line (at zero, where the set-up's empty outputs would draw it).
TEST_F(RunCharts, TheCurveShowsNoModelLineBeforeThereIsAModel)
{
    start(sampleRun("Polynomial.evx", "Polynomial.evx"));
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    ASSERT_FALSE(run->HasModels());
    clickNode(runNode(run, 4));
    auto runner = std::dynamic_pointer_cast<TAL4BaseControl::ctlRun>(workspaceOf(run)->panel("Run"));
    ASSERT_NE(runner, nullptr);
    auto& curve = *runner->panel()->rtCurveFitting;
    QApplication::processEvents();
    qlmtest::screenshot(*main().window(), shotName("curve-before-a-model"));
    ASSERT_EQ(curve.SeriesCount(), 2);
    EXPECT_TRUE(curve.SeriesAt(0)->DataReady()) << "the targets";
    EXPECT_FALSE(curve.SeriesAt(1)->DataReady()) << "no model line";

    ASSERT_NE(evolveFromRunPanel(run, "5"), nullptr);
    ASSERT_TRUE(run->HasModels());
    EXPECT_TRUE(curve.SeriesAt(1)->DataReady()) << "the model's line once there is a model";
    qlmtest::screenshot(*main().window(), shotName("curve-with-a-model"));
}

// A logic-synthesis run links its genes with a Boolean function, as its
// settings say, and its code in every language links them too: a run made
// by the wizard once linked them by addition, which the Boolean grammars do
// not have, so the code ended on "return ;".
TEST_F(LogicRun, ItsGenesAreLinkedByAndInItsSettingsAndInItsCode)
{
    start(sampleRun("Multiplexer6.evx", "Multiplexer6.evx"));
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(run->Parameters()->FindOrdinal("set_gen#LinkingFunction"));
    EXPECT_EQ(run->Parameters()->Value().Value.toInt32(), TAL4objs::LS_AND);
    ASSERT_NE(evolveFromRunPanel(run, "10"), nullptr);
    ASSERT_TRUE(run->HasModels());
    chooseMenu(1091);
    auto code = std::dynamic_pointer_cast<TAL4BaseControl::ctlCode>(workspaceOf(run)->panel("Model"));
    ASSERT_NE(code, nullptr);
    auto& w = *code->panel();
    struct Link {
        const char* language;
        const char* linked;  // a part of the line that links the genes
    };
    for (const Link& l : {Link{"C", "&& (y[3] == 1.0)) ? 1.0 : 0.0);"}, Link{"Python", "return "},
                          Link{"Verilog", "model = "}, Link{"VHDL", ""}}) {
        const int at = w.cmbLang->findText(QString::fromLatin1(l.language));
        ASSERT_GE(at, 0) << l.language;
        w.cmbLang->setFocus();
        while (w.cmbLang->currentIndex() < at) QTest::keyClick(w.cmbLang, Qt::Key_Down);
        while (w.cmbLang->currentIndex() > at) QTest::keyClick(w.cmbLang, Qt::Key_Up);
        const QString text = w.wbCode->toPlainText();
        qlmtest::screenshot(*main().window(), shotName(std::string("logic-code-") + l.language));
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            const QString t = line.trimmed();
            EXPECT_FALSE(t == QStringLiteral("return ;") || t == QStringLiteral("return") || t.endsWith(QStringLiteral("= ;")))
                << l.language << " leaves the genes unlinked:\n" << text.toStdString();
        }
        EXPECT_TRUE(text.contains(QString::fromLatin1(l.linked))) << l.language << "\n" << text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, Tour,
                         ::testing::Values(TourCase{"Polynomial", "A noisy polynomial", 1366, 768},
                                           TourCase{"BreastCancer", "Breast cancer diagnosis", 1366, 768},
                                           TourCase{"Sunspots", "Yearly sunspot numbers", 1366, 768},
                                           TourCase{"Multiplexer6", "The 6-multiplexer", 1366, 768},
                                           TourCase{"Polynomial", "A noisy polynomial", 1100, 750},
                                           TourCase{"BreastCancer", "Breast cancer diagnosis", 1100, 750},
                                           TourCase{"Sunspots", "Yearly sunspot numbers", 1100, 750},
                                           TourCase{"Multiplexer6", "The 6-multiplexer", 1100, 750}),
                         [](const auto& c) {
                             return std::string(c.param.name) + "_" + std::to_string(c.param.width) + "x" +
                                    std::to_string(c.param.height);
                         });

}  // namespace
}  // namespace wb

namespace wb {
namespace {

class Keyboard : public Workbench {
protected:
    // The controls Tab reaches in the view, from its first one round to it
    // again: each by name, a button by its caption.
    std::vector<std::string> tabWalk(const std::shared_ptr<TAL4objs::Run>& run, std::int32_t view)
    {
        chooseMenu(view);
        auto base = workspaceOf(run);
        QWidget* panel = qlm::query<CoreInterfaces::IWindow>(base->panel(base->ActivePanel()->FeatureName()))->widget();
        main().window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(main().window()));
        panel->setFocus();
        QTest::keyClick(panel, Qt::Key_Tab);
        std::vector<std::string> seen;
        QWidget* first = QApplication::focusWidget();
        for (int i = 0; i < 40 && QApplication::focusWidget(); ++i) {
            QWidget* f = QApplication::focusWidget();
            auto* button = qobject_cast<QAbstractButton*>(f);
            seen.push_back(button ? button->text().toStdString() : f->objectName().toStdString());
            QTest::keyClick(f, Qt::Key_Tab);
            if (QApplication::focusWidget() == first) break;
        }
        return seen;
    }
    static std::ptrdiff_t at(const std::vector<std::string>& walk, const std::string& control)
    {
        const auto it = std::find(walk.begin(), walk.end(), control);
        return it == walk.end() ? -1 : it - walk.begin();
    }
};

std::string joined(const std::vector<std::string>& walk)
{
    std::string text;
    for (const auto& s : walk) text += s + " | ";
    return text;
}

// Tab walks each view as a person reads it: left to right, top to bottom.
TEST_F(Keyboard, TabWalksTheFunctionsModelAndScoringViewsAsTheyRead)
{
    start(sampleRun("Polynomial.evx", "Polynomial.evx"));
    main().window()->resize(1366, 768);
    auto run = onlyRun();
    ASSERT_NE(evolveFromRunPanel(run, "5"), nullptr);

    // Functions: the list, the selection frame, the weights, Show, then the
    // dynamic functions' buttons at the right.
    const auto functions = tabWalk(run, 1038);
    std::ptrdiff_t previous = at(functions, "mFuncList");
    ASSERT_GE(previous, 0) << joined(functions);
    for (const char* next : {"Random", "Default", "Clear", "Select All", "txtValues0", "txtValues1", "Add Weight",
                             "Reduce Weight", "cmbShow", "Add"}) {
        const std::ptrdiff_t here = at(functions, next);
        EXPECT_GT(here, previous) << next << " out of turn: " << joined(functions);
        previous = here;
    }
    // Model: Reload stands left of Save.
    const auto model = tabWalk(run, 1091);
    EXPECT_GE(at(model, "Reload"), 0) << joined(model);
    EXPECT_LT(at(model, "Reload"), at(model, "Save Image")) << joined(model);
    // Scoring: the data sources on the left before the output on the right.
    const auto scoring = tabWalk(run, 1046);
    EXPECT_GE(at(scoring, "tvTree"), 0) << joined(scoring);
    EXPECT_LT(at(scoring, "tvTree"), at(scoring, "cmbPath")) << joined(scoring);
    EXPECT_LT(at(scoring, "cmbPath"), at(scoring, "cmbContent")) << joined(scoring);
}

// Help stays at hand while a run is worked on: F1 and Help > Contents open
// the help after an evolution too (they were left off once the window had
// been locked for the run, since no menu state turned Help on again).
// The grids of the Data and Results views show records that nobody edits
// there: Tab reaches the grid and moves on to the next control, Shift+Tab
// goes back, and the arrow keys walk the cells.
TEST_F(Keyboard, TabMovesOnFromTheDataAndResultsGrids)
{
    start(sampleRun("Polynomial.evx", "Polynomial.evx"));
    main().window()->resize(1366, 768);
    auto run = onlyRun();
    ASSERT_NE(evolveFromRunPanel(run, "5"), nullptr);
    for (const auto& [view, name] : {std::pair{1030, "data"}, std::pair{1042, "results"}}) {
        SCOPED_TRACE(name);
        const auto walk = tabWalk(run, view);
        ASSERT_GE(at(walk, "dgData"), 0) << joined(walk);
        EXPECT_EQ(std::count(walk.begin(), walk.end(), "dgData"), 1) << "Tab stays in the grid: " << joined(walk);
        ASSERT_GT(walk.size(), 2u) << joined(walk);
        const auto here = static_cast<std::size_t>(at(walk, "dgData"));
        const std::string before = walk[(here + walk.size() - 1) % walk.size()];
        const std::string after = walk[(here + 1) % walk.size()];

        auto base = workspaceOf(run);
        QWidget* panel = qlm::query<CoreInterfaces::IWindow>(base->panel(base->ActivePanel()->FeatureName()))->widget();
        auto* grid = panel->findChild<QAbstractItemView*>(QStringLiteral("dgData"));
        ASSERT_NE(grid, nullptr);
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(0, 0));
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Right);
        EXPECT_EQ(grid->currentIndex().row(), 1);
        EXPECT_EQ(grid->currentIndex().column(), 1);
        qlmtest::screenshot(*main().window(), shotName(std::string("keyboard-grid-") + name));
        QTest::keyClick(grid, Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        EXPECT_EQ(button ? button->text().toStdString() : QApplication::focusWidget()->objectName().toStdString(), after);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        EXPECT_EQ(button ? button->text().toStdString() : QApplication::focusWidget()->objectName().toStdString(),
                  before);
    }
}

TEST_F(Keyboard, F1OpensTheHelpAfterARunToo)
{
    start(sampleRun("Polynomial.evx", "Polynomial.evx"));
    auto run = onlyRun();
    ASSERT_NE(evolveFromRunPanel(run, "5"), nullptr);
    ASSERT_TRUE(run->HasModels());
    auto* help = main().commandBars()->activeMenuBar()->findControl(1047);
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->action()->isEnabled()) << "Help > Contents";
    main().window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main().window()));
    QTest::keyClick(main().window(), Qt::Key_F1);
    QApplication::processEvents();
    auto* window = main().window()->findChild<QWidget*>(QStringLiteral("HelpWindow"));
    ASSERT_NE(window, nullptr) << "F1 shows the help";
    EXPECT_TRUE(window->isVisible());
    qlmtest::screenshot(*window, shotName("help-after-a-run"));
    window->close();
}

}  // namespace
}  // namespace wb
