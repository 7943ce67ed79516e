// The History view after a run: it lists the models the run has now, not
// those of the run before, so Refresh All tests those models and the views
// that follow open; the status bar and the History's check mark name the
// same model after Evolve, Optimize and Simplify; an error inside a click on
// the tree is reported, after which the program goes on; and a run whose
// model's stored items do not decipher opens, lists the model, and the views
// that need the items say so.

#include "WorkbenchFixture.h"

#include "EngineOutputs.h"
#include "GridControl/RecordGrid.h"
#include "TAL4BaseControl/shared/WaitForms.h"
#include "TAL4BaseControl/navigator/Workspace.h"
#include "TAL4BaseControl/history/ctlHistory.h"
#include "TAL4BaseControl/results/ctlResults.h"
#include "TAL4UtilitiesUI/DisplayNumbers.h"
#include "TAL4BaseControl/run/ctlRun.h"
#include "TAL4BaseControl/code/ctlCode.h"
#include "Vellumdb/Vellumdb.h"
#include "qlmtest/Printing.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <fstream>
#include <sstream>

namespace wb {
namespace {

class HistoryRoad : public Workbench {
protected:
    // A sample run that has saved models: the polynomial evolved for 150
    // generations, saved with File > Save, and opened again.
    std::shared_ptr<TAL4objs::Run> sampleWithSavedModels()
    {
        path_ = sampleRun("Polynomial.evx", "Polynomial.evx");
        start(path_);
        auto run = onlyRun();
        if (!run || !evolveFromRunPanel(run, "150") || !run->HasModels()) return nullptr;
        chooseMenu(57603);  // File > Save
        return restartWith(path_);
    }
    std::shared_ptr<TAL4BaseControl::ctlHistory> history(const std::shared_ptr<TAL4objs::Run>& run)
    {
        return std::dynamic_pointer_cast<TAL4BaseControl::ctlHistory>(workspaceOf(run)->panel("History"));
    }
    static std::vector<std::string> rows(QTreeWidget& list)
    {
        std::vector<std::string> names;
        for (int i = 0; i < list.topLevelItemCount(); ++i) names.push_back(list.topLevelItem(i)->text(0).toStdString());
        return names;
    }
    static std::vector<std::string> checked(QTreeWidget& list)
    {
        std::vector<std::string> names;
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            if (list.topLevelItem(i)->checkState(0) == Qt::Checked)
                names.push_back(list.topLevelItem(i)->text(0).toStdString());
        return names;
    }
    static std::vector<std::string> modelNames(const TAL4objs::Run& run)
    {
        std::vector<std::string> names;
        for (const auto& model : run.RunModels()->NewEnum()) names.push_back("Model " + std::to_string(model->Id()));
        return names;
    }
    std::string activeText() { return main().commandBars()->statusBar().paneAt(2).text().toStdString(); }
    std::string errorLog() const
    {
        std::ifstream in(state_ / "ErrorLog.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string path_;
};

TEST_F(HistoryRoad, RefreshAllAfterAnEvolutionThatKeptFewerModelsTestsTheRunsModelsAndTheModelViewOpens)
{
    auto run = sampleWithSavedModels();
    ASSERT_NE(run, nullptr);
    main().window()->resize(1366, 768);
    const int before = run->RunModels()->count();
    ASSERT_GE(before, 3) << "the sample's saved models";

    // Evolve for one generation: fewer models than before.
    ASSERT_NE(evolveFromRunPanel(run, "1"), nullptr);
    ASSERT_TRUE(run->HasModels());
    const int now = run->RunModels()->count();
    ASSERT_LT(now, before);

    clickNode(runNode(run, 5));  // History
    auto base = workspaceOf(run);
    ASSERT_EQ(base->ActivePanel()->FeatureName(), "History");
    auto panel = history(run);
    ASSERT_NE(panel, nullptr);
    auto& list = *panel->panel()->lstModels;
    EXPECT_EQ(rows(list), modelNames(*run)) << "the models of this run, not of the one before";
    const std::string current = "Model " + std::to_string(run->RunModels()->CurrentModelIndex());
    EXPECT_EQ(checked(list), std::vector<std::string>{current});

    prompt_->shown.clear();
    QTest::mouseClick(panel->panel()->cmdResAction.at(2), Qt::LeftButton);  // Refresh All
    QApplication::processEvents();
    EXPECT_TRUE(prompt_->shown.empty()) << prompt_->shown.front().text;
    EXPECT_EQ(rows(list), modelNames(*run));
    EXPECT_EQ(activeText(), current + " is active") << "the last listed model is the current one, as before";
    EXPECT_EQ(checked(list), std::vector<std::string>{current});
    qlmtest::screenshot(*main().window(), shotName("history-refreshed-after-fewer-models"));

    clickNode(runNode(run, 7));  // Model
    EXPECT_EQ(base->ActivePanel()->FeatureName(), "Model");
    EXPECT_EQ(activeText(), current + " is active");
    EXPECT_EQ(errorLog().find("cmdResAction"), std::string::npos) << errorLog();
}

// Models never tested on the testing set show no testing figures ("ne", as
// the run report says, never a 0 or 0 % that reads as a figure) and name no
// best; Test All gives them their figures. Printed on an upright page from
// File > Print, the list keeps its last column whole.
TEST_F(HistoryRoad, UntestedModelsShowNoTestingFiguresAndThePrintKeepsEveryColumn)
{
    start(twoClassRun(true));
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    ASSERT_NE(evolveFromRunPanel(run, "10"), nullptr);
    ASSERT_TRUE(run->HasModels());
    clickNode(runNode(run, 5));  // History
    auto panel = history(run);
    ASSERT_NE(panel, nullptr);
    auto& w = *panel->panel();
    auto& list = *w.lstModels;
    // The evolution tests its best model on the testing set, the others not.
    const auto models = run->RunModels()->NewEnum();
    ASSERT_EQ(list.topLevelItemCount(), static_cast<int>(models.size()));
    int untested = 0;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        SCOPED_TRACE(list.topLevelItem(i)->text(0).toStdString());
        const bool tested = models[static_cast<std::size_t>(i)]->IsTested(2);
        untested += tested ? 0 : 1;
        EXPECT_EQ(list.topLevelItem(i)->text(4) == QStringLiteral("ne"), !tested) << "Testing Fitness";
        EXPECT_EQ(list.topLevelItem(i)->text(6) == QStringLiteral("ne"), !tested) << "Testing R-square";
        if (!tested) {
            EXPECT_NE(list.topLevelItem(i)->text(6), QStringLiteral("0"));
        } else {
            EXPECT_TRUE(w.lblFitness.at(2)->text().startsWith(QStringLiteral(" ") + list.topLevelItem(i)->text(0)))
                << "the best testing fitness is the tested model's: " << w.lblFitness.at(2)->text().toStdString();
        }
    }
    ASSERT_GT(untested, 0);
    qlmtest::screenshot(*main().window(), shotName("history-untested"));

    QTest::mouseClick(w.cmdResAction.at(1), Qt::LeftButton);  // Test All
    QApplication::processEvents();
    ASSERT_GT(list.topLevelItemCount(), 0);
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        SCOPED_TRACE(list.topLevelItem(i)->text(0).toStdString());
        EXPECT_NE(list.topLevelItem(i)->text(4), QStringLiteral("ne"));
        EXPECT_NE(list.topLevelItem(i)->text(6), QStringLiteral("ne"));
        EXPECT_FALSE(list.topLevelItem(i)->text(6).isEmpty());
    }
    EXPECT_TRUE(w.lblFitness.at(2)->text().startsWith(QStringLiteral(" Model "))) << w.lblFitness.at(2)->text().toStdString();
    qlmtest::screenshot(*main().window(), shotName("history-tested"));

