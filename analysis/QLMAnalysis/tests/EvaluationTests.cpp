// The analysis through the engines: the model's evaluation into the run file,
// the calculation presenter's steps in one transaction with Stop and failure
// handling, and the decile-load and model-changed triads.
#include "RunFixtures.h"

#include "QLMAnalysis/Calculator.h"
#include "QLMAnalysis/Helpers.h"
#include "qlmtest/Errors.h"
#include "qlmtest/FuzzSeeds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace analysis_test;

namespace {

// n records: d0 rises with the record, d1 is 0 every `zeroEvery`-th record
// (0: never), targets 1 and 2 with more 2s where d0 is high.
qlm::RunFixture::Rows rows(int n, int zeroEvery = 0, int classes = 2)
{
    qlm::RunFixture::Rows r;
    for (int i = 0; i < n; ++i) {
        // Steps of 0.25 are exact in binary, so d0 has no rounding error: 0.5, 0.75, 1.0 and so
        // on.
        const double d0 = 0.5 + i * 0.25;
        // With zeroEvery = 4 and n = 10, records 0, 4 and 8 get 0; record 0 is hit for any
        // positive zeroEvery. The others cycle through 1, 2 and 3.
        const double d1 = zeroEvery > 0 && i % zeroEvery == 0 ? 0.0 : 1.0 + (i % 3);
        // Integer division makes the right side climb from 0 to 9 over the records. For n = 10,
        // record 1 compares 7 < 1 and gets 1, while record 3 compares 1 < 3 and gets 2.
        double target = ((i * 7) % 10) < (i * 10 / n) ? 2.0 : 1.0;
        // One record in the middle is enough for a third class; classes == 1 then overwrites all
        // targets with 1.
        if (classes == 3 && i == n / 2) target = 3.0;
        if (classes == 1) target = 1.0;
        r.push_back({d0, d1, target});
    }
    return r;
}

// Reads one number through a connection of its own, so the tests see what reached the run file and
// not what a calculation still holds. A file that does not open throws, which fails the test
// instead of passing as 0.
double scalar(const std::string& path, const std::string& sql)
{
    auto conn = Vellumdb::createConnection();
    if (!conn->Open(path)) throw std::runtime_error("cannot open");
    const double value = Helper::ScalarDouble(*conn, sql);
    conn->Close();
    return value;
}

// Records the evaluation as the calculation model would receive it.
class RecordingCalculator : public ICalculator {
public:
    std::vector<double> values;
    std::vector<int> errors;
    std::vector<std::int32_t> stops;
    // Items count from 0, so -1 matches none and the pass runs to its end.
    int stopAt = -1;
    bool raiseAt2 = false;
    void Notify(std::int32_t item, double& value, std::int32_t isError, std::int32_t& cancel) override
    {
        // The number of values so far is the next expected item, so a skipped, repeated or
        // reordered record shows here.
        EXPECT_EQ(item, static_cast<std::int32_t>(values.size()));
        // Thrown before anything is recorded, so a failure at item 2 leaves the two values of
        // items 0 and 1.
        if (raiseAt2 && item == 2) throw std::runtime_error("listener failure");
        values.push_back(value);
        errors.push_back(isError);
        // CFALSE asks the engine to stop. The value is already recorded, so stopAt = 3 leaves four
        // values.
        if (item == stopAt) cancel = CFALSE;
    }
    void CalculationStoppped(std::int32_t status) override { stops.push_back(status); }
};

}  // namespace

TEST(Calculator, EvaluatesThePlainAndTheConstantsEngine)
{
    {
        // Records 0, 4 and 8 have d1 = 0 and cannot be divided.
        AnalysisRun run(logisticRun(rows(10, 4)), modelD0OverD1());
        RecordingCalculator c;
        // Init takes a plain pointer to the recorder, which therefore has to live until Release.
        Calculator::Init(&c);
        Calculator::Calculate(run.run(), 1);
        Calculator::Release();
        ASSERT_EQ(c.values.size(), 10u);
        // One end report with status 0; failed records do not change it.
        EXPECT_EQ(c.stops, (std::vector<std::int32_t>{0}));
        // Records with d1 = 0 fail and arrive as 0 with the error flag.
        EXPECT_EQ(c.errors[0], 1);
        EXPECT_EQ(c.values[0], 0.0);
        EXPECT_EQ(c.errors[1], 0);
        // Record 1 has d0 = 0.5 + 0.25 = 0.75 and d1 = 1 + 1 = 2.
        EXPECT_DOUBLE_EQ(c.values[1], 0.75 / 2);
    }
    {
        // The model uses the second constant, so 10 and -1 must leave no trace in the values.
        // Record 5 gives 2.5 + 0.5 + 1.25 = 4.25.
        AnalysisRun run(logisticRun(rows(6), true), modelConstantPlusD0(), {10.0, 2.5, -1.0});
        RecordingCalculator c;
        Calculator::Init(&c);
        Calculator::Calculate(run.run(), 1);
        Calculator::Release();
        ASSERT_EQ(c.values.size(), 6u);
        for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(c.values[i], 2.5 + 0.5 + i * 0.25) << i;
    }
}

