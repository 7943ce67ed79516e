// The time-series results panel driven as a person drives it: the grid of
// fitted, predicted and testing rows, the statistics, the views, the
// predictions box's keys, Save, Copy and Print, with a bridge that scripts
// the engine's predictions; then the real engine on a known recurrence in
// both modes.
#include "Fakes.h"
#include "RunControl.h"
#include "PanelTest.h"
#include "TestSettings.h"

#include "TAL4BaseControl/engine/EngineAccess.h"
#include "TAL4BaseControl/results/ResultsControlHelper.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/navigator/Workspace.h"
#include "TAL4BaseControl/results/ctlResults.h"
#include "TAL4BaseControl/results/ctlTimeSeriesRes.h"

#include "ChartControl/ChartModel.h"
#include "ChartControl/DataChart.h"
#include "GridControl/RecordGrid.h"
#include "PrintHelpers/PrintHelpers.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4UtilitiesUI/DisplayNumbers.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "qlmtest/GuidePages.h"
#include "qlmtest/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <charconv>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>

using namespace runcontrol_test;
using TAL4BaseControl::ctlTimeSeriesRes;
using tal4test::Settings;
using tal4test::UsingSettings;
namespace dn = TAL4UtilitiesUI::DisplayNumbers;

namespace {

using fakes::ErrorRecorder;

// x(t) = x(t-1) - x(t-2): a series of period six. Each training record holds
// two lags (oldest first) and the next value; the model d1 - d0 is exact.
std::vector<double> recurrence(int count)
{
    // The two seeds give 1, 3, 2, -1, -3, -2 and then 1, 3 again. One period sums to zero and its
    // values are whole numbers, so every term is exact in a double and the tests can compare cells
    // as text. A count below two still returns both seeds.
    std::vector<double> x = {1.0, 3.0};
    while (static_cast<int>(x.size()) < count) x.push_back(x[x.size() - 1] - x[x.size() - 2]);
    return x;
}

constexpr int kMinus = 1;  // the function set's index of "-"

// A time-series run of n training records over the series x (two lags
// each); in testing mode the next k values are held out (given as they are,
// or with the deviations added).
qlm::RunFixture seriesRunOver(const std::vector<double>& x, int n, bool testing, int k, int errorType = 6,
                              const std::vector<double>& deviations = {})
{
    // The caller must supply enough of x: n + 2 values for the training records alone, and n + 2 +
    // k when testing, because the loops below index it without a check.
    qlm::RunFixture f;
    f.withEvolution(2, 30, 1, 1, errorType)
        .set("set_ncs#NCuse", "0")
        .set("set_ncs#NCnumconsts", 0)
        .set("data#UseTestSet", 0)
        .set("set_gen#tsEmbeddDim", 2)
        .set("set_gen#tsDelayTime", 1)
        .set("set_gen#tsIsTesting", testing ? 1 : 0)
        .set("set_gen#tsTestSamples", testing ? k : 0)
        .set("set_ff#SelectionRange", 1.0)
        .addFunction(qlm::RunFixture::builtIn(0, "+", 2))
        .addFunction(qlm::RunFixture::builtIn(kMinus, "-", 2));
    qlm::RunFixture::Rows rows;
    // Record i is the window x[i], x[i + 1] with the target x[i + 2], so neighbouring records
    // overlap by two values. With n = 4 the records use x[0] to x[5], and grid row r, counted from
    // 1, has the target x[r + 1]. Most index arithmetic in the tests rests on that shift.
    for (int i = 0; i < n; ++i) rows.push_back({x[i], x[i + 1], x[i + 2]});
    f.trainingSet(rows);
    if (testing) {
        // The last training target is x[n + 1], so the held-out part starts at x[n + 2]: for n = 4
        // and k = 3 it is x[6] to x[8]. Keeping the two parts adjacent is what makes the testing
        // rows continue the fitted ones.
        std::vector<double> held(x.begin() + n + 2, x.begin() + n + 2 + k);
        // Only the stored targets move, not the series the model is judged to follow. A deviation
        // therefore shows up as a known residual. A shorter list leaves the remaining targets as
        // they are, and surplus deviations are ignored.
        for (std::size_t i = 0; i < deviations.size() && i < held.size(); ++i) held[i] += deviations[i];
        f.timeSeriesTestingSet(held);
    }
    f.selectedModel(900.0, 800.0);
    return f;
}

// The same over the recurrence (the tests give it the model d1 - d0).
qlm::RunFixture seriesRun(int n, bool testing, int k, int errorType = 6, const std::vector<double>& deviations = {})
{
    // The length n + 2 + k covers both modes. Without testing the last k values are generated but
    // not written to the run.
    return seriesRunOver(recurrence(n + 2 + k), n, testing, k, errorType, deviations);
}

// The yearly volume of the Nile at Aswan, 1871 to 1970, as statsmodels ships it.
std::vector<double> nileVolumes()
{
    // If the file is absent, both getline calls fail and the result is an empty vector, not an
    // error. The caller checks the count and skips its test.
    std::ifstream in("/usr/lib/python3/dist-packages/statsmodels/datasets/nile/nile.csv");
    std::vector<double> x;
    std::string line;
    // The first line holds the column names and is dropped before the loop.
    std::getline(in, line);
    while (std::getline(in, line)) {
        const auto comma = line.find(',');
        double v = 0;
        // from_chars reads a decimal point whatever the locale, which matters because these tests
        // also run under a comma locale. It stops at the first character that is no part of the
        // number, and a line without a comma or a readable number adds nothing.
        if (comma != std::string::npos && std::from_chars(line.data() + comma + 1, line.data() + line.size(), v).ec == std::errc())
            x.push_back(v);
    }
    return x;
}

class EventHost : public TAL4BaseControl::IPanelEventHost {
public:
    void PanelEvent(const qlm::ObjectPtr&, const std::string& event, qlm::VariantArray&) override
    {
        // Only the names are kept, in order of arrival, so a test can compare the whole sequence
        // with one vector. The sender and the arguments are ignored.
        events.push_back(event);
    }
    std::vector<std::string> events;
};

// What the engine answers: the outputs and their flags, or a failure.
struct ScriptedPredictions {
    // These are handed over whole whatever k was asked, neither cut nor padded. A test that looks
    // at the cells of n fitted and k further rows has to script n + k entries in both vectors.
    std::vector<double> outputs;
    std::vector<std::int32_t> flags;
    bool fail = false;
    double testFitness = 700, testRSquare = 0.5, testMaximum = 1000, testFailed = 0;
    std::vector<std::int32_t> asked;  // k of each prediction