    // File > Print to a PDF file on the dialog's upright page.
    dialogs_->printing = true;
    dialogs_->printFile = (docs_ / "history.pdf").string();
    chooseMenu(57607);
    ASSERT_EQ(qlmtest::pdfPageCount(dialogs_->printFile), 1);
    const std::string text = qlmtest::commandOutput("pdftotext -layout " + qlmtest::shellQuote(dialogs_->printFile) + " -");
    const QTreeWidgetItem* header = list.headerItem();
    for (int column = 0; column < list.columnCount(); ++column)
        EXPECT_NE(text.find(header->text(column).toStdString()), std::string::npos) << "column " << column << ":\n" << text;
    const QTreeWidgetItem* last = list.topLevelItem(list.topLevelItemCount() - 1);
    EXPECT_NE(text.find(last->text(6).toStdString()), std::string::npos) << text;
    EXPECT_FALSE(qlmtest::renderPdfPage(dialogs_->printFile, 1, shotName("print-history-upright")).empty());
}

// After each kind of run the History lists the run's models and checks the
// model the status bar names.
TEST_F(HistoryRoad, TheStatusBarAndTheCheckMarkNameTheSameModelAfterEveryKindOfRun)
{
    auto run = sampleWithSavedModels();
    ASSERT_NE(run, nullptr);
    auto runner = std::dynamic_pointer_cast<TAL4BaseControl::ctlRun>(workspaceOf(run)->panel("Run"));
    ASSERT_NE(runner, nullptr);
    auto panel = history(run);
    ASSERT_NE(panel, nullptr);
    auto& list = *panel->panel()->lstModels;
    struct Case {
        const char* name;
        QPushButton* button;
    };
    const Case cases[] = {
        {"Evolve", runner->panel()->cmdEvolve},
        {"Optimize", runner->panel()->cmdOptimize},
        {"Simplify", runner->panel()->cmdSimplify},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The History as it was before the run.
        clickNode(runNode(run, 5));
        ASSERT_EQ(rows(list), modelNames(*run));
        clickNode(runNode(run, 4));
        auto* w = runner->panel();
        if (c.button == w->cmdEvolve) {
            w->cmbStopCondition->setFocus();
            QTest::keyClick(w->cmbStopCondition, Qt::Key_Home);
            w->txtStopValue->selectAll();
            QTest::keyClicks(w->txtStopValue, "5");
        }
        ASSERT_TRUE(c.button->isEnabled());
        prompt_->shown.clear();
        QTest::mouseClick(c.button, Qt::LeftButton);
        ASSERT_TRUE(run->HasModels());
        const std::string current = "Model " + std::to_string(run->RunModels()->CurrentModelIndex());
        EXPECT_EQ(activeText(), current + " is active");

        clickNode(runNode(run, 5));
        ASSERT_EQ(workspaceOf(run)->ActivePanel()->FeatureName(), "History");
        EXPECT_EQ(rows(list), modelNames(*run));
        EXPECT_EQ(checked(list), std::vector<std::string>{current});
        EXPECT_EQ(activeText(), current + " is active");
        qlmtest::screenshot(*main().window(), shotName(std::string("history-after-") + c.name));

        // The Results view shows the outputs of that model.
        clickNode(runNode(run, 6));
        ASSERT_EQ(workspaceOf(run)->ActivePanel()->FeatureName(), "Results");
        auto results = std::dynamic_pointer_cast<TAL4BaseControl::ctlResults>(workspaceOf(run)->panel("Results"));
        ASSERT_NE(results, nullptr);
        const std::vector<double> outputs = qlmtest::engineOutputs(run);
        auto& grid = *results->panel()->dgData;
        ASSERT_EQ(grid.Rows(), static_cast<std::int32_t>(outputs.size()) + 1);
        for (std::size_t i = 0; i < outputs.size(); ++i)
            ASSERT_EQ(grid.TextMatrix(static_cast<std::int32_t>(i) + 1, 2),
                      TAL4UtilitiesUI::DisplayNumbers::General(outputs[i]))
                << "record " << i + 1;
    }
}

// A view that fails to show (here: a current model the run does not hold)
// is reported through the error handler; the click goes no further and
// the next clicks work.
TEST_F(HistoryRoad, AnErrorInsideAClickOnTheTreeIsReportedAndTheProgramGoesOn)
{
    start(fixtureRun("Broken.evx", true));
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    clickNode(runNode(run, 5));
    ASSERT_EQ(workspaceOf(run)->ActivePanel()->FeatureName(), "History");
    run->RunModels()->SetModelCurrent(99);

    prompt_->shown.clear();
    clickNode(runNode(run, 7));  // Model: the run has no model 99
    EXPECT_NE(errorLog().find("Curvewright_frmTree_tvTree_NodeClick"), std::string::npos) << errorLog();
    EXPECT_TRUE(prompt_->showed("An unexpected error occurred")) << "the user is told";
    EXPECT_EQ(workspaceOf(run)->ActivePanel()->FeatureName(), "History") << "the view stays";

    clickNode(runNode(run, 4));
    EXPECT_EQ(workspaceOf(run)->ActivePanel()->FeatureName(), "Run");
    run->RunModels()->SetModelCurrent(1);
    clickNode(runNode(run, 7));
    EXPECT_EQ(workspaceOf(run)->ActivePanel()->FeatureName(), "Model");
}

// A run opens without deciphering its models' items, so one whose stored
// items were damaged still opens and its History lists the model; the Model
// view, which needs the items, shows its error page, and the run still saves
// and opens again with the damaged text as it was.
TEST_F(HistoryRoad, AModelWhoseItemsDoNotDecipherOpensAndTheModelViewSaysSo)
{
    const std::string path = fixtureRun("Damaged.evx", true);
    {
        auto run = std::make_shared<TAL4objs::Run>();
        ASSERT_TRUE(run->Load(path, true));
        auto model = run->RunModels()->Item(qlm::Variant(1));
        model->SetModel(std::vector<std::int32_t>(static_cast<std::size_t>(model->ChromosomeLength()), -1));
        model->SetGeneSizes({1, 1});
        ASSERT_TRUE(run->Save(path, TAL4objs::pwAll));
        run->Dispose(true);
        auto connection = Vellumdb::createConnection();
        ASSERT_TRUE(connection->Open(path));
        // One base64 letter changed in the middle of the stored text.
        connection->Execute(
            "UPDATE Models SET Items = substr(Items, 1, 40) || (CASE substr(Items, 41, 1) WHEN 'A' THEN 'B' ELSE 'A' END) "
            "|| substr(Items, 42);");
        connection->Close();
    }
    start();
    main().window()->resize(1366, 768);
    prompt_->shown.clear();
    ASSERT_GT(openThroughMenu(path), 0);
    EXPECT_TRUE(prompt_->shown.empty()) << prompt_->shown.front().text;
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    clickNode(runNode(run, 5));  // History
    auto panel = history(run);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(rows(*panel->panel()->lstModels), std::vector<std::string>{"Model 1"});

    clickNode(runNode(run, 6));  // Results: the statistics need no items
    auto base = workspaceOf(run);
    EXPECT_EQ(base->ActivePanel()->FeatureName(), "Results");
    // Refresh tests the model again, which needs its items: the user is told.
    QPushButton* refresh = nullptr;
    for (auto* button : main().window()->findChildren<QPushButton*>())
        if (button->isVisible() && button->text() == "Refresh") refresh = button;
    ASSERT_NE(refresh, nullptr);
    QTest::mouseClick(refresh, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(prompt_->shown.empty()) << "the failed test is reported";
    EXPECT_NE(errorLog().find("Err.Source: TAL4objs\r\nErr.Description: Invalid Run."), std::string::npos) << errorLog();
    EXPECT_EQ(base->ActivePanel()->FeatureName(), "Results");
    clickNode(runNode(run, 7));  // Model
    ASSERT_EQ(base->ActivePanel()->FeatureName(), "Model");
    auto* code = dynamic_cast<TAL4BaseControl::ctlCode*>(base->ActivePanel());
    ASSERT_NE(code, nullptr);
    EXPECT_TRUE(code->panel()->wbCode->toPlainText().contains("Evolve a new model"))
        << code->panel()->wbCode->toPlainText().toStdString();
    qlmtest::screenshot(*main().window(), shotName("model-view-items-not-deciphered"));

    const std::string stored = [&] {
        auto connection = Vellumdb::createConnection();
        connection->Open(run->Path());
        auto rowsRead = connection->Query("SELECT Items FROM Models;");
        return rowsRead->GetText("Items");
    }();
    run->setIsDirty(true);
    chooseMenu(57603);  // File > Save
    auto again = std::make_shared<TAL4objs::Run>();
    ASSERT_TRUE(again->Load(path, true)) << "the saved run opens again";
    EXPECT_EQ(again->RunModels()->count(), 1);
    auto connection = Vellumdb::createConnection();
    ASSERT_TRUE(connection->Open(path));
    EXPECT_EQ(connection->Query("SELECT Items FROM Models;")->GetText("Items"), stored);
    connection->Close();
    again->Dispose(true);
}

// Choosing another view while History's Refresh All tests the models: the
// test stops with the run it began with and the program goes on.
TEST_F(HistoryRoad, AnotherViewChosenWhileTheModelsAreTestedEndsTheTestSoundly)
{
    using namespace std::chrono_literals;
    start(twoClassRun());
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    auto base = workspaceOf(run);
    ASSERT_NE(base, nullptr);
    clickNode(runNode(run, 5));  // History
    auto history = std::dynamic_pointer_cast<TAL4BaseControl::ctlHistory>(base->panel("History"));
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(base->ActivePanel()->FeatureName(), "History");

    bool clicked = false;
    int ticks = 0;
    QTimer during;
    during.setInterval(0);
    QObject::connect(&during, &QTimer::timeout, [&] {
        TAL4BaseControl::frmWait* wait = history->waitForm();
        if (clicked || !wait || !wait->isVisible() || ++ticks < 10) return;
        clicked = true;
        clickNode(runNode(run, 1));  // Data
    });
    during.start();
    {
        qlmtest::HangWatchdog guard(30s, "choosing Data while the models are tested");
        QTest::mouseClick(history->panel()->cmdResAction.at(2), Qt::LeftButton);  // Refresh All
    }
    during.stop();
    ASSERT_TRUE(clicked) << "the test ended before Data could be chosen";
    EXPECT_EQ(base->ActivePanel()->FeatureName(), "Data");
    EXPECT_EQ(history->waitForm(), nullptr);
    clickNode(runNode(run, 5));
    EXPECT_EQ(base->ActivePanel()->FeatureName(), "History");
    qlmtest::screenshot(*main().window(), shotName("history-test-interrupted"));
}

}  // namespace
}  // namespace wb