TEST(Calculator, AStopOrAListenerFailureEndsThePassWithoutUnwindingThroughTheEngine)
{
    AnalysisRun run(logisticRun(rows(10)), modelD0());
    RecordingCalculator stop;
    // The stop comes with item 3, after four records were reported.
    stop.stopAt = 3;
    Calculator::Init(&stop);
    Calculator::Calculate(run.run(), 1);
    EXPECT_EQ(stop.values.size(), 4u);
    // A stopped pass ends with the same status 0 as a complete one; the number of values tells
    // them apart.
    EXPECT_EQ(stop.stops, (std::vector<std::int32_t>{0}));

    RecordingCalculator failing;
    failing.raiseAt2 = true;
    Calculator::Init(&failing);
    // The listener's own exception type has to reach the caller. No end report is made on this
    // path, which the empty stops list below checks.
    EXPECT_THROW(Calculator::Calculate(run.run(), 1), std::runtime_error);
    EXPECT_EQ(failing.values.size(), 2u);
    EXPECT_TRUE(failing.stops.empty());
    // The engine is usable again afterwards.
    RecordingCalculator again;
    // Init is called again straight after the failure, with no Release between, and a full pass
    // must follow.
    Calculator::Init(&again);
    Calculator::Calculate(run.run(), 1);
    Calculator::Release();
    EXPECT_EQ(again.values.size(), 10u);
}

TEST(Calculation, WholeAnalysisCommittedInOrder)
{
    AnalysisRun run(logisticRun(rows(60)), modelD0());
    auto view = std::make_shared<RecordingView>();
    view->buckets = "5";
    calculate(run, view);
    EXPECT_TRUE(view->errors.empty()) << view->errors.front();
    for (const char* call : {"SetDecileResults", "ShowROC", "SetROCStats", "ShowCutoffPoints", "ShowSlopeInterceptChart",
                             "SetLogOddsStats", "SetProbabilities", "SetZeroOnes", "SetGainsChart", "SetLiftChart",
                             "SetConfusionMatrix", "SetDecileStats", "SetConfMatrixStats"})
        EXPECT_EQ(view->count(call), 1) << call;
    // The following checks compare positions in the recorded list of calls: the regression comes
    // before the results table, and the ROC statistics before the cutoff points.
    EXPECT_LT(view->indexOf("SetDecileWeightedLinearRegression"), view->indexOf("SetDecileResults"));
    EXPECT_LT(view->indexOf("SetROCStats"), view->indexOf("ShowCutoffPoints"));
    EXPECT_LT(view->indexOf("ShowSlopeInterceptChart"), view->indexOf("SetLogOddsStats"));
    EXPECT_EQ(view->calls.back(), "SetIdleMode");
    EXPECT_EQ(view->errorsCount, 0);
    // The recorded text still has {0} in place of the record number. Its being first shows that
    // the model was evaluated.
    EXPECT_EQ(view->messages.front(), "Processing Model, record {0} of 60");
    // Committed: the targets 1 and 2 are stored as 0 and 1.
    EXPECT_EQ(scalar(run.path(), "SELECT COUNT(*) FROM ModelDecileValues"), 60);
    // The IN filter lets just 0 and 1 through, so a count of 2 means that both occur.
    EXPECT_EQ(scalar(run.path(), "SELECT COUNT(DISTINCT TargetValue) FROM ModelDecileValues WHERE TargetValue IN (0, 1)"), 2);
    EXPECT_EQ(scalar(run.path(), "SELECT COUNT(*) FROM ModelDecileTable"), 5);
    // One ROC point is stored per record, not per distinct model value.
    EXPECT_EQ(scalar(run.path(), "SELECT COUNT(*) FROM ModelROCValues"), 60);
    EXPECT_EQ(scalar(run.path(), "SELECT COUNT(*) FROM ModelDecileValues WHERE Probability IS NULL"), 0);
    EXPECT_GT(view->auc, 0.5);

    // Again: the stored values are used with no engine pass.
    auto second = std::make_shared<RecordingView>();
    second->buckets = "5";
    // The second calculation finds 60 stored values for 60 records, so it can start with the
    // buckets.
    calculate(run, second);
    EXPECT_TRUE(second->errors.empty());
    // A first message about quantiles, not about the model, shows that the evaluation was skipped.
    EXPECT_EQ(second->messages.front(), "Processing Quantiles, bucket {0} of 5");
    EXPECT_DOUBLE_EQ(second->auc, view->auc);
    // The whole ROC grid is compared, 60 rows by 16 columns, as an equal area alone could hide
    // differing points.
    for (std::int32_t k = 0; k < 60; ++k)
        for (int c = 0; c < 16; ++c) EXPECT_DOUBLE_EQ(second->roc.at(k, c), view->roc.at(k, c));
}