    void install()
    {
        // Both callbacks capture this object by pointer and read its fields at the time of the
        // call. A test can therefore change flags or fail after installing, but the object must
        // outlive the bridge; the fixture keeps it as a member and resets the bridge in TearDown.
        TAL4BaseControl::setTimeSeriesPredictionBridge(
            {[this](TAL4objs::Run&, std::int32_t k, std::vector<double>& o, std::vector<std::int32_t>& fl) {
                 // The request is noted before the failure is decided, so a refused prediction
                 // counts in asked as well.
                 asked.push_back(k);
                 if (fail) return false;
                 o = outputs;
                 fl = flags;
                 return true;
             },
             [this](TAL4objs::Run&, double& fitness, double& rsq, double& maximum, double& failed) {
                 fitness = testFitness;
                 rsq = testRSquare;
                 maximum = testMaximum;
                 failed = testFailed;
                 return true;
             }});
    }
};

class TimeSeriesPanel : public tal4test::PanelTest {
protected:
    void SetUp() override
    {
        // The order matters to the derived fixture: it runs this first and then takes the scripted
        // bridge out again to reach the real engine.
        installServices();
        engine.install();
    }
    void TearDown() override
    {
        // The panel goes first, while the bridge and the services it was set up with are still in
        // place. The bridge and the save-path query are installed globally, so leaving them would
        // carry one test's script, and a pointer to a destroyed fixture, into the next test.
        panel.reset();
        TAL4BaseControl::resetTimeSeriesPredictionBridge();
        TAL4BaseControl::ctlResults::setSavePathQuery(nullptr);
        removeServices();
    }

    std::shared_ptr<TAL4objs::Run> write(const qlm::RunFixture& f)
    {
        // The counter gives each run its own file, so a test may write several runs without one
        // overwriting another.
        path = dir.file("ts" + std::to_string(++files) + ".evx");
        f.write(path);
        auto r = loadRun(path);
        // The gene is the function index followed by its arguments; -1 stands for d0, the older
        // lag, and -2 for d1, the newer one. So this reads d1 - d0: for the record 1, 3 with
        // target 2 it gives 3 - 1 = 2. The gene size of 3 covers all three symbols.
        r->RunModels()->CurrentModel()->SetModel({kMinus, -2, -1});
        r->RunModels()->CurrentModel()->SetGeneSizes({3});
        return r;
    }

    TAL4BaseControl::TimeSeriesPanelWidget& open(const std::shared_ptr<TAL4objs::Run>& r, const std::string& view = {})
    {
        run = r;
        // Each call replaces the panel held by the fixture, so a widget reference from an earlier
        // call should not be used afterwards. Tests that need the same grid across two runs call
        // Init on the existing panel instead.
        panel = std::make_shared<ctlTimeSeriesRes>();
        auto& w = *panel->panel();
        w.resize(1000, 700);
        // The widget is shown before Init, and pending events are handled after it, so visibility
        // checks and focus work on a widget that has been laid out.
        w.show();
        panel->Init({qlm::Variant(qlm::ObjectPtr(run)), qlm::Variant(view)});
        QApplication::processEvents();
        return w;
    }

    // Row 0 holds the headings and column 0 the row numbers; columns 1, 2 and 3 are target, model
    // output and residual. Data rows count from 1, one more than the index into the scripted
    // vectors.
    std::string cell(int row, int col) const { return panel->panel()->dgData->TextMatrix(row, col); }
    QColor colour(int row) const
    {
        auto& grid = *panel->panel()->dgData;
        // The grid reports the colour of its current cell only, so the lookup moves the current
        // cell to column 2 of the row and leaves it there.
        grid.setRow(row);
        grid.setCol(2);
        return grid.CellBackColor();
    }
    std::string stat(int index) const { return panel->panel()->lblStats.at(index)->text().toStdString(); }
    double statValue(int index) const
    {
        const auto v = dn::ParseDisplayNumber(stat(index));
        EXPECT_TRUE(v.has_value()) << index << " " << stat(index);
        // A dash or other text that is no number fails the expectation above without ending the
        // test. The NaN then makes a following EXPECT_NEAR fail too, so a missing figure can't
        // pass as zero.
        return v.value_or(std::nan(""));
    }
    QColor configured(const std::string& prefix) const
    {
        auto& s = *use->settings;
        // The parts are read at the time of the call, so values a test has just overridden are the
        // ones expected.
        const auto c = [&](const char* part) { return std::stoi(s.AppSettings()->item(prefix + part).toText()); };
        return QColor(c(".R"), c(".G"), c(".B"));
    }

