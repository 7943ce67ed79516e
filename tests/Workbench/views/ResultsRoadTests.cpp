// The road on to the results: evolve the sample from the Run panel, then
// View > Results shows how the model does on the records, as a grid and as
// a chart, and Copy puts the grid's text on the clipboard.

#include "WorkbenchFixture.h"

#include "ChartControl/DataChart.h"
#include "GridControl/RecordGrid.h"
#include "TAL4BaseControl/navigator/Workspace.h"
#include "TAL4BaseControl/results/ctlResults.h"
#include "TAL4BaseControl/run/ctlRun.h"
#include "TAL4BaseControl/shared/WaitForms.h"
#include "TAL4BaseControl/results/ctlTimeSeriesRes.h"
#include "RunFixture/RunFixture.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "TALInterfaces/DataSet.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <chrono>

namespace wb {
namespace {

class RoadResults : public Workbench {};

TEST_F(RoadResults, TheEvolvedModelsResultsAsGridAndChart)
{
    start(sampleRun());
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    auto base = workspaceOf(run);
    ASSERT_NE(base, nullptr);
    auto runner = std::dynamic_pointer_cast<TAL4BaseControl::ctlRun>(base->panel("Run"));
    ASSERT_NE(runner, nullptr);
    clickNode(runNode(run, 4));
    auto* panel = runner->panel();
    panel->cmbStopCondition->setFocus();
    QTest::keyClick(panel->cmbStopCondition, Qt::Key_Home);
    panel->txtStopValue->selectAll();
    QTest::keyClicks(panel->txtStopValue, "60");
    QTest::mouseClick(panel->cmdEvolve, Qt::LeftButton);
    ASSERT_TRUE(run->HasModels());

    chooseMenu(1042);  // View > Results
    EXPECT_EQ(base->ActivePanel()->FeatureName(), "Results");
    auto results = std::dynamic_pointer_cast<TAL4BaseControl::ctlResults>(base->panel("Results"));
    ASSERT_NE(results, nullptr) << "the Results view hosts the results panel";
    auto* w = results->panel();
    ASSERT_TRUE(w->isVisible());
    const auto records = run->GetDataSet(1) ? qlm::query<TALInterfaces::IDataSet>(run->GetDataSet(1))->Rows() : 0;
    EXPECT_EQ(results->sampleCount(), records);
    EXPECT_EQ(w->dgData->Rows(), records + 1);
    EXPECT_EQ(w->dgData->TextMatrix(0, 1), "Target");
    EXPECT_TRUE(run->RunModels()->CurrentModel()->IsTested(1));
    EXPECT_NE(w->lblStats.at(1)->text(), " --");
    qlmtest::screenshot(*main().window(), shotName("road-results-grid"));

    results->Copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text().left(20), QStringLiteral("Target\tModel\tResidua"));

    QTest::mouseClick(w->optMode.at(1), Qt::LeftButton);
    EXPECT_TRUE(w->chrtChart->isVisible());
    EXPECT_TRUE(results->CanPrint());
    qlmtest::screenshot(*main().window(), shotName("road-results-chart"));
}

// A time-series run (two lags of x(t) = x(t-1) - x(t-2), the model d1 - d0)
// opened in the workbench: its Predictions view predicts twenty points past
// the series when the user types 20 and Enter.
TEST_F(RoadResults, ATimeSeriesRunPredictsFromItsPredictionsView)
{
    qlm::RunFixture f;
    f.withEvolution(2, 20, 1, 1, 6)
        .set("set_ncs#NCuse", "0")
        .set("set_ncs#NCnumconsts", 0)
        .set("data#UseTestSet", 0)
        .set("set_gen#tsEmbeddDim", 2)
        .set("set_gen#tsDelayTime", 1)
        .set("set_gen#tsIsTesting", 0)
        .set("set_gen#tsTestSamples", 0)
        .addFunction(qlm::RunFixture::builtIn(0, "+", 2))
        .addFunction(qlm::RunFixture::builtIn(1, "-", 2));
    std::vector<double> x = {1.0, 3.0};
    while (x.size() < 42) x.push_back(x[x.size() - 1] - x[x.size() - 2]);
    qlm::RunFixture::Rows rows;
    for (std::size_t i = 0; i + 2 < x.size(); ++i) rows.push_back({x[i], x[i + 1], x[i + 2]});
    f.trainingSet(rows);
    f.selectedModel(500, 0);
    const std::string path = (docs_ / "Series.evx").string();
    f.write(path);
    {
        TAL4objs::Run made;
        ASSERT_TRUE(made.Load(path, true));
        made.RunModels()->CurrentModel()->SetModel({1, -2, -1});
        ASSERT_TRUE(made.Save(path, TAL4objs::pwModels));
    }

    start(path);
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    auto base = workspaceOf(run);
    ASSERT_NE(base, nullptr);
    clickNode(runNode(run, 6));
    ASSERT_EQ(base->ActivePanel()->FeatureName(), "Predictions");
    auto ts = std::dynamic_pointer_cast<TAL4BaseControl::ctlTimeSeriesRes>(base->panel("Predictions"));
    ASSERT_NE(ts, nullptr) << "the view hosts the time-series panel";
    auto* w = ts->panel();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->dgData->Rows(), 1 + 40 + 1) << "one point when the box holds 0";
    w->txtPrediction->setFocus();
    w->txtPrediction->selectAll();
    QTest::keyClicks(w->txtPrediction, "20");
    QTest::keyClick(w->txtPrediction, Qt::Key_Return);
    ASSERT_EQ(w->dgData->Rows(), 1 + 40 + 20);
    EXPECT_EQ(w->dgData->TextMatrix(41, 1), "--");
    EXPECT_EQ(w->dgData->TextMatrix(60, 2), w->dgData->TextMatrix(54, 2)) << "period six";
    EXPECT_EQ(w->lblStats.at(16)->text(), QStringLiteral("0"));
    EXPECT_TRUE(w->chrtChart->isVisible());
    EXPECT_TRUE(run->IsDirty());
    qlmtest::screenshot(*main().window(), shotName("road-predictions"));
}