TEST(Calculation, BucketCountCorrectionAndValidation)
{
    struct Case {
        int records;
        std::string typed;
        // The counts the calculation writes back to the view, in order; empty when the typed text
        // is left alone.
        std::vector<int> corrected;
        std::string error;
    };
    // 50 buckets for 60 records drop to 30, half the records, and 1 is raised to 2. With 3 records
    // the half is 1, which is below the minimum of 2, so the correction is followed by an error.
    const std::vector<Case> cases = {{60, "50", {30}, ""},
                                     {60, "1", {2}, ""},
                                     {3, "10", {1}, "The Buckets' value must be at least 2."},
                                     {60, "  ", {}, "The Buckets' value cannot be empty."},
                                     {60, "ten", {}, "The Buckets' value must be a number."}};
    for (const auto& c : cases) {
        AnalysisRun run(logisticRun(rows(c.records)), modelD0());
        auto view = std::make_shared<RecordingView>();
        view->buckets = c.typed;
        calculate(run, view);
        // The whole list is compared, so an extra correction fails as well as a wrong one.
        EXPECT_EQ(view->bucketsSet, c.corrected) << c.typed;
        EXPECT_EQ(view->bucketError, c.error) << c.typed;
        // A refused bucket count must end the work before any result is shown, yet the view still
        // goes back to idle.
        EXPECT_EQ(view->count("SetDecileResults"), c.error.empty() ? 1 : 0) << c.typed;
        EXPECT_EQ(view->calls.back(), "SetIdleMode");
    }
}

TEST(Calculation, AStopInAnyStepRollsBackAndClearsTheView)
{
    // One run per phase, each on a fresh file, so rows left by one phase cannot hide behind
    // another's.
    for (const char* phase : {"Model", "Quantiles", "ROC", "Cutoff", "Gains", "Lift"}) {
        AnalysisRun run(logisticRun(rows(40)), modelD0());
        auto view = std::make_shared<RecordingView>();
        view->buckets = "4";
        view->stopInPhase = phase;
        view->stopAtReport = 2;
        calculate(run, view);
        // A stop is reported as a cancellation and not as an error, so the error list stays empty.
        EXPECT_EQ(view->count("CalculationCancelled"), 1) << phase;
        EXPECT_TRUE(view->errors.empty()) << phase;
        EXPECT_EQ(view->count("SetConfusionMatrix"), 0) << phase;
        // The view is cleared after the stop, and nothing reaches the file.
        EXPECT_GT(view->indexOf("ClearProperties"), 0u);
        EXPECT_LT(view->indexOf("CalculationCancelled"), view->calls.size());
        // The next to last call: after the clearing one more call follows, so no result can be put
        // back on the view.
        EXPECT_EQ(view->calls[view->calls.size() - 2], "ClearProperties") << phase;
        // A stop in a late phase such as Lift must also undo the rows written by the phases before
        // it.
        EXPECT_EQ(scalar(run.path(), "SELECT COUNT(*) FROM ModelDecileValues"), 0) << phase;
        EXPECT_EQ(scalar(run.path(), "SELECT COUNT(*) FROM ModelROCValues"), 0) << phase;
    }
}

TEST(Calculation, ATargetWithoutTwoClassesStopsWithAMessage)
{
    for (const int classes : {1, 3}) {
        // With 3 classes, record 10 of the 20 holds the third value; with 1, all targets are 1.
        AnalysisRun run(logisticRun(rows(20, 0, classes)), modelD0());
        auto view = std::make_shared<RecordingView>();
        view->buckets = "2";
        calculate(run, view);
        // An ASSERT, as the lines below read errors[0] and would run past an empty list.
        ASSERT_EQ(view->errors.size(), 1u) << classes;
        EXPECT_NE(view->errors[0].find("exactly two classes"), std::string::npos) << view->errors[0];
        // The count the target holds.
        EXPECT_NE(view->errors[0].find(classes == 1 ? "it holds 1 value." : "it holds 3 distinct values."),
                  std::string::npos)
            << view->errors[0];
        EXPECT_EQ(view->count("SetDecileResults"), 0);
        EXPECT_EQ(scalar(run.path(), "SELECT COUNT(*) FROM ModelDecileValues"), 0);
    }
}

TEST(Calculation, AModelThatFailsOnEveryRecordIsNamedAsTheCause)
{
    // d1 is 0 on every record: d0/d1 gives no value anywhere, though the
    // target holds its two classes.
    AnalysisRun run(logisticRun(rows(20, 1)), modelD0OverD1());
    auto view = std::make_shared<RecordingView>();
    view->buckets = "2";
    calculate(run, view);
    ASSERT_EQ(view->errors.size(), 1u);
    EXPECT_NE(view->errors[0].find("The model gives no value on any record of the data set."), std::string::npos)
        << view->errors[0];
    // With no record left to analyse, a count of classes would fail too. The message must name the
    // model, since the target itself is in order.
    EXPECT_EQ(view->errors[0].find("two classes"), std::string::npos) << view->errors[0];
    EXPECT_EQ(view->count("SetDecileResults"), 0);
    EXPECT_EQ(scalar(run.path(), "SELECT COUNT(*) FROM ModelDecileValues"), 0);
}