    qlmtest::TempDir dir;
    std::string path;
    int files = 0;
    ScriptedPredictions engine;
    std::shared_ptr<TAL4objs::Run> run;
    std::shared_ptr<ctlTimeSeriesRes> panel;
};

// Scripted outputs for n fitted rows and `extra` further rows: the target
// (the recurrence) plus the offsets given, all valid.
void script(ScriptedPredictions& e, int n, int extra, const std::map<int, double>& offsets = {})
{
    // Skipping the two seeds lines outputs[0] up with the target of grid row 1, x[2]. The keys of
    // the offsets are grid rows counted from 1 across both parts: with n = 6, key 8 is the second
    // further row. A key outside 1 to n + extra would index past the vector.
    const auto x = recurrence(n + 2 + extra);
    e.outputs.assign(x.begin() + 2, x.begin() + 2 + n + extra);
    for (const auto& [row, offset] : offsets) e.outputs[static_cast<std::size_t>(row - 1)] += offset;
    e.flags.assign(e.outputs.size(), 1);
}

// The guide says what the testing figures of a time series measure, as the
// engine computes them: iterated forecasts whose first window ends with the
// model's output for the last training record.
TEST(TimeSeriesGuide, SaysTheTestingFiguresAreIteratedForecastsFromTheModelsLastTrainingOutput)
{
    for (const char* name : {"categories.html", "view-ts-results.html"}) {
        SCOPED_TRACE(name);
        std::string text = qlmtest::guide::plainText(qlmtest::guide::page(name));
        // The page text may break a sentence across lines; turning each break into a space lets
        // the phrases below match wherever it was wrapped.
        std::replace(text.begin(), text.end(), '\n', ' ');
        for (const char* said : {"iterated forecasts, not one-step predictions",
                                 "whose newest value is the model's own output for the last training record",
                                 "No held-out value ever enters a window"})
            EXPECT_NE(text.find(said), std::string::npos) << said << "\n" << text;
    }
}

TEST_F(TimeSeriesPanel, PredictionRowsShowDashesAndThePredictionColour)
{
    // Five fitted rows, three predictions; row 2 is outside the selection
    // range (1) of the absolute error (fitness id 2), the second prediction
    // failed.
    script(engine, 5, 3, {{2, 4.0}});
    // Index 6 is grid row 7: five fitted rows, then the second of the three predictions.
    engine.flags[6] = 0;
    auto r = write(seriesRun(5, false, 0, 2));
    auto& w = open(r);
    w.txtPrediction->setText(QStringLiteral("3"));
    QTest::mouseClick(w.cmdPredict, Qt::LeftButton);
    ASSERT_EQ(engine.asked.back(), 3);
    // One heading, five fitted rows and three predictions make nine.
    ASSERT_EQ(w.dgData->Rows(), 9);
    const auto x = recurrence(10);
    EXPECT_EQ(cell(0, 1), "Target");
    EXPECT_EQ(cell(0, 3), "Residual");
    EXPECT_EQ(cell(1, 0), "1");
    EXPECT_EQ(cell(1, 1), dn::General(x[2]));
    // The residual is model minus target, so an output raised by 4 shows +4. That lies beyond the
    // selection range of 1 and gives the row its out-of-range colour.
    EXPECT_EQ(cell(2, 3), dn::General(4.0));
    EXPECT_EQ(colour(2), TAL4BaseControl::ResultsControlHelper::fromPacked(
                             TAL4BaseControl::ResultsControlHelper::GetOutOfRangeRowColor()));
    for (int row : {6, 8}) {
        EXPECT_EQ(cell(row, 1), "--");
        // Row 6 shows x[7] = 3 and row 8 shows x[9] = -1. The failure in row 7 does not disturb
        // its neighbours.
        EXPECT_EQ(cell(row, 2), dn::General(x[static_cast<std::size_t>(row + 1)]));
        EXPECT_EQ(cell(row, 3), "--");
        EXPECT_EQ(colour(row), configured("Predictions.Grid.RowColor.Predict")) << row;
    }
    EXPECT_EQ(cell(7, 1), "--");
    EXPECT_EQ(cell(7, 2), "ERROR");
    EXPECT_EQ(cell(7, 3), "--");
    EXPECT_EQ(colour(7), configured("Results.Grid.RowColor.CalculationError"));
    // Errors are counted for each part separately: the failed prediction belongs to the second
    // part and leaves the fitted count at zero, yet it is enough to turn HasCalcErrors on.
    EXPECT_EQ(panel->TrainCalcErrors(), 0);
    EXPECT_EQ(panel->TestCalcErrors(), 1);
    EXPECT_TRUE(panel->HasCalcErrors());
    EXPECT_EQ(r->RunModels()->CurrentModel()->TestingFitness(), -11111.0);
    EXPECT_EQ(r->RunModels()->CurrentModel()->TestingRSquare(), -11111.0);
    EXPECT_TRUE(errors->handled.empty()) << errors->handled.front();
}

TEST_F(TimeSeriesPanel, TestingRowsTakeTheirTargetsFromExtraColumnZero)
{
    // Four fitted rows and three held out; the first held-out target is off
    // by 0.5 (within the range), the third by 3 (outside); a fitted row and
    // nothing else failed.
    const std::vector<double> deviations = {0.5, 0.0, 3.0};
    // The outputs are scripted without offsets because here the targets are what deviates; they
    // come from the run's testing set.
    script(engine, 4, 3);
    engine.flags[1] = 0;
    auto r = write(seriesRun(4, true, 3, 2, deviations));
    auto& w = open(r);
    EXPECT_FALSE(w.txtPrediction->isEnabled());
    EXPECT_FALSE(w.cmdPredict->isEnabled());
    EXPECT_EQ(w.cmbResultsToShow->itemText(3), QStringLiteral("Testing"));
    // In testing mode opening the panel is enough to request the held-out samples: the button is
    // disabled and the count of 3 comes from the run, not from the box.
    ASSERT_EQ(engine.asked.back(), 3);
    ASSERT_EQ(w.dgData->Rows(), 8);
    const auto x = recurrence(9);
    for (int j = 0; j < 3; ++j) {
        const int row = 5 + j;
        // Row 5 + j pairs the deviated target with the undisturbed output x[6 + j]. For j = 2 that
        // is 2 + 3 = 5 against 2, a residual beyond the range, while j = 0 gives 1.5 against 1 and
        // keeps the ordinary colour.
        EXPECT_EQ(cell(row, 1), dn::General(x[static_cast<std::size_t>(6 + j)] + deviations[static_cast<std::size_t>(j)])) << row;
        EXPECT_EQ(cell(row, 2), dn::General(x[static_cast<std::size_t>(6 + j)])) << row;
    }
    EXPECT_EQ(colour(5), configured("Predictions.Grid.RowColor.Predict"));
    EXPECT_EQ(colour(7), configured("Results.Grid.RowColor.OutOfSelectionRange"));
    EXPECT_EQ(cell(2, 2), "ERROR");
    EXPECT_EQ(cell(2, 3), "ERROR");
    EXPECT_EQ(panel->TrainCalcErrors(), 1);
    EXPECT_EQ(panel->TestCalcErrors(), 0);
    // Any error: the model's testing figures are no figures.
    EXPECT_EQ(r->RunModels()->CurrentModel()->TestingFitness(), -11111.0);
    EXPECT_EQ(r->RunModels()->CurrentModel()->TestingRSquare(), -11111.0);
    // The maximum is still the scripted 1000: only fitness and R-square are replaced when a row
    // fails.
    EXPECT_EQ(r->RunModels()->CurrentModel()->TestingFitnessMax(), 1000.0);
    // The training view with a fitted error: no measures over stand-in zeros.
    EXPECT_EQ(stat(4), "1");
    for (int i : {2, 16, 17, 18, 19, 20, 21, 22}) EXPECT_EQ(stat(i), "--") << i;
    EXPECT_NE(stat(1), "--") << "the fitness of the flagged outputs stays";
}

TEST_F(TimeSeriesPanel, TheTestingViewOfAPartWithErrorsShowsDashesAndOutliersFromTheFlags)
{
    // Both colours configured alike: the count does not come from colours.
    use->settings->set("Predictions.Grid.RowColor.Predict.R", "255");
    use->settings->set("Predictions.Grid.RowColor.Predict.G", "236");
    use->settings->set("Predictions.Grid.RowColor.Predict.B", "170");
    // Both offsets exceed the range of 1, but row 8 is also flagged as failed just below. If
    // failures were counted as outliers as well, the count would be 2 instead of the expected 1.
    script(engine, 6, 4, {{8, 5.0}, {10, -2.5}});
    engine.flags[7] = 0;  // the second testing output failed
    auto r = write(seriesRun(6, true, 4, 2));
    auto& w = open(r, "TABLE2");
    EXPECT_EQ(w.cmbResultsToShow->currentIndex(), 3);
    EXPECT_EQ(w.lblStatsNames.at(15)->isVisible(), true) << "fitness id 2 shows the outliers";
    EXPECT_FALSE(w.lblStatsNames.at(1)->isVisible());
    EXPECT_EQ(stat(4), "1");
    EXPECT_EQ(stat(15), "1") << "row 10 is out of range; row 8 failed and counts as an error";
    for (int i : {1, 2, 16, 17, 18, 19, 20, 21, 22}) EXPECT_EQ(stat(i), "--") << i;
    EXPECT_EQ(w.lblStats.at(16)->property("Tag").toString(), QStringLiteral("test_MSE"));
    EXPECT_EQ(r->Parameters()->GetValue("results_status#test_CalcErrors").Value.toText(), "1");
}

// The measures of the fitted part against an independent computation, from
// the numbers the panel holds: the digits shown and the user's decimal
// separator do not change them (this case runs under a comma locale too).
TEST_F(TimeSeriesPanel, StatisticsAgreeWithAnIndependentComputation)
{
    const int n = 12;
    // The third of row 4 has no finite decimal form, unlike the other offsets, so measures taken
    // from rounded cell text could drift from those taken from the numbers themselves.
    script(engine, n, 2, {{1, 0.25}, {3, -0.5}, {4, 1.0 / 3.0}, {7, 0.125}, {11, -0.75}});
    auto r = write(seriesRun(n, false, 0));
    auto& w = open(r);
    ASSERT_EQ(w.dgData->Rows(), n + 1 + 1) << "the box's 0 became 1";
    const auto x = recurrence(n + 2);
    double mean = 0, meanO = 0;
    for (int i = 0; i < n; ++i) {
        // The twelve targets are two whole periods, so their mean is 0 apart from rounding and
        // their squares sum to 56. The squared offsets sum to about 1.0017, which gives a mean
        // squared error near 0.0835; the absolute ones sum to about 1.958, a mean absolute error
        // near 0.163.
        mean += x[i + 2] / n;
        meanO += engine.outputs[static_cast<std::size_t>(i)] / n;
    }
    double sse = 0, sae = 0, sst = 0, sad = 0, sxy = 0, syy = 0;
    for (int i = 0; i < n; ++i) {
        const double t = x[i + 2], o = engine.outputs[static_cast<std::size_t>(i)];
        sse += (o - t) * (o - t);
        sae += std::abs(o - t);
        sst += (t - mean) * (t - mean);
        sad += std::abs(t - mean);
        sxy += (t - mean) * (o - meanO);
        syy += (o - meanO) * (o - meanO);
    }
    const double r2 = sxy * sxy / (sst * syy);
    // The keys are positions in the statistics list. In order: mean squared error, its root and
    // mean absolute error; then absolute and squared error relative to always answering the mean,
    // with the root of the latter; then the correlation, and at 2 its square.
    const std::pair<int, double> expected[] = {
        {16, sse / n},          {17, std::sqrt(sse / n)}, {18, sae / n},
        {19, sae / sad},        {20, sse / sst},          {21, std::sqrt(sse / sst)},
        {22, sxy / std::sqrt(sst * syy)}, {2, r2},
    };
    for (const auto& [index, value] : expected) EXPECT_NEAR(statValue(index), value, 1e-9) << index;
    auto model = r->RunModels()->CurrentModel();
    EXPECT_TRUE(model->IsTested(1));
    EXPECT_NEAR(model->TrainingRSquare(), r2, 1e-12);
    EXPECT_EQ(stat(1), dn::General(model->TrainingFitness()));
    EXPECT_GT(model->TrainingFitness(), 0);
    EXPECT_EQ(stat(4), "0");
    // The view "Prediction" still describes the fitted part.
    w.cmbResultsToShow->setCurrentIndex(3);
    EXPECT_NEAR(statValue(16), sse / n, 1e-9);
    EXPECT_EQ(w.lblStats.at(16)->property("Tag").toString(), QStringLiteral("test_MSE"));
    EXPECT_EQ(w.txtPrediction->property("Tag").toString(), QStringLiteral("test_tsPredictions"));
    // Going back to the first view also rebinds the labels to the training names, which the
    // parameter checks below depend on: the stored view must read 0 and train_MSE must match the
    // label.
    w.cmbResultsToShow->setCurrentIndex(0);
    EXPECT_EQ(w.lblStats.at(16)->property("Tag").toString(), QStringLiteral("train_MSE"));
    // The bound values went to the run's parameters.
    EXPECT_EQ(r->Parameters()->GetValue("results_status#train_MSE").Value.toText(), stat(16));
    EXPECT_EQ(r->Parameters()->GetValue("tsp_main#TSResultsToShow").Value.toText(), "0");
}

TEST_F(TimeSeriesPanel, FitnessOrOutliersByFitnessFunction)
{
    script(engine, 5, 1);
    // The list takes in both outlier groups, 0 to 3 and 34 to 37, and the ids 4 and 38 just above
    // each, where the display has to switch back to fitness.
    for (int id : {0, 1, 2, 3, 34, 35, 36, 37, 4, 6, 38}) {
        auto r = write(seriesRun(5, false, 0, id));
        auto& w = open(r);
        const bool outliers = (id >= 0 && id <= 3) || (id >= 34 && id <= 37);
        EXPECT_EQ(w.lblStatsNames.at(15)->isVisible(), outliers) << id;
        EXPECT_EQ(w.lblStatsNames.at(1)->isVisible(), !outliers) << id;
        EXPECT_EQ(cell(0, 3), (id == 0 || id == 1 || id == 34 || id == 35) ? "Relative Error" : "Residual") << id;
    }
}

TEST_F(TimeSeriesPanel, RestoreMapsTheViewCommandsAndReportsFailuresAs40001)
{
    script(engine, 5, 1);
    auto r = write(seriesRun(5, false, 0));
    auto& w = open(r);
    struct Case {
        const char* text;
        const char* after;
        int view;
    };
    w.cmbResultsToShow->setCurrentIndex(2);
    for (const Case c : {Case{"1084", "TABLE2", 3}, Case{"1085", "TABLE1", 0}, Case{"Predictions", "Predictions", 0},
                         Case{"1042", "1042", 0}}) {
        qlm::Variant unused;
        qlm::ObjectPtr given = r;
        std::string text = c.text;
        // Restore takes the text by reference and rewrites it: "1084" comes back as "TABLE2" and
        // selects view 3, "1085" as "TABLE1" and view 0. The run passed in must come back
        // unchanged.
        panel->Restore(unused, given, text);
        EXPECT_EQ(text, c.after);
        EXPECT_EQ(w.cmbResultsToShow->currentIndex(), c.view) << c.text;
        EXPECT_EQ(given, qlm::ObjectPtr(r));
    }
    // Another text keeps the list's choice.
    w.cmbResultsToShow->setCurrentIndex(2);
    {
        qlm::Variant unused;
        qlm::ObjectPtr given = r;
        std::string text = "SOMETHING";
        panel->Restore(unused, given, text);
        EXPECT_EQ(w.cmbResultsToShow->currentIndex(), 2);
    }
    // No run: the set-up's failure is reported and the panel keeps listening.
    {
        qlm::Variant unused;
        qlm::ObjectPtr none;
        std::string text = "1085";
        panel->Restore(unused, none, text);
        ASSERT_FALSE(errors->handled.empty());
        EXPECT_EQ(errors->handled.back(), "Curvewright_ctlTimeSeriesRes_Init 91");
        EXPECT_FALSE(panel->SuspendEvents());
    }
    // A failure the error handler does not know reaches Restore's caller as 40001.
    struct Unknown : ErrorRecorder {
        bool Handle(std::int32_t n, const std::string& a, const std::string& b, const std::string& c, bool l) override
        {
            ErrorRecorder::Handle(n, a, b, c, l);
            // Returning false tells the panel that the error was not dealt with, while the call
            // above still records it. This recorder is a separate object, so its entries do not
            // appear in the fixture's list.
            return false;
        }
    };
    TAL4BaseControl::Library::setErrorHandler(std::make_shared<Unknown>());
    qlm::Variant unused;
    qlm::ObjectPtr none;
    std::string text = "1085";
    try {
        panel->Restore(unused, none, text);
        ADD_FAILURE() << "no error";
    } catch (const qlm::Error& e) {
        EXPECT_EQ(e.number(), 40001);
    }
    // The suspension must be lifted on the throwing path too, otherwise the panel would ignore its
    // controls from then on.
    EXPECT_FALSE(panel->SuspendEvents());
}

TEST_F(TimeSeriesPanel, TheLayoutInTwips)
{
    // A panel 9015 high under a frame 1515 high; the grid 11175 wide.
    const auto withErrors = TAL4BaseControl::ComputeTimeSeriesLayout(11275, 9015, 1515, 1500, 400, true);
    // With the last argument true the grid gets 9015 - 1515 - 50 = 7450. With false it shares the
    // height with the chart: 3700 for the grid, a gap of 50, and 3650 for the chart, whose top is
    // 1500 + 3700 + 50 = 5250.
    EXPECT_EQ(withErrors.gridHeight, 7450);
    const auto plain = TAL4BaseControl::ComputeTimeSeriesLayout(11275, 9015, 1515, 1500, 400, false);
    EXPECT_EQ(plain.gridHeight, 3700);
    EXPECT_EQ(plain.chartHeight, 3650);
    EXPECT_EQ(plain.chartTop, 1500 + 3700 + 50);
    EXPECT_EQ(plain.gridWidth, 11175);
    EXPECT_EQ(plain.columnWidth, 3442);
    EXPECT_EQ(plain.frameWidth, 11275);
    EXPECT_EQ(plain.chartWidth, 11075);
}

TEST_F(TimeSeriesPanel, ThePredictionsBoxTakesFourDigitsAndEitherEnterOrLPredicts)
{
    script(engine, 5, 0);
    auto r = write(seriesRun(5, false, 0));
    auto& w = open(r);
    // Opening the panel has already asked for a prediction, so the count is taken here and the
    // checks below are relative to it.
    const std::size_t before = engine.asked.size();
    w.txtPrediction->setFocus();
    QApplication::processEvents();
    w.txtPrediction->clear();
    // The letter, the minus sign and the point are dropped and the digits stop at four: 1, 2, 3
    // and 4 stay, while 5 to 8 are refused.
    QTest::keyClicks(w.txtPrediction, "1x2-3.45678");
    EXPECT_EQ(w.txtPrediction->text(), QStringLiteral("1234"));
    EXPECT_EQ(engine.asked.size(), before) << "typing predicts nothing";
    QTest::keyClick(w.txtPrediction, Qt::Key_Backspace);
    EXPECT_EQ(w.txtPrediction->text(), QStringLiteral("123"));
    QTest::keyClick(w.txtPrediction, Qt::Key_Return);
    ASSERT_EQ(engine.asked.size(), before + 1);
    EXPECT_EQ(engine.asked.back(), 123);
    QTest::keyClick(w.txtPrediction, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(engine.asked.size(), before + 2);
    QTest::keyClicks(w.txtPrediction, "l");
    EXPECT_EQ(engine.asked.size(), before + 3) << "code 108 predicts";
    EXPECT_EQ(w.txtPrediction->text(), QStringLiteral("123")) << "and is dropped";
    // Empty or a non-number is read as 1; a typed 0 predicts nothing.
    w.txtPrediction->setText(QString());
    QTest::mouseClick(w.cmdRefresh, Qt::LeftButton);
    EXPECT_EQ(engine.asked.back(), 1);
    EXPECT_EQ(w.txtPrediction->text(), QStringLiteral("1"));
    w.txtPrediction->setText(QStringLiteral("0"));
    QTest::mouseClick(w.cmdPredict, Qt::LeftButton);
    // A 0 still reaches the bridge, with k = 0; it differs from an empty box, which is written
    // back as 1.
    EXPECT_EQ(engine.asked.back(), 0);
    EXPECT_TRUE(r->IsDirty());
}

TEST_F(TimeSeriesPanel, PredictionModeWithTestSamplesPredictsNothingAndAFailedPredictionKeepsTheChart)
{
    script(engine, 5, 0);
    auto f = seriesRun(5, false, 0);
    // The fixture writes 0 here outside testing mode, so this override creates the unusual mix:
    // prediction mode with a sample count. The panel then asks for k = 0 and shows only the
    // heading and five fitted rows.
    f.set("set_gen#tsTestSamples", 3);
    auto r = write(f);
    auto& w = open(r);
    EXPECT_EQ(engine.asked.back(), 0);
    EXPECT_EQ(w.dgData->Rows(), 6);
    const std::string mse = stat(16);
    auto host = std::make_shared<EventHost>();
    // The host is attached after opening, so the list holds just the events of the click below.
    // The finishing event is expected although the prediction fails, so a host waiting for the
    // pair is not left hanging.
    panel->SetPanelHost(host);
    engine.fail = true;
    QTest::mouseClick(w.cmdPredict, Qt::LeftButton);
    EXPECT_EQ(host->events, (std::vector<std::string>{"PredictionsStarting", "PredictionsFinished"}));
    EXPECT_EQ(w.dgData->Rows(), 6) << "the set-up's rows";
    // The failed prediction leaves the rows laid out by the set-up, numbered but without targets,
    // while the statistics keep their earlier text.
    EXPECT_EQ(cell(1, 1), "");
    EXPECT_EQ(stat(16), mse);
    // A run without samples: nothing happens, the last grid stays.
    engine.fail = false;
    auto none = seriesRun(5, false, 0);
    none.set("data#train_Samples", 0);
    const std::size_t asked = engine.asked.size();
    host->events.clear();
    // Init is called on the same panel, because open would build a new one with an empty grid and
    // no host, and nothing could be said about what stays.
    panel->Init(write(none), "");
    EXPECT_EQ(engine.asked.size(), asked);
    EXPECT_TRUE(host->events.empty()) << "no events without samples";
    EXPECT_EQ(w.dgData->Rows(), 6);
}

TEST_F(TimeSeriesPanel, SaveReplacesTheFileWholeAndAFailureKeepsTheOldOne)
{
    script(engine, 3, 2, {{2, 0.5}});
    auto r = write(seriesRun(3, false, 0));
    auto& w = open(r);
    w.txtPrediction->setText(QStringLiteral("2"));
    QTest::mouseClick(w.cmdPredict, Qt::LeftButton);
    const std::string target = dir.file("results.txt");
    qlmtest::writeFile(target, "old contents");
    TAL4BaseControl::ctlResults::setSavePathQuery([&](QWidget*, const std::string&) { return target; });
    QTest::mouseClick(w.cmdSave, Qt::LeftButton);
    std::string expected = "Target\tModel\tResidual\r\n";
    // Every line, the last included, ends in CR LF, and the prediction rows are saved with their
    // dashes.
    for (int row = 1; row < w.dgData->Rows(); ++row)
        expected += cell(row, 1) + "\t" + cell(row, 2) + "\t" + cell(row, 3) + "\r\n";
    EXPECT_EQ(qlmtest::readFile(target), expected);
    EXPECT_NE(expected.find("--\t"), std::string::npos);
    // A write that fails half-way (a file-size limit): reported, the file
    // there untouched.
    qlmtest::writeFile(target, "keep me");
    {
        // Writing past the limit raises SIGXFSZ, which by default ends the process. With the
        // signal ignored, the write fails with an error instead, and that is the case under test.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        // The heading line alone is 23 bytes, so 16 stops the write within it. Only the soft limit
        // is lowered, so it can be raised again without privileges. It holds for the whole process
        // and is therefore restored right after the click.
        small.rlim_cur = 16;
        setrlimit(RLIMIT_FSIZE, &small);
        QTest::mouseClick(w.cmdSave, Qt::LeftButton);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, SIG_DFL);
    }
    EXPECT_EQ(qlmtest::readFile(target), "keep me");
    // The save must also clear up its temporary file after failing; rfind with position 0 tests
    // for a prefix.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().rfind(".qlm-save", 0), std::string::npos) << "a temporary file was left";
    ASSERT_EQ(errors->handled.size(), 1u);
    EXPECT_EQ(errors->handled[0].rfind("Curvewright_ctlResults_cmdSave_Click", 0), 0u) << errors->handled[0];
    // Cancel writes nothing.
    TAL4BaseControl::ctlResults::setSavePathQuery([](QWidget*, const std::string&) { return std::string(); });
    QTest::mouseClick(w.cmdSave, Qt::LeftButton);
    EXPECT_EQ(errors->handled.size(), 1u);
}

TEST_F(TimeSeriesPanel, CopyPutsEveryGridRowOnTheClipboard)
{
    script(engine, 3, 0);
    auto r = write(seriesRun(3, false, 0));
    auto& w = open(r);
    w.txtPrediction->setText(QStringLiteral("0"));
    QTest::mouseClick(w.cmdPredict, Qt::LeftButton);
    ASSERT_TRUE(panel->Supports(1));
    EXPECT_FALSE(panel->Supports(2));
    EXPECT_EQ(panel->GetCaption(1), "&Copy Data");
    EXPECT_EQ(panel->GetCaption(2), "");
    EXPECT_EQ(panel->PrintCaption(), "&Print Chart");
    EXPECT_EQ(panel->FeatureName(), "Predictions");
    panel->Copy();
    const QStringList lines = QApplication::clipboard()->text().split(QStringLiteral("\r\n"));
    // The heading and three rows give exactly four parts, so the copied text has no closing CR LF,
    // unlike the saved file; a final one would add an empty fifth part.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("Target\tModel\tResidual"));
    EXPECT_EQ(lines[1].toStdString(), cell(1, 1) + "\t" + cell(1, 2) + "\t" + cell(1, 3));
    // Hiding lets the run go; Supports and CanPrint follow.
    w.hide();
    EXPECT_FALSE(panel->Supports(1));
    EXPECT_FALSE(panel->CanPrint());
}

TEST_F(TimeSeriesPanel, SuspensionsNestAndTheSampleBufferIsBounded)
{
    script(engine, 3, 0);
    auto r = write(seriesRun(3, false, 0));
    open(r);
    panel->setSuspendEvents(true);
    // Suspensions are counted: two calls with true need two with false before events are handled
    // again.
    panel->setSuspendEvents(true);
    panel->setSuspendEvents(false);
    EXPECT_TRUE(panel->SuspendEvents());
    panel->setSuspendEvents(false);
    EXPECT_FALSE(panel->SuspendEvents());
    // The record-by-record path: three samples fit, the fourth is refused.
    panel->ClickPredict();  // sizes the buffer for the three training samples
    std::int32_t flag = -1;
    for (double v : {2.0, -1.0, 5.0}) {
        // The last argument returns whether the pass may go on: 1 while the sample was stored, 0
        // once the buffer is full.
        panel->CalcUpdateScreen(0, v, 1, flag);
        EXPECT_EQ(flag, 1);
    }
    EXPECT_EQ(panel->sampleCount(), 3);
    EXPECT_EQ(panel->minValue(), -1.0);
    EXPECT_EQ(panel->maxValue(), 5.0);
    panel->CalcUpdateScreen(3, 9.0, 1, flag);
    EXPECT_EQ(flag, 0) << "past the buffer the pass stops";
    EXPECT_EQ(panel->sampleCount(), 3);
    panel->AddSamplePoint(1.0, 1);  // past the end: reported, nothing written
    EXPECT_EQ(panel->sampleCount(), 3);
    ASSERT_EQ(errors->handled.size(), 1u);
    EXPECT_EQ(errors->handled[0], "Curvewright_ctlTimeSeriesRes_Init 9");
    // A failed set-up leaves the panel listening.
    panel->Init(nullptr, "");
    EXPECT_FALSE(panel->SuspendEvents());
    EXPECT_TRUE(panel->HasCalcErrors());
}

TEST_F(TimeSeriesPanel, AddToChartWritesNullPointsForDashes)
{
    script(engine, 4, 2);
    auto r = write(seriesRun(4, false, 0));
    auto& w = open(r);
    w.txtPrediction->setText(QStringLiteral("2"));
    QTest::mouseClick(w.cmdPredict, Qt::LeftButton);
    auto& chart = w.chrtChart->Chart();
    panel->AddToChart(3, 1, 1, 3);  // rows 3 to 5: two targets and a "--"
    double value = 0;
    std::int16_t null = 0;
    // Row 5 is the first prediction after four fitted rows, and its target is a dash. The chart
    // must get a null point there, since a zero would be drawn as a value.
    chart.DataGrid().GetData(5, 1, value, null);
    EXPECT_EQ(null, 1);
    chart.DataGrid().GetData(3, 1, value, null);
    EXPECT_EQ(null, 0);
    EXPECT_EQ(value, *dn::ParseDisplayNumber(cell(3, 1)));
    EXPECT_FALSE(chart.Plot().SeriesCollection(1).SeriesPosition.Hidden);
    EXPECT_TRUE(w.chrtChart->isVisible());
}

TEST_F(TimeSeriesPanel, TheChartFollowsTheViews)
{
    script(engine, 6, 3);
    auto r = write(seriesRun(6, false, 0));
    auto& w = open(r);
    w.txtPrediction->setText(QStringLiteral("3"));
    QTest::mouseClick(w.cmdPredict, Qt::LeftButton);
    auto& chart = w.chrtChart->Chart();
    EXPECT_EQ(chart.columnLabelAt(3), QStringLiteral("Prediction"));
    const auto hidden = [&](int s) { return chart.Plot().SeriesCollection(s).SeriesPosition.Hidden; };
    EXPECT_FALSE(hidden(1));
    EXPECT_FALSE(hidden(2));
    EXPECT_FALSE(hidden(3));
    w.cmbResultsToShow->setCurrentIndex(3);
    EXPECT_TRUE(hidden(1));
    EXPECT_TRUE(hidden(2));
    EXPECT_FALSE(hidden(3));
    // The range starts at row 6, the last fitted row, so that the line has a point to start from:
    // rows 6, 7, 8 and 9 make the four chart rows. Bars need no joint, which is why the bar chart
    // below starts at row 7.
    EXPECT_EQ(chart.ToolTipText(), QStringLiteral("Rows 6 to 9")) << "a line joins the fit at row N";
    EXPECT_EQ(chart.RowCount(), 4);
    EXPECT_EQ(chart.rowLabelAt(1), QStringLiteral("6")) << "the chart's rows are the grid's";
    w.cmbChartType->setCurrentIndex(w.cmbChartType->findText(QStringLiteral("Bar")));
    EXPECT_EQ(chart.chartType(), 1);
    EXPECT_EQ(chart.ToolTipText(), QStringLiteral("Rows 7 to 9"));
    EXPECT_EQ(r->Parameters()->GetValue("tsp_main#tsChartType").Value.toText(), "1");
    // No chart type: reported, the chart as it was.
    w.cmbChartType->setCurrentIndex(-1);
    panel->DrawChart();
    EXPECT_EQ(chart.chartType(), ChartControl::ChartType::Line2D) << "the appearance: a 2D line";
    EXPECT_FALSE(errors->handled.empty());
    EXPECT_EQ(errors->handled.back().rfind("Curvewright_ctlResults_cmbChartType_Click", 0), 0u);
}

// The chart's appearance comes from the "Predictions.Charts." keys: each
// series' line and point colours, the backdrop, the drawing orders (extra 0,
// model 1, target 2), the third series' label by mode and its pen style
// (dashed and dotted kept), the legend bottom-left in the panel's font.
TEST_F(TimeSeriesPanel, TheChartTakesItsLookFromTheConfiguration)
{
    struct Case {
        bool testing;
        const char* style;
        int pen;
        const char* label;
    };
    for (const Case c : {Case{false, "2", ChartControl::PenStyle::Dashed, "Prediction"},
                         Case{true, "3", ChartControl::PenStyle::Dotted, "Testing"},
                         Case{false, "0", ChartControl::PenStyle::Null, "Prediction"},
                         Case{true, "1", ChartControl::PenStyle::Solid, "Testing"}}) {
        SCOPED_TRACE(std::string(c.label) + ", style " + c.style);
        // The overrides are made before the panel opens because it draws its chart while being set
        // up. Changed values such as 61 and 201 show that the look is read from the settings and
        // not built in.
        use->settings->set("Predictions.Charts.Extra.Style", c.style);
        use->settings->set("Predictions.Charts.Model.G", "61");
        use->settings->set("Predictions.Charts.Target.B", "201");
        use->settings->set("Predictions.Charts.Background.R", "250");
        script(engine, 6, 3);
        // A testing run shows its third series on opening; a prediction run needs the click below
        // to get its three further rows.
        auto& w = c.testing ? open(write(seriesRun(6, true, 3)), "TABLE2") : open(write(seriesRun(6, false, 0)));
        if (!c.testing) {
            w.txtPrediction->setText(QStringLiteral("3"));
            QTest::mouseClick(w.cmdPredict, Qt::LeftButton);
        }
        ASSERT_TRUE(errors->handled.empty()) << errors->handled.front();
        auto& chart = w.chrtChart->Chart();
        struct Expect {
            int column;
            const char* label;
            const char* prefix;
            int order;
        };
        for (const Expect e : {Expect{1, "Target", "Predictions.Charts.Target", 2},
                               Expect{2, "Model", "Predictions.Charts.Model", 1},
                               Expect{3, c.label, "Predictions.Charts.Extra", 0}}) {
            auto& series = chart.Plot().SeriesCollection(e.column);
            const QColor want = configured(e.prefix);
            const auto colourOf = [](const ChartControl::VtColor& v) { return QColor(v.Red, v.Green, v.Blue); };
            EXPECT_EQ(chart.columnLabelAt(e.column), QString::fromLatin1(e.label));
            EXPECT_EQ(colourOf(series.SeriesPen.Color), want) << e.label;
            EXPECT_EQ(colourOf(series.DataPoints(-1).PointMarker.FillColor), want) << e.label;
            EXPECT_EQ(colourOf(series.DataPoints(-1).PointMarker.MarkerPen.Color), want) << e.label;
            EXPECT_EQ(series.DrawingOrder, e.order) << e.label;
            EXPECT_FALSE(series.SecondaryAxis) << e.label;
        }
        EXPECT_EQ(chart.Plot().SeriesCollection(3).SeriesPen.Style, c.pen);
        EXPECT_EQ(chart.Backdrop().FillColor.Red, 250);
        EXPECT_EQ(chart.LegendLocation(), ChartControl::LegendLocation::BottomLeft);
        EXPECT_EQ(chart.LegendFontName(), w.font().family());
        // One picture is enough, and the platform name in the file keeps runs on different
        // platforms from overwriting each other's.
        if (c.pen == ChartControl::PenStyle::Dashed)
            qlmtest::screenshot(w, "TimeSeriesLegendBottomLeft-" + QGuiApplication::platformName().toStdString());
    }
}

// Without "Predictions.Charts.Extra.Style" every colour is applied and the
// redraw stops at that last step: reported, and no series data drawn.
TEST_F(TimeSeriesPanel, AMissingExtraStyleFailsAfterTheColours)
{
    use->settings->erase("Predictions.Charts.Extra.Style");
    use->settings->set("Predictions.Charts.Extra.R", "21");
    use->settings->set("Predictions.Charts.Background.B", "240");
    script(engine, 6, 0);
    auto& w = open(write(seriesRun(6, false, 0)));
    ASSERT_FALSE(errors->handled.empty());
    EXPECT_EQ(errors->handled.back(), "Curvewright_ctlResults_cmbChartType_Click 5") << "a key that is not there";
    const auto& chart = w.chrtChart->Chart();
    // The test's own values 21 and 240 can only be found here if the colour steps ran before the
    // missing key stopped the redraw.
    EXPECT_EQ(chart.Plot().SeriesCollection(3).SeriesPen.Color.Red, 21);
    EXPECT_EQ(chart.Backdrop().FillColor.Blue, 240);
    EXPECT_EQ(chart.columnLabelAt(3), QStringLiteral("Prediction"));
    EXPECT_EQ(chart.RowCount(), 1) << "the series data were not filled";
    EXPECT_EQ(w.dgData->Rows(), 7) << "the grid is there all the same";
}

TEST_F(TimeSeriesPanel, PrintingFailuresShowThePrinterMessageAndCancelStaysSilent)
{
    script(engine, 4, 1);
    open(write(seriesRun(4, false, 0)));
    // The folder in this path is not created, so the printer can't open its output file.
    tal4test::expectPrintFailureReportedAndCancelSilent(*panel, dir.file("no-folder/chart.pdf"));
}

TEST_F(TimeSeriesPanel, TheWorkspaceHostsThePanelAsPredictions)
{
    auto base = std::make_shared<TAL4BaseControl::Base>();
    EXPECT_NE(std::dynamic_pointer_cast<ctlTimeSeriesRes>(base->panel("Predictions")), nullptr);
}

// ---- the real engine ------------------------------------------------------------------------

class TimeSeriesPanelEngine : public TimeSeriesPanel {
protected:
    void SetUp() override
    {
        TimeSeriesPanel::SetUp();
        // The base fixture has just installed the scripted answers; taking them out sends
        // predictions to the real engine. The engine member remains, but nothing asks it.
        TAL4BaseControl::resetTimeSeriesPredictionBridge();
    }
};

TEST_F(TimeSeriesPanelEngine, PredictsTwentyPointsOfTheRecurrence)
{
    const int n = 30;
    auto r = write(seriesRun(n, false, 0));
    auto& w = open(r);
    w.txtPrediction->setText(QStringLiteral("20"));
    QTest::mouseClick(w.cmdPredict, Qt::LeftButton);
    ASSERT_EQ(w.dgData->Rows(), 1 + n + 20) << (prompt->shown.empty() ? "" : prompt->shown[0]);
    const auto x = recurrence(n + 2 + 20);
    for (int row = 1; row <= n + 20; ++row) {
        // The model is exact and the values are whole numbers, so feeding each forecast into the
        // next window adds no error, and all fifty rows must match as text. Row 31, the first
        // prediction, shows x[32] = 2.
        EXPECT_EQ(cell(row, 2), dn::General(x[static_cast<std::size_t>(row + 1)])) << row;
        if (row > n) {
            EXPECT_EQ(cell(row, 1), "--") << row;
        }
    }
    EXPECT_EQ(stat(16), "0") << "the model is the recurrence";
    EXPECT_EQ(stat(22), "1");
    EXPECT_EQ(stat(4), "0");
    EXPECT_TRUE(errors->handled.empty()) << errors->handled.front();
    qlmtest::screenshot(w, "TimeSeriesPredictions-" + QGuiApplication::platformName().toStdString());
}

TEST_F(TimeSeriesPanelEngine, TestsTheHeldOutPoints)
{
    const int n = 30, k = 6;
    auto r = write(seriesRun(n, true, k, 6, {0.0, 0.5, 0.0, -0.25, 0.0, 0.0}));
    auto& w = open(r, "TABLE2");
    ASSERT_EQ(w.dgData->Rows(), 1 + n + k) << (prompt->shown.empty() ? "" : prompt->shown[0]);
    EXPECT_EQ(w.cmbResultsToShow->currentIndex(), 3);
    const auto x = recurrence(n + 2 + k);
    // Row 32 is the second held-out value: the target is -1 + 0.5 = -0.5 and the model still gives
    // -1. The rows after it are unaffected, since held-out values do not enter the windows.
    EXPECT_EQ(cell(n + 2, 1), dn::General(x[static_cast<std::size_t>(n + 3)] + 0.5));
    EXPECT_EQ(cell(n + 2, 2), dn::General(x[static_cast<std::size_t>(n + 3)]));
    // The testing part's measures: two of six off, by 0.5 and 0.25.
    EXPECT_NEAR(statValue(16), (0.25 + 0.0625) / k, 1e-12);
    EXPECT_NEAR(statValue(18), 0.75 / k, 1e-12);
    auto model = r->RunModels()->CurrentModel();
    EXPECT_TRUE(model->IsTested(2));
    EXPECT_NE(model->TestingFitness(), -11111.0);
    EXPECT_EQ(stat(1), dn::General(model->TestingFitness()));
    EXPECT_TRUE(errors->handled.empty()) << errors->handled.front();
    qlmtest::screenshot(w, "TimeSeriesTesting-" + QGuiApplication::platformName().toStdString());
}

TEST_F(TimeSeriesPanelEngine, TestsTheLastDecadeOfTheNileWithLastYearsVolume)
{
    const std::vector<double> x = nileVolumes();
    if (x.size() != 100) GTEST_SKIP() << "statsmodels' data files are not installed";
    // Two values go to the first window and ten are held out, which leaves 88 records. Training
    // then ends at x[89], the year 1960, and the held-out part is x[90] to x[99].
    const int k = 10, n = 100 - 2 - k;
    auto r = write(seriesRunOver(x, n, true, k));
    // This replaces the difference that write put in. With a gene size of 1 only the first symbol
    // is read, so the two that follow have no effect.
    r->RunModels()->CurrentModel()->SetModel({-2, -1, -1});  // d1: next year as this year
    r->RunModels()->CurrentModel()->SetGeneSizes({1});
    auto& w = open(r, "TABLE2");
    ASSERT_EQ(w.dgData->Rows(), 1 + n + k) << (prompt->shown.empty() ? "" : prompt->shown[0]);
    for (int row = 1; row <= n; ++row) {
        ASSERT_EQ(cell(row, 1), dn::General(x[static_cast<std::size_t>(row + 1)])) << row;
        ASSERT_EQ(cell(row, 2), dn::General(x[static_cast<std::size_t>(row)])) << row;
    }
    // The held-out years 1961 to 1970 against what the panel shows the model
    // made of them, measured here on their own.
    std::vector<double> target, output;
    for (int row = n + 1; row <= n + k; ++row) {
        target.push_back(x[static_cast<std::size_t>(row + 1)]);
        EXPECT_EQ(cell(row, 1), dn::General(target.back())) << row;
        // The outputs are read back from the grid instead of being assumed, so the measures below
        // check the panel's arithmetic against its own rows.
        const auto o = dn::ParseDisplayNumber(cell(row, 2));
        ASSERT_TRUE(o.has_value()) << row << " " << cell(row, 2);
        output.push_back(*o);
    }
    double mean = 0, squares = 0, absolute = 0;
    for (std::size_t i = 0; i < target.size(); ++i) {
        mean += target[i] / k;
        squares += (output[i] - target[i]) * (output[i] - target[i]);
        absolute += std::abs(output[i] - target[i]);
    }
    // The volumes make these sums large, so the tolerance grows with them; a fixed 1e-9 could fall
    // below the rounding of a double.
    EXPECT_NEAR(statValue(16), squares / k, 1e-9 * squares);
    EXPECT_NEAR(statValue(17), std::sqrt(squares / k), 1e-9 * std::sqrt(squares));
    EXPECT_NEAR(statValue(18), absolute / k, 1e-9 * absolute);
    double spread = 0;
    // The relative error is taken against the mean of the ten held-out years, not against that of
    // the training part.
    for (double t : target) spread += std::abs(t - mean);
    EXPECT_NEAR(statValue(19), absolute / spread, 1e-9);
    EXPECT_EQ(stat(4), "0");
    EXPECT_TRUE(r->RunModels()->CurrentModel()->IsTested(2));
    EXPECT_TRUE(errors->handled.empty()) << errors->handled.front();
    qlmtest::screenshot(w, "TimeSeriesNile-" + QGuiApplication::platformName().toStdString());
}

TEST_F(TimeSeriesPanelEngine, APredictionIsRefusedWhileTheEngineRuns)
{
    auto r = write(seriesRun(10, false, 0));
    auto& w = open(r);
    const int rows = w.dgData->Rows();
    {
        // The engine counts as busy for as long as this object lives. The braces end it before the
        // last click, which must then succeed.
        TAL4BaseControl::EngineCallScope evolving;
        const std::size_t before = prompt->shown.size();
        QTest::mouseClick(w.cmdPredict, Qt::LeftButton);
        ASSERT_EQ(prompt->shown.size(), before + 1);
        EXPECT_EQ(prompt->shown.back(), TAL4BaseControl::EngineBusy::RefusalText());
    }
    // The refused click leaves the heading and ten fitted rows, without the prediction row that
    // opening had produced; the click after the scope brings the earlier count back.
    EXPECT_EQ(w.dgData->Rows(), 11) << "the set-up's rows; the earlier grid had " << rows;
    QTest::mouseClick(w.cmdPredict, Qt::LeftButton);
    EXPECT_EQ(w.dgData->Rows(), rows);
}

}  // namespace
