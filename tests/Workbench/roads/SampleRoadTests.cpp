// The whole road on the shipped samples, one of each problem category, as a
// person walks it: the start page lists the samples, a click on one opens
// it; the Run view evolves it to its stop condition while the charts fill;
// the results (or the predictions of a series) and the history show the
// models; a setting and a function are changed and the run evolves again;
// the best model is translated into code; File > Save, File > Close, File >
// Open: everything is as it was left.

#include "WorkbenchFixture.h"

#include "TAL4BaseControl/navigator/Workspace.h"
#include "TAL4BaseControl/run/RunController.h"
#include "TAL4BaseControl/code/ctlCode.h"
#include "TAL4BaseControl/code/ctlDrawing.h"
#include "TAL4BaseControl/functions/ctlFunctionList.h"
#include "TAL4BaseControl/functions/ctlFunctions.h"
#include "TAL4BaseControl/run/ctlRun.h"
#include "TAL4BaseControl/settings/ctlSettings.h"
#include "TAL4objs/FunctionSet.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "TAL4RunWiz/frmWizard.h"
#include "DataParts/DataSelector.h"
#include "TALInterfaces/DataSet.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTabBar>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>

#include <fstream>
#include <sstream>

namespace wb {
namespace {

struct SampleCase {
    const char* name;      // test name
    const char* link;      // the start page's link text
    const char* file;      // the run file in the samples folder
    int category;
    const char* results;   // the view that shows the models on the records
    const char* function;  // the function added
};

void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.name; }

void typeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Tab);
}

class RoadOfARun : public Workbench {
protected:
    // Evolves from the Run view to `generations` while watching the charts;
    // the number of best-fitness points seen while it ran.
    std::size_t evolve(const std::shared_ptr<TAL4objs::Run>& run, const std::string& generations, const std::string& shot)
    {
        auto runner = std::dynamic_pointer_cast<TAL4BaseControl::ctlRun>(workspaceOf(run)->panel("Run"));
        EXPECT_NE(runner, nullptr);
        if (!runner) return 0;
        clickNode(runNode(run, 4));
        auto* panel = runner->panel();
        EXPECT_TRUE(panel->isVisible());
        panel->cmbStopCondition->setFocus();
        QTest::keyClick(panel->cmbStopCondition, Qt::Key_Home);  // "Generation number"
        panel->txtStopValue->selectAll();
        QTest::keyClicks(panel->txtStopValue, QString::fromStdString(generations));
        std::size_t seen = 0;
        QTimer watch;
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const auto& ctl = runner->controller();
            if (!ctl.running() || seen != 0 || ctl.charts.best.size() < 10) return;
            seen = ctl.charts.best.size();
            panel->refresh(true);
            qlmtest::screenshot(*main().window(), shotName(shot + "-mid-run"));
        });
        watch.start();
        QTest::mouseClick(panel->cmdEvolve, Qt::LeftButton);
        watch.stop();
        qlmtest::screenshot(*main().window(), shotName(shot + "-evolved"));
        return std::max(seen, runner->controller().charts.best.size());
    }
    void walk(const SampleCase& c, std::shared_ptr<TAL4objs::Run> run, const std::string& path);
};

class StartPage : public RoadOfARun {
protected:
    // The child window of the main window that holds the widget.
    static QMdiSubWindow* childWindowOf(QWidget* widget)
    {
        for (QWidget* w = widget; w; w = w->parentWidget())
            if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) return sub;
        return nullptr;
    }
    QStringList tabTexts() const
    {
        QStringList texts;
        if (QTabBar* bar = Shell::Services::instance().mainForm->mdiArea()->findChild<QTabBar*>())
            for (int i = 0; i < bar->count(); ++i) texts << bar->tabText(i);
        return texts;
    }
};

class SampleRoad : public RoadOfARun, public ::testing::WithParamInterface<SampleCase> {};
class WizardRoad : public RoadOfARun {};