TEST(Calculation, FailedRecordsAreCountedAndLeftOut)
{
    // Records 0, 5, 10 and so on up to 35 divide by zero: 8 of 40, which leaves 32.
    AnalysisRun run(logisticRun(rows(40, 5)), modelD0OverD1());
    auto view = std::make_shared<RecordingView>();
    view->buckets = "4";
    calculate(run, view);
    ASSERT_TRUE(view->errors.empty()) << view->errors.front();
    EXPECT_EQ(view->errorsCount, 8);
    EXPECT_EQ(view->count("InvalidateModelFitness"), 1);
    // 32 analysed records in every result.
    EXPECT_EQ(view->roc.RowCount(), 32);
    EXPECT_EQ(view->probabilities.RowCount(), 32);
    // The counts in the ROC grid are cumulative, so true and false positives in the last row,
    // index 31, add up to all analysed records.
    EXPECT_EQ(view->roc.at(31, rcTP) + view->roc.at(31, rcFP), 32);
    EXPECT_EQ(view->confStats[cmsTotal1].toDouble(), 32);
    EXPECT_EQ(view->matrix[cmiTP] + view->matrix[cmiTN] + view->matrix[cmiFP] + view->matrix[cmiFN], 32);
    std::int32_t records = 0;
    // Bucket rows of this grid count from 1.
    for (int r = 1; r <= 4; ++r) records += view->decile.at(r, dcItemsPerBucket).toInt32();
    EXPECT_EQ(records, 32);
    // Failed records are stored as well, with their error flag, so the table holds 40 rows and not
    // 32. The stored count can then be matched against the number of records.
    EXPECT_EQ(scalar(run.path(), "SELECT COUNT(*) FROM ModelDecileValues"), 40);
}

TEST(Calculation, AnUnexpectedFailureIsShownAndRolledBack)
{
    AnalysisRun run(logisticRun(rows(20)), modelD0());
    auto view = std::make_shared<RecordingView>();
    view->buckets = "2";
    // The exception comes from inside a view callback, in the middle of the calculation, so it
    // tests the handling of errors that no step expects.
    view->onErrorsCount = [] { throw qlm::Error(7, "View", "the grid ran out of rows"); };
    calculate(run, view);
    ASSERT_EQ(view->errors.size(), 1u);
    // Just the description is shown, behind a fixed prefix; the number 7 and the source "View" do
    // not appear.
    EXPECT_EQ(view->errors[0], "The calculation failed: the grid ran out of rows");
    EXPECT_EQ(scalar(run.path(), "SELECT COUNT(*) FROM ModelDecileValues"), 0);
    EXPECT_EQ(view->calls.back(), "SetIdleMode");
}

TEST(Calculation, ARunFileThatDoesNotOpenIsReported)
{
    AnalysisRun run(logisticRun(rows(10)), modelD0());
    // The fixture's file stays where it is; the run merely points into a directory that does not
    // exist.
    run.run().setPath(run.dir() + "/missing/run.evx");
    auto model = std::make_shared<CalculateModel>();
    std::string description;
    // The model is called directly, without the presenter, so the error number can be checked
    // before it is turned into a message.
    EXPECT_EQ(qlmtest::errorNumber([&] { model->Init(run.shared(), 1); }, &description), 53);
    EXPECT_NE(description.find("could not be opened"), std::string::npos);
}

TEST(Calculation, TheEngineReadsWhileTheAnalysisWrites)
{
    // Two calculations of two data sets back to back on one file, each
    // transaction holding its writes while the engine reads the file.
    qlm::RunFixture f = logisticRun(rows(300));
    f.testingSet(rows(200)).set("data#UseTestSet", 1);
    AnalysisRun run(f, modelD0());
    // Training first, then testing; the second calculation runs on a file that already holds the
    // first one's rows.
    for (const int dataSet : {1, 2}) {
        auto view = std::make_shared<RecordingView>();
        view->buckets = "10";
        view->dataSet = dataSet;
        calculate(run, view);
        EXPECT_TRUE(view->errors.empty()) << view->errors.front();
    }
    // The counts 200 and 300 differ, so rows stored under the wrong data set would show.
    EXPECT_EQ(scalar(run.path(), "SELECT COUNT(*) FROM ModelDecileValues WHERE DataSet = 2"), 200);
    EXPECT_EQ(scalar(run.path(), "SELECT COUNT(*) FROM ModelDecileValues WHERE DataSet = 1"), 300);
}

namespace {

// Implements the views of both triads, so one recorder serves the decile-load tests and the
// model-changed tests.
class LoadView : public qlm::Object, public IListener, public DecileLoadViewInter, public ModelChangedViewInter {
public:
    std::vector<std::string> calls, texts;
    std::vector<std::int32_t> ids;
    // -1 marks a value that was not set, and differs from the counts and model numbers the tests
    // expect.
    std::int32_t selected = -1, buckets = -1, modelBuckets = -1;
    // Weak pointers keep the view from owning its listener, so view and presenter cannot hold each
    // other alive. A test has to keep its presenter while it uses the events.
    std::weak_ptr<DecileLoadViewEvents> load;
    std::weak_ptr<ModelChangedViewEvents> changed;
    void SetListener(const qlm::ObjectPtr& l) override
    {
        // The listener arrives as a general object. The casts find which events it offers, and the
        // pointer for the other triad stays empty.
        if (auto e = std::dynamic_pointer_cast<DecileLoadViewEvents>(l)) load = e;
        if (auto e = std::dynamic_pointer_cast<ModelChangedViewEvents>(l)) changed = e;
    }
    void SelectDataSet(std::int32_t d) override { calls.push_back("SelectDataSet " + std::to_string(d)); }
    void SetBuckets(std::int32_t n) override { buckets = n; }
    void SetDecileTable(const VariantGrid& v) override
    {
        calls.push_back("SetDecileTable " + std::to_string(v.RowCount()) + "x" + std::to_string(v.ColumnCount()));
    }
    void SetModels(const std::vector<std::string>& t, const std::vector<std::int32_t>& i, std::int32_t s) override
    {
        texts = t, ids = i, selected = s;
    }
    void SetModelBuckets(std::int32_t n) override { modelBuckets = n; }
};

}  // namespace