// Choosing another view while "Processing the results..." shows: the pass
// ends with the run it began with (no crash), the view chosen comes, and
// the Results view shown again tests the model again on every record.
TEST_F(RoadResults, AnotherViewChosenDuringThePassEndsItSoundly)
{
    using namespace std::chrono_literals;
    start(twoClassRun());
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    auto base = workspaceOf(run);
    ASSERT_NE(base, nullptr);
    auto results = std::dynamic_pointer_cast<TAL4BaseControl::ctlResults>(base->panel("Results"));
    ASSERT_NE(results, nullptr);
    const auto records = qlm::query<TALInterfaces::IDataSet>(run->GetDataSet(1))->Rows();
    ASSERT_GT(records, 100);

    clickNode(runNode(run, 6));  // Results: the first pass, under the window's lock
    ASSERT_EQ(base->ActivePanel()->FeatureName(), "Results");
    ASSERT_EQ(results->sampleCount(), records);

    // Refresh tests again with the tree free. Once that pass has reported
    // some records, History is clicked from inside it, as a person clicks
    // while the wait form shows.
    bool clicked = false;
    std::int32_t reportedWhenClicked = 0;
    QTimer during;
    during.setInterval(0);
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (clicked) return;
        TAL4BaseControl::frmWait* wait = results->waitForm();
        if (!wait || !wait->isVisible() || results->sampleCount() < 10) return;
        clicked = true;
        reportedWhenClicked = results->sampleCount();
        qlmtest::screenshot(*wait, shotName("results-pass-wait-form"));
        qlmtest::screenshot(*main().window(), shotName("results-pass-interrupted"));
        clickNode(runNode(run, 5));  // History
    });
    during.start();
    {
        qlmtest::HangWatchdog guard(30s, "choosing History during the results pass");
        QTest::mouseClick(results->panel()->cmdRefresh, Qt::LeftButton);
    }
    during.stop();
    ASSERT_TRUE(clicked) << "the pass ended before History could be chosen";
    EXPECT_LT(reportedWhenClicked, records) << "History was chosen while the pass still ran";
    ASSERT_NE(base->ActivePanel(), nullptr);
    EXPECT_EQ(base->ActivePanel()->FeatureName(), "History");
    EXPECT_EQ(results->waitForm(), nullptr) << "the wait form closed with the view";
    EXPECT_TRUE(prompt_->shown.empty()) << prompt_->shown.front().text;
    qlmtest::screenshot(*main().window(), shotName("results-pass-interrupted-history"));

    {
        qlmtest::HangWatchdog guard(30s, "Results after the interrupted pass");
        clickNode(runNode(run, 6));
    }
    ASSERT_EQ(base->ActivePanel()->FeatureName(), "Results");
    EXPECT_EQ(results->sampleCount(), records) << "the view shown again tests every record";
    EXPECT_NE(results->panel()->lblStats.at(1)->text(), " --");
    EXPECT_TRUE(run->RunModels()->CurrentModel()->IsTested(1));
    qlmtest::screenshot(*main().window(), shotName("results-pass-after-interruption"));
}

}  // namespace
}  // namespace wb