// From an open run on: evolve, results and history, a setting and a
// function, evolve again, the code, save, close, open again.
void RoadOfARun::walk(const SampleCase& c, std::shared_ptr<TAL4objs::Run> run, const std::string& path)
{
    const std::string shot = std::string("sample-") + c.name;
    auto base = workspaceOf(run);
    ASSERT_NE(base, nullptr);

    // Evolve: the charts fill while it runs, and the run has its models.
    EXPECT_GE(evolve(run, "40", shot), 10u) << "the best-fitness chart fills while the run evolves";
    ASSERT_TRUE(run->HasModels());
    EXPECT_EQ(tree().imageKeyOf(runNode(run, 4)), "RESULTSON");

    // The models on the records, and in the history.
    if (std::string(c.results) == "Predictions") clickNode(runNode(run, 6));
    else chooseMenu(1042);
    EXPECT_EQ(base->ActivePanel()->FeatureName(), c.results);
    EXPECT_FALSE(prompt_->showed("Evolve a model before selecting this panel."));
    qlmtest::screenshot(*main().window(), shotName(shot + "-results"));
    chooseMenu(1041);
    EXPECT_EQ(base->ActivePanel()->FeatureName(), "History");
    auto* history = qlm::query<CoreInterfaces::IWindow>(base->panel("History"))->widget()->findChild<QTreeWidget*>(
        QStringLiteral("lstModels"));
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->topLevelItemCount(), run->RunModels()->count());
    EXPECT_GT(history->topLevelItemCount(), 0);
    qlmtest::screenshot(*main().window(), shotName(shot + "-history"));

    // A setting: 40 chromosomes.
    chooseMenu(1032);
    EXPECT_EQ(base->ActivePanel()->FeatureName(), "Settings");
    auto settings = std::dynamic_pointer_cast<TAL4BaseControl::ctlSettings>(base->panel("Settings"));
    ASSERT_NE(settings, nullptr);
    auto* chromosomes = settings->panel()->txtOpVals.at(2);
    ASSERT_TRUE(chromosomes->isVisible());
    typeInto(chromosomes, "40");
    EXPECT_EQ(chromosomes->text(), "40");
    qlmtest::screenshot(*main().window(), shotName(shot + "-settings"));

    // One more function.
    chooseMenu(1038);
    EXPECT_EQ(base->ActivePanel()->FeatureName(), "Functions");
    auto functions = std::dynamic_pointer_cast<TAL4BaseControl::ctlFunctions>(base->panel("Functions"));
    ASSERT_NE(functions, nullptr);
    auto& math = *functions->panel()->ctlMathFuncs;
    QTreeWidgetItem* row = rowOf(math, QString::fromLatin1(c.function));
    ASSERT_NE(row, nullptr) << c.function;
    const bool had = row->checkState(0) == Qt::Checked;
    EXPECT_FALSE(had) << "a function the sample's models cannot use yet: adding it asks nothing";
    tick(math, row);
    EXPECT_NE(rowOf(math, QString::fromLatin1(c.function))->checkState(0) == Qt::Checked, had);
    qlmtest::screenshot(*main().window(), shotName(shot + "-functions"));

    // Evolve again, on the changed run.
    EXPECT_GE(evolve(run, "30", shot + "-again"), 10u);
    ASSERT_TRUE(run->HasModels());
    const auto models = run->RunModels()->count();

    // The best model as code.
    chooseMenu(1091);
    EXPECT_EQ(base->ActivePanel()->FeatureName(), "Model");
    auto code = std::dynamic_pointer_cast<TAL4BaseControl::ctlCode>(base->panel("Model"));
    ASSERT_NE(code, nullptr);
    auto& w = *code->panel();
    const int target = w.cmbLang->findText(QStringLiteral("C"));
    ASSERT_GE(target, 0);
    w.cmbLang->setFocus();
    while (w.cmbLang->currentIndex() < target) QTest::keyClick(w.cmbLang, Qt::Key_Down);
    while (w.cmbLang->currentIndex() > target) QTest::keyClick(w.cmbLang, Qt::Key_Up);
    EXPECT_FALSE(w.wbCode->isHidden());
    const QString text = w.wbCode->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("evxModel"))) << text.left(300).toStdString();
    qlmtest::screenshot(*main().window(), shotName(shot + "-code"));

    // Save, close, open again: as it was left.
    chooseMenu(57603);
    EXPECT_FALSE(run->IsDirty());
    chooseMenu(57602);
    EXPECT_TRUE(prompt_->shown.empty()) << prompt_->shown.front().text;
    run.reset();
    base.reset();
    ASSERT_NE(openThroughMenu(path), 0);
    auto again = onlyRun();
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(again->HasModels());
    EXPECT_EQ(again->RunModels()->count(), models);
    EXPECT_EQ(again->Parameters()->FindOrdinal("set_gen#Chromosomes") ? again->Parameters()->Value().Value.toText() : "",
              "40");
    chooseMenu(1038);
    auto functionsAgain = std::dynamic_pointer_cast<TAL4BaseControl::ctlFunctions>(workspaceOf(again)->panel("Functions"));
    ASSERT_NE(functionsAgain, nullptr);
    QTreeWidgetItem* rowAgain = rowOf(*functionsAgain->panel()->ctlMathFuncs, QString::fromLatin1(c.function));
    ASSERT_NE(rowAgain, nullptr);
    EXPECT_EQ(rowAgain->checkState(0) == Qt::Checked, !had);
    EXPECT_EQ(tree().imageKeyOf(runNode(again, 4)), "RESULTSON");
    clickNode(runNode(again, 5));
    auto* reopened = qlm::query<CoreInterfaces::IWindow>(workspaceOf(again)->panel("History"))
                         ->widget()
                         ->findChild<QTreeWidget*>(QStringLiteral("lstModels"));
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->topLevelItemCount(), models);
    qlmtest::screenshot(*main().window(), shotName(shot + "-reopened"));
}