TEST(Triads, DecileLoadListsTheModels)
{
    AnalysisRun run(logisticRun(rows(20)), modelD0());
    // The fixture brings the first model, so this one becomes number 2.
    auto second = run.run().RunModels()->CreateModel(&run.run());
    second->SetModel(modelD0());
    // An R squared of -1 is shown as "--", as the text of Model 2 below expects.
    second->setTrainingRSquare(-1);
    auto view = std::make_shared<LoadView>();
    auto presenter = std::make_shared<DecileLoadPresenter>();
    presenter->Init(view);
    // lock() gives null if the presenter did not register itself or is gone, so it is asserted
    // before use.
    const auto events = view->load.lock();
    ASSERT_TRUE(events);
    events->Load(run.shared());
    // The data set is chosen before the table is set, and no other recorded call is allowed.
    EXPECT_EQ(view->calls, (std::vector<std::string>{"SelectDataSet 1", "SetDecileTable 15x7"}));
    EXPECT_EQ(view->buckets, 10);
    ASSERT_EQ(view->texts.size(), 2u);
    EXPECT_NE(view->texts[0].find("Model 1, RS 0"), std::string::npos);
    EXPECT_NE(view->texts[0].find("125"), std::string::npos);
    EXPECT_EQ(view->texts[1], "Model 2, RS --");
    EXPECT_EQ(view->ids, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(view->selected, 2);

    // A model whose number is not its place (a run file's stored numbers)
    // is named by its number, as the history and the invalidated model's
    // text name it.
    run.run().RunModels()->Item(qlm::Variant(1))->setId(3);
    run.run().RunModels()->Item(qlm::Variant(2))->setId(7);
    // The current model is known by its number too.
    run.run().RunModels()->setCurrentModelIndex(7);
    // A new view and presenter, so nothing recorded in the first load can satisfy the checks.
    auto again = std::make_shared<LoadView>();
    auto reload = std::make_shared<DecileLoadPresenter>();
    reload->Init(again);
    const auto reloadEvents = again->load.lock();
    ASSERT_TRUE(reloadEvents);
    reloadEvents->Load(run.shared());
    ASSERT_EQ(again->texts.size(), 2u);
    // rfind with position 0 looks at the start alone, so this tests for a prefix.
    EXPECT_EQ(again->texts[0].rfind("Model 3, RS 0", 0), 0u) << again->texts[0];
    EXPECT_EQ(again->texts[1], "Model 7, RS --");
    EXPECT_EQ(again->ids, (std::vector<std::int32_t>{3, 7}));
}

TEST(Triads, ModelChangedAnswersTheStoredBucketCount)
{
    AnalysisRun run(logisticRun(rows(40)), modelD0());
    // Builds a new triad per question and returns the bucket count the view was given, or -1 if
    // none came. The presenter is a local variable, as the view's weak pointer needs it alive
    // during the call.
    auto pick = [&](std::int32_t model, std::int32_t dataSet) {
        auto view = std::make_shared<LoadView>();
        auto presenter = std::make_shared<ModelChangedPresenter>();
        presenter->Init(view, run.path());
        if (const auto events = view->changed.lock()) events->ModelChanged(model, dataSet);
        return view->modelBuckets;
    };
    EXPECT_EQ(pick(1, 1), 10);  // no analysis table yet
    auto view = std::make_shared<RecordingView>();
    view->buckets = "7";
    calculate(run, view);
    // The count of the analysis just stored replaces the default of 10, for this model and data
    // set alone; the two lines below still get 10.
    EXPECT_EQ(pick(1, 1), 7);
    EXPECT_EQ(pick(1, 2), 10);
    EXPECT_EQ(pick(2, 1), 10);
}

TEST(Calculation, ARecordCountOtherThanTheParameterIsAnError)
{
    // The run says 25 records; the data set holds 20.
    qlm::RunFixture f = logisticRun(rows(20));
    // Changes the parameter and not the data, so the evaluation ends with 20 records where 25 were
    // announced.
    f.set("data#train_Samples", 25);
    AnalysisRun run(f, modelD0());
    auto view = std::make_shared<RecordingView>();
    view->buckets = "2";
    calculate(run, view);
    ASSERT_EQ(view->errors.size(), 1u);
    EXPECT_EQ(view->errors[0].rfind("The processing cannot continue", 0), 0u) << view->errors[0];
    EXPECT_EQ(view->count("SetDecileResults"), 0);
    // The 20 values that did arrive must be rolled back too, or a later calculation could find a
    // partial set.
    EXPECT_EQ(scalar(run.path(), "SELECT COUNT(*) FROM ModelDecileValues"), 0);

    // Outside an evaluation a record report is refused.
    auto model = std::make_shared<CalculateModel>();
    model->Init(run.shared(), 1);
    double value = 1;
    // Notify takes value and cancel by reference, so both must be variables.
    std::int32_t cancel = CTRUE;
    // Init alone does not start an evaluation, so a report at this point is refused with error 5.
    EXPECT_EQ(qlmtest::errorNumber([&] { model->Notify(0, value, 0, cancel); }), 5);
    model->Dispose();
}

TEST(Calculation, ModelsAndDataSetsKeepTheirOwnRows)
{
    qlm::RunFixture f = logisticRun(rows(30));
    f.testingSet(rows(20)).set("data#UseTestSet", 1);
    AnalysisRun run(f, modelD0());
    // The default rows have no d1 = 0, so the quotient model has no failed records and the row
    // counts below are full.
    run.run().RunModels()->CreateModel(&run.run())->SetModel(modelD0OverD1());
    // Runs one calculation for a model and data set and returns its view, so a caller can look at
    // the messages.
    auto analyse = [&](std::int32_t model, std::int32_t dataSet) {
        auto view = std::make_shared<RecordingView>();
        view->buckets = "3";
        view->modelId = model;
        view->dataSet = dataSet;
        calculate(run, view);
        EXPECT_TRUE(view->errors.empty()) << model << " " << dataSet;
        return view;
    };
    // Four analyses in one file, whose rows differ just in ModelId and DataSet.
    for (const std::int32_t model : {1, 2})
        for (const std::int32_t dataSet : {1, 2}) analyse(model, dataSet);
    auto rowsOf = [&](const std::string& table, int model, int dataSet) {
        return scalar(run.path(), "SELECT COUNT(*) FROM " + table + " WHERE ModelId = " + std::to_string(model) +
                                      " AND DataSet = " + std::to_string(dataSet));
    };
    for (const int model : {1, 2}) {
        EXPECT_EQ(rowsOf("ModelDecileValues", model, 1), 30);
        EXPECT_EQ(rowsOf("ModelDecileValues", model, 2), 20);
        EXPECT_EQ(rowsOf("ModelDecileTable", model, 2), 3);
    }
    // One stored value fewer than records: that model and data set is
    // evaluated again, the others keep their rows.
    {
        auto conn = Vellumdb::createConnection();
        ASSERT_TRUE(conn->Open(run.path()));
        // Leaves 29 values for 30 records, which must be noticed as incomplete.
        conn->Execute("DELETE FROM ModelDecileValues WHERE ModelId = 2 AND DataSet = 1 AND RecordId = 4");
        // The -1 is a marker: a recalculation of model 1 would replace it, so its survival shows
        // that these rows were not touched.
        conn->Execute("UPDATE ModelDecileTable SET RecordCount = -1 WHERE ModelId = 1");
        // Closed before the next analysis, which opens the file and writes to it.
        conn->Close();
    }
    const auto view = analyse(2, 1);
    // The model message shows a new evaluation; with a full set of stored values the first message
    // would be about quantiles.
    EXPECT_EQ(view->messages.front(), "Processing Model, record {0} of 30");
    EXPECT_EQ(rowsOf("ModelDecileValues", 2, 1), 30);
    // Three buckets for each of two data sets make 6 marked rows.
    EXPECT_EQ(scalar(run.path(), "SELECT COUNT(*) FROM ModelDecileTable WHERE ModelId = 1 AND RecordCount = -1"), 6);
    EXPECT_EQ(rowsOf("ModelROCValues", 2, 2), 20);
}

TEST(FuzzSeeds, AnalysisRunFiles)
{
    // A run before and after its analysis, with a failing record and a
    // testing set.
    qlm::RunFixture f = logisticRun(rows(24, 5));
    // Five of the 24 training records fail (0, 5, 10, 15 and 20), and so do three of the 12
    // testing records.
    f.testingSet(rows(12)).set("data#UseTestSet", 1);
    AnalysisRun run(f, modelD0OverD1());
    qlmtest::FuzzSeeds seeds("analysis_fuzz");
    // Taken before calculate, which changes this same file; the second seed is its state
    // afterwards.
    seeds.write("plain.evx", qlmtest::readFile(run.path()));
    auto view = std::make_shared<RecordingView>();
    view->buckets = "3";
    calculate(run, view);
    ASSERT_TRUE(view->errors.empty());
    seeds.write("analysed.evx", qlmtest::readFile(run.path()));
    EXPECT_EQ(seeds.count(), 2);
}

// A calculation ranks the records once, reads its buckets once, counts the
// matrices in one pass and keeps the ROC area; on a connection of its own,
// without any of that, every procedure must answer what the window was
// shown: the same rows in the same order, the same bits. Heavy ties, failed
// records and a second model's rows before the first's.
TEST(Calculation, TheSharedPassesAnswerAsTheStatementsOfEachProcedure)
{
    qlm::RunFixture::Rows data;
    // i % 9 also fixes i % 3, so the quotients take just nine values over 138 records. That makes
    // the ties heavy, and an order that is not settled by Id would show.
    for (int i = 0; i < 150; ++i)
        data.push_back({0.5 * (i % 9), i % 13 == 0 ? 0.0 : 1.0 + i % 3, (i * 7) % 10 < (i % 9) ? 2.0 : 1.0});
    AnalysisRun run(logisticRun(data), modelD0OverD1());
    run.run().RunModels()->CreateModel(&run.run())->SetModel(modelD0());
    std::shared_ptr<RecordingView> view;
    // Model 2 goes first so that model 1's rows do not start at the head of the tables. The view
    // kept after the loop is model 1's, which all checks below use.
    for (const std::int32_t model : {2, 1}) {
        view = std::make_shared<RecordingView>();
        view->buckets = "7";
        view->modelId = model;
        calculate(run, view);
        ASSERT_TRUE(view->errors.empty()) << view->errors.front();
    }
    const std::int32_t n = view->roc.RowCount();
    // Records 0, 13, 26 and so on up to 143 fail: 12 of 150.
    ASSERT_EQ(n, 138);  // 12 records divide by zero
    auto conn = Vellumdb::createConnection();
    ASSERT_TRUE(conn->Open(run.path()));
    auto& c = *conn;
    // Compares the bits, which is stricter than ==: 0.0 and -0.0 differ, and a sum added up in
    // another order may differ in its last bit.
    auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };

    // The area as a window over the points in Id order sums it.
    const std::string window =
        "SELECT SUM((FPR - COALESCE(PreviousFPR, 0)) * (TPR + COALESCE(PreviousTPR, 0)) / 2.0) FROM (SELECT FPR, TPR, "
        "LAG(FPR) OVER (ORDER BY Id) AS PreviousFPR, LAG(TPR) OVER (ORDER BY Id) AS PreviousTPR FROM "
        "ModelROCValuesWithStats WHERE ModelId = 1 AND Dataset = 1)";
    const double lagged = Helper::ScalarDouble(c, window);
    EXPECT_TRUE(same(ROCHelpers::GetAUC(c, 1, 1), lagged));
    EXPECT_TRUE(same(view->auc, lagged));

    DoubleGrid cache;
    ROCHelpers::LoadCachedValues(c, 1, 1, n, cache);
    // Cutoff points run from the lowest model value up, with ties in Id order.
    auto cutoff = c.ExecuteReader("SELECT v.ModelValue, TPR, TNR, FPR, FNR FROM ModelROCValuesWithStats r INNER JOIN "
                                  "ModelDecileValues v ON r.ModelDecileValuesId = v.Id WHERE r.ModelId = 1 AND "
                                  "r.DataSet = 1 ORDER BY v.ModelValue, v.Id");
    // Model values run downwards here but ties still go up by Id, so this is not simply the cutoff
    // order reversed.
    auto fitted = c.ExecuteReader("SELECT RecordId, ModelValue, Probability FROM ModelDecileValues WHERE ModelId = 1 "
                                  "AND DataSet = 1 AND CalculationError = 0 ORDER BY ModelValue DESC, Id");
    for (std::int32_t k = 0; k < n; ++k) {
        SCOPED_TRACE(k);
        // The stored record numbers count from 0 and the ones shown from 1.
        EXPECT_EQ(cache.at(k, cvRecordId) + 1, view->roc.at(k, rcId));
        EXPECT_TRUE(same(cache.at(k, cvModelValue), view->roc.at(k, rcModel)));
        ASSERT_TRUE(cutoff->Read());
        for (int col = 0; col < 5; ++col) EXPECT_TRUE(same(cutoff->GetDoubleAt(col), view->cutoff.at(k, col)));
        ASSERT_TRUE(fitted->Read());
        EXPECT_EQ(fitted->GetDoubleAt(0) + 1, view->probabilities.at(k, lfId));
        EXPECT_TRUE(same(fitted->GetDoubleAt(1), view->probabilities.at(k, lfModel)));
        EXPECT_TRUE(same(fitted->GetDoubleAt(2), view->probabilities.at(k, lfProbability1)));
        EXPECT_TRUE(same(view->zeroOnes.at(k, 1), view->probabilities.at(k, lfModel)));
        // The third column is 1 where the first one reaches the fitted probability, equality
        // included: 0.6 against 0.6 gives 1, 0.59 gives 0.
        EXPECT_EQ(view->zeroOnes.at(k, 2), view->zeroOnes.at(k, 0) >= view->probabilities.at(k, lfProbability1) ? 1 : 0);
    }
    // The loop consumed n rows, so one more would mean that the statement returns more points than
    // the view was shown.
    EXPECT_FALSE(cutoff->Read());
    cutoff->Close();
    fitted->Close();

    const auto buckets = DecileHelper::QuantileRows(c, 1, 1);
    ASSERT_EQ(buckets.size(), 7u);
    for (std::int32_t r = 1; r <= 7; ++r) {
        // The vector counts from 0 and the grid from 1, so bucket r is at r - 1.
        const auto& q = buckets[static_cast<std::size_t>(r - 1)];
        EXPECT_EQ(q.items, view->decile.at(r, dcItemsPerBucket).toInt32());
        EXPECT_EQ(q.positives, view->decile.at(r, dcPositiveCases).toInt32());
        EXPECT_TRUE(same(q.high, view->decile.at(r, dcScoreHigh).toDouble()));
        EXPECT_TRUE(same(q.low, view->decile.at(r, dcScoreLow).toDouble()));
        EXPECT_EQ(q.items, view->gains.at(r, gcCountPerBucket).toInt32());
    }
    // Each record holds its bucket's log odds (none where the bucket has none).
    auto records = c.ExecuteReader("SELECT BucketNumber, LogOdds FROM ModelDecileValues WHERE ModelId = 1 AND DataSet "
                                   "= 1 AND CalculationError = 0");
    std::int32_t numbered = 0;
    while (records->Read()) {
        ++numbered;
        const std::int32_t bucket = static_cast<std::int32_t>(records->GetInt64At(0));
        // Checked with ASSERT because the number is used as a grid row next.
        ASSERT_TRUE(bucket >= 1 && bucket <= 7);
        const auto& logOdds = view->decile.at(bucket, dcLogOdds);
        // A bucket without log odds shows text in the grid, and its records hold NULL in the file.
        if (logOdds.isText())
            EXPECT_TRUE(records->FieldAt(1).isNull());
        else
            EXPECT_TRUE(same(records->GetDoubleAt(1), logOdds.toDouble()));
    }
    records->Close();
    // Together with the range check in the loop this proves that all 138 analysed records have a
    // bucket.
    EXPECT_EQ(numbered, n);

    double slope = 0, intercept = 0;
    // The inverted flag is the one the view was given, so the line is fitted the same way round.
    // The second fit reuses slope and intercept, so these must be compared before it.
    WeightedLinearRegressionHelper::CalculateFromQuantiles(c, 1, 1, n, view->decileInverted, slope, intercept);
    EXPECT_TRUE(same(slope, view->decileSlope));
    EXPECT_TRUE(same(intercept, view->decileIntercept));
    WeightedLinearRegressionHelper::CalculateFromValues(c, 1, 1, n, view->logOddsInverted, slope, intercept);
    EXPECT_TRUE(same(slope, view->logOddsSlope));
    EXPECT_TRUE(same(intercept, view->logOddsIntercept));

    // The threshold comes from the view, so the matrices below are cut at the very value the
    // calculation chose.
    const double threshold = view->rocStats[rsModelValue].toDouble();
    std::vector<std::int32_t> matrix, rocMatrix;
    LongGrid perBucket, rocPerBucket;
    VariantList stats, rocStats;
    // ASSERT stops here on any result but crOK, before the output vectors and grids are read.
    ASSERT_EQ(ConfMatrixHelper::GetConfMatrix(c, 1, 1, matrix), crOK);
    ASSERT_EQ(ConfMatrixHelper::GetROCConfMatrix(c, 1, 1, threshold, rocMatrix), crOK);
    ASSERT_EQ(ConfMatrixHelper::GetConfMatrixPerBucket(c, 1, 1, 7, perBucket), crOK);
    ASSERT_EQ(ConfMatrixHelper::GetROCConfMatrixPerBucket(c, 1, 1, threshold, 7, rocPerBucket), crOK);
    ConfMatrixHelper::GetConfMatrixStats(c, 1, 1, stats);
    ConfMatrixHelper::GetROCConfMatrixStats(c, 1, 1, threshold, view->rocStats[rsOptimalCutoffPoint].toDouble(),
                                            rocStats);
    EXPECT_EQ(matrix, view->matrix);
    EXPECT_EQ(rocMatrix, view->rocMatrix);
    // The per-bucket matrices count their rows from 0, unlike the decile grid.
    for (std::int32_t b = 0; b < 7; ++b)
        for (int col = 0; col < 4; ++col) {
            EXPECT_EQ(perBucket.at(b, col), view->perBucket.at(b, col));
            EXPECT_EQ(rocPerBucket.at(b, col), view->rocPerBucket.at(b, col));
        }
    EXPECT_EQ(stats, view->confStats);
    EXPECT_EQ(rocStats, view->confRocStats);

    // Points whose Ids have gaps pair each with the one before it all the same.
    c.Execute("DELETE FROM ModelROCValues WHERE ModelId = 1 AND Id % 5 = 2");
    // The procedure has to pair a point with the row before it, not with Id - 1. LAG works by row
    // order, so the window gives the right sum with gaps too.
    EXPECT_TRUE(same(ROCHelpers::GetAUC(c, 1, 1), Helper::ScalarDouble(c, window)));
    // Confirms that the gaps exist. Model 2's 150 points come first, so model 1 has Ids 151 to
    // 288; those removed are 152, 157 and so on up to 287, which makes 28, and both ends remain.
    EXPECT_EQ(Helper::ScalarInt(c, "SELECT MAX(Id) - MIN(Id) + 1 - COUNT(*) FROM ModelROCValues WHERE ModelId = 1"), 28);
    conn->Close();
}