TEST_P(SampleRoad, FromTheStartPageThroughEvolveResultsSettingsCodeAndBack)
{
    const SampleCase& c = GetParam();
    start();
    QTextBrowser* page = startPage();
    ASSERT_NE(page, nullptr) << "the start page lists the samples";
    for (const char* heading : {"Function Finding", "Classification", "Time Series Prediction", "Logic Synthesis"})
        EXPECT_TRUE(page->toPlainText().contains(QString::fromLatin1(heading))) << heading;
    qlmtest::screenshot(*main().window(), shotName("start-page"));
    clickLink(*page, QString::fromLatin1(c.link));
    auto run = onlyRun();
    ASSERT_NE(run, nullptr) << "the sample opens from its link";
    const std::string path = (data_ / "samples" / c.file).string();
    EXPECT_EQ(fs::path(run->OriginalPath()).filename(), c.file);
    EXPECT_EQ(run->ProblemCategory(), c.category);
    EXPECT_FALSE(run->HasModels());
    walk(c, run, path);
}

// The program started as installed, without a run file: the start page is
// the main window's first tab, filling the work area, with New, Open and
// every sample; a click on a sample opens it in a tab of its own.
TEST_F(StartPage, ShownAtStartUpAsATabWithTheSamplesAndASampleOpensFromIt)
{
    start();
    QTextBrowser* page = startPage();
    ASSERT_NE(page, nullptr) << "the start page shows at start-up";
    QMdiArea* area = main().mdiArea();
    QMdiSubWindow* home = childWindowOf(page);
    ASSERT_NE(home, nullptr) << "the start page is a child window of the main window";
    EXPECT_EQ(home->mdiArea(), area);
    EXPECT_FALSE(home->isWindow()) << "not a window of its own";
    EXPECT_TRUE(home->isMaximized());
    QTabBar* tabs = area->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(home->geometry(), area->viewport()->rect()) << "it fills the work area";
    EXPECT_EQ(tabTexts(), QStringList{QStringLiteral("Home")});
    const QString text = page->toPlainText();
    for (const char* shown : {"New", "Open", "Kepler", "A noisy polynomial", "Longley", "Breast cancer diagnosis",
                              "Yearly sunspot numbers", "The 6-multiplexer", "The 11-multiplexer"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown;
    EXPECT_TRUE(main().documents().Documents().Count() == 0) << "the start page is no run";
    qlmtest::screenshot(*main().window(), shotName("start-page-at-start-up"));

    clickLink(*page, QStringLiteral("The 11-multiplexer"));
    auto run = onlyRun();
    ASSERT_NE(run, nullptr) << "the sample opens from its link";
    EXPECT_EQ(fs::path(run->OriginalPath()).filename(), "Multiplexer11.evx");
    EXPECT_EQ(run->ProblemCategory(), 3);
    EXPECT_EQ(tabTexts().size(), 2) << tabTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(tabTexts().value(0), QStringLiteral("Home"));
    QMdiSubWindow* opened = area->currentSubWindow();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_NE(opened, home) << "the sample's window is in front";
    EXPECT_TRUE(opened->isMaximized());
    EXPECT_EQ(opened->geometry(), area->viewport()->rect());
    qlmtest::screenshot(*main().window(), shotName("start-page-sample-opened"));
}

INSTANTIATE_TEST_SUITE_P(
    Categories, SampleRoad,
    ::testing::Values(SampleCase{"Polynomial", "A noisy polynomial", "Polynomial.evx", 0, "Results", "Sqrt"},
                      SampleCase{"BreastCancer", "Breast cancer diagnosis", "BreastCancer.evx", 1, "Results", "X2"},
                      SampleCase{"Sunspots", "Yearly sunspot numbers", "Sunspots.evx", 2, "Predictions", "Sin"},
                      SampleCase{"Multiplexer6", "The 6-multiplexer", "Multiplexer6.evx", 3, "Results", "Xor"}),
    [](const auto& param) { return std::string(param.param.name); });

// File > New Run: the wizard on a text file (Longley's employment data as
// a person would keep it: a labels row, commas), Finish, the file's name in
// the Save As dialog; the new run opens and walks the same road.
TEST_F(WizardRoad, FileNewRunOnATextFileThenTheWholeRoad)
{
    const std::string data = (docs_ / "employment.csv").string();
    fs::copy_file(data_ / "samples" / "Longley.csv", data);
    const std::string path = (docs_ / "Employment.evx").string();
    dialogs_->saves.push_back(path);
    start();
    bool finished = false;
    whenModalShows([&](QWidget& dialog) {
        auto* wizard = qobject_cast<TAL4RunWiz::frmWizard*>(&dialog);
        ASSERT_NE(wizard, nullptr) << "File > New Run shows the wizard";
        EXPECT_EQ(wizard->cmbCategoria()->currentText(), "Function Finding or Logistic Regression");
        typeInto(wizard->txtRunName(), "Employment");
        qlmtest::screenshot(*wizard, shotName("new-run-wizard-category"));
        QTest::mouseClick(wizard->cmdNav(TAL4RunWiz::frmWizard::navNext), Qt::LeftButton);
        ASSERT_EQ(wizard->CurrentPage(), 1);
        DataParts::DataSelector* selector = wizard->dsText(1);
        selector->setFileChooser([data](QWidget*) { return QString::fromStdString(data); });
        QTest::mouseClick(selector->cmdGetDbPath(), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_TRUE(wizard->cmdNav(TAL4RunWiz::frmWizard::navFinish)->isEnabled());
        qlmtest::screenshot(*wizard, shotName("new-run-wizard-data"));
        QTest::mouseClick(wizard->cmdNav(TAL4RunWiz::frmWizard::navFinish), Qt::LeftButton);
        finished = true;
    });
    chooseMenu(57600);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(prompt_->shown.empty()) << prompt_->shown.front().text;
    if (!fs::exists(path))
        for (const auto& entry : fs::recursive_directory_iterator(state_)) {
            std::ifstream log(entry.path());
            std::stringstream text;
            text << log.rdbuf();
            ADD_FAILURE() << entry.path() << "\n" << text.str().substr(text.str().size() > 3000 ? text.str().size() - 3000 : 0);
        }
    ASSERT_TRUE(fs::exists(path)) << "the new run is kept where the user said";
    auto run = onlyRun();
    ASSERT_NE(run, nullptr) << "the new run opens";
    EXPECT_EQ(run->ProblemCategory(), 0);
    auto training = qlm::query<TALInterfaces::IDataSet>(run->GetDataSet(1));
    ASSERT_NE(training, nullptr);
    EXPECT_EQ(training->Rows(), 16);
    EXPECT_EQ(training->GetLabel(6), "TOTEMP");
    walk(SampleCase{"NewRun", "", "Employment.evx", 0, "Results", "Sin"}, run, path);
}

}  // namespace
}  // namespace wb

namespace wb {
namespace {

class ScriptsRunRoad : public RoadOfARun {};

// What scripts/run starts: the workbench on Polynomial.evx with the start page
// beside it. A person opens the Run view, clicks Evolve and lets the sample
// run to its own stop condition, watching the charts; then looks at the
// results, the model as code and the history, and at the start page's tab.
// A screenshot of each step.
TEST_F(ScriptsRunRoad, TheWorkbenchOnThePolynomialEvolvesToItsStopConditionAndShowsTheModel)
{
    start(sampleRun("Polynomial.evx", "Polynomial.evx"));
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    QMdiArea* area = main().mdiArea();
    QTabBar* tabs = area->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Home"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Polynomial"));
    EXPECT_EQ(tabs->currentIndex(), 1) << "the run's tab is in front";
    auto base = workspaceOf(run);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->ActivePanel()->FeatureName(), "Run") << "a run without models opens on its Run view";
    qlmtest::screenshot(*main().window(), shotName("scripts-run-1-opened"));

    clickNode(runNode(run, 4));
    auto runner = std::dynamic_pointer_cast<TAL4BaseControl::ctlRun>(base->panel("Run"));
    ASSERT_NE(runner, nullptr);
    auto* panel = runner->panel();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->cmbStopCondition->currentIndex(), 0) << "the sample's own stop condition";
    EXPECT_EQ(panel->txtStopValue->text(), QStringLiteral("150"));
    qlmtest::screenshot(*main().window(), shotName("scripts-run-2-run-view"));

    // Evolve; a stand-in for a person's patience stops a run that never ends.
    bool gaveUp = false;
    int shots = 0;
    std::size_t lastShotAt = 0;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const auto& ctl = runner->controller();
        if (!ctl.running()) return;
        EXPECT_EQ(area->currentSubWindow(), area->subWindowList().value(1)) << "the run's tab stays in front";
        const std::size_t points = ctl.charts.best.size();
        if (shots < 3 && points > 0 && (shots == 0 || points >= lastShotAt + 3)) {
            lastShotAt = points;
            panel->refresh(true);
            qlmtest::screenshot(*main().window(), shotName("scripts-run-3-evolving-" + std::to_string(++shots)));
        }
    });
    QTimer patience;
    patience.setSingleShot(true);
    QObject::connect(&patience, &QTimer::timeout, [&] {
        gaveUp = true;
        QTest::mouseClick(panel->cmdStop, Qt::LeftButton);
    });
    watch.start();
    patience.start(60000);
    QTest::mouseClick(panel->cmdEvolve, Qt::LeftButton);
    patience.stop();
    watch.stop();
    EXPECT_FALSE(gaveUp) << "the sample did not reach its stop condition";
    EXPECT_GE(shots, 1) << "the charts were seen filling; generations: " << runner->controller().charts.best.size();
    ASSERT_TRUE(run->HasModels());
    const auto model = run->RunModels()->CurrentModel();
    EXPECT_GE(model->TrainingRSquare(), 0.98) << "the cubic found";
    EXPECT_EQ(tree().imageKeyOf(runNode(run, 4)), "RESULTSON");
    EXPECT_TRUE(panel->cmdEvolve->isEnabled());
    EXPECT_EQ(main().commandBars()->statusBar().paneAt(2).text().toStdString(),
              "Model " + std::to_string(run->RunModels()->CurrentModelIndex()) + " is active");
    qlmtest::screenshot(*main().window(), shotName("scripts-run-4-evolved"));

    chooseMenu(1042);
    EXPECT_EQ(base->ActivePanel()->FeatureName(), "Results");
    qlmtest::screenshot(*main().window(), shotName("scripts-run-5-results"));

    chooseMenu(1091);
    EXPECT_EQ(base->ActivePanel()->FeatureName(), "Model");
    auto code = std::dynamic_pointer_cast<TAL4BaseControl::ctlCode>(base->panel("Model"));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->panel()->cmbLang->currentText(), QStringLiteral("Expression Tree"));
    EXPECT_TRUE(code->panel()->ctlTree->isVisible()) << "the model's expression trees";
    qlmtest::screenshot(*main().window(), shotName("scripts-run-6-model"));

    chooseMenu(1041);
    EXPECT_EQ(base->ActivePanel()->FeatureName(), "History");
    qlmtest::screenshot(*main().window(), shotName("scripts-run-7-history"));

    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    QApplication::processEvents();
    ASSERT_NE(startPage(), nullptr);
    EXPECT_TRUE(startPage()->toPlainText().contains(QStringLiteral("Polynomial"))) << "among the recent runs too";
    qlmtest::screenshot(*main().window(), shotName("scripts-run-8-start-page"));
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QApplication::processEvents();
    EXPECT_EQ(area->currentSubWindow(), area->subWindowList().value(1));
    EXPECT_EQ(base->ActivePanel()->FeatureName(), "History");
    qlmtest::screenshot(*main().window(), shotName("scripts-run-9-back-to-the-run"));

    // Ctrl+S keeps the model in the user's file.
    ASSERT_TRUE(run->IsDirty());
    main().window()->activateWindow();  // the window in use, as on a desktop
    ASSERT_TRUE(QTest::qWaitForWindowActive(main().window()));
    QTest::keyClick(main().window(), Qt::Key_S, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_FALSE(run->IsDirty());
    EXPECT_TRUE(prompt_->shown.empty()) << prompt_->shown.front().text;
    TAL4objs::Run saved;
    ASSERT_TRUE(saved.Load(run->OriginalPath(), false));
    EXPECT_TRUE(saved.HasModels());
    saved.Dispose(true);
}

}  // namespace
}  // namespace wb
