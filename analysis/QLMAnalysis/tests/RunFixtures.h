/*
 * Takes a test from rows of numbers to a finished calculation. logisticRun turns the rows into a
 * fixture; AnalysisRun writes it to its own temporary folder, loads it and adds a model from a
 * list of gene codes; calculate then lets a CalculatePresenter work on that run against a
 * RecordingView. The view answers the presenter's questions from fields a test sets beforehand and
 * stores what it is told, to be checked once calculate has returned.
 */
#pragma once
// Run files for the analysis through the engines: a two-input data set with
// a two-class target, loaded into a run with one model, and a view of the
// calculation that records what the window would be told.

#include "QLMAnalysis/Contracts.h"
#include "QLMAnalysis/Presenters.h"

#include "RunFixture/RunFixture.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "Vellumdb/Vellumdb.h"
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace analysis_test {

using namespace QLMAnalysis;

// + - * / at indexes 0 to 3; rows (d0, d1, target). Head 3, one gene.
inline qlm::RunFixture logisticRun(const qlm::RunFixture::Rows& rows, bool constants = false)
{
    qlm::RunFixture f;
    // The flag decides NCuse alone; the number of constants and their bounds are written either
    // way. UseTestSet starts at 0, so a test that adds a testing set also sets it to 1. The model
    // codes below name the functions by index, so their order matters.
    f.withEvolution(0, 30, 3, 1, 3)
        .set("set_ff#WithParsimony", "0")
        .set("set_ncs#NCuse", constants ? "1" : "0")
        .set("set_ncs#NCnumconsts", 3)
        .set("set_ncs#NClbound", -10.0)
        .set("set_ncs#NCubound", 10.0)
        .set("data#UseTestSet", 0)
        .addFunction(qlm::RunFixture::builtIn(0, "+", 2))
        .addFunction(qlm::RunFixture::builtIn(1, "-", 2))
        .addFunction(qlm::RunFixture::builtIn(2, "*", 2))
        .addFunction(qlm::RunFixture::builtIn(3, "/", 2))
        .trainingSet(rows);
    return f;
}

// Chromosomes of head 3 and tail 4: d0 alone, d0 / d1, and (with random
// constants, Dc of 4) constant 1 of the gene plus d0.
inline std::vector<std::int32_t> modelD0() { return {-1, -1, -1, -1, -1, -1, -1}; }
// Code 3 is the division, -1 is d0 and -2 is d1. The root takes the next two codes as its
// arguments, and the four after them stay unused. The tail of 4 fits a head of 3 two-argument
// functions: 3 * (2 - 1) + 1.
inline std::vector<std::int32_t> modelD0OverD1() { return {3, -1, -2, -1, -1, -1, -1}; }
inline std::vector<std::int32_t> modelConstantPlusD0()
{
    // The + at the root takes -40000, the place of a random constant, and d0. The last four codes
    // are the Dc, counted from -50000: its first entry, -50001, picks constant 1, so with
    // constants {5, 2, 7} the model gives 2 + d0.
    return {0, -40000, -1, -1, -1, -1, -1, -50001, -50000, -50000, -50000};
}

// The targets (column d2) of a data-set table of the run file, by row.
inline std::vector<double> targetValues(const std::string& path, const std::string& table = "TrainingSet")
{
    auto conn = Vellumdb::createConnection();
    // EXPECT, because ASSERT works only in functions that return void; a failed open is reported
    // without ending the test here.
    EXPECT_TRUE(conn->Open(path));
    std::vector<double> values;
    auto r = conn->ExecuteReader("SELECT d2 FROM " + table + " ORDER BY row");
    while (r->Read()) values.push_back(r->GetDoubleAt(0));
    r->Close();
    conn->Close();
    return values;
}

// A run file written from the fixture and loaded with one model.
class AnalysisRun {
public:
    // The file must be written before Load, and the codes must match the fixture's functions and
    // head size. With constants left empty, SetRandomConstants is not called.
    AnalysisRun(const qlm::RunFixture& fixture, const std::vector<std::int32_t>& codes,
                const std::vector<double>& constants = {})
        : path_(dir_.file("run.evx"))
    {
        fixture.write(path_);
        run_ = std::make_shared<TAL4objs::Run>();
        // A constructor cannot use ASSERT, so a failed load throws, which fails the test before
        // the run is used.
        if (!run_->Load(path_, true)) throw std::runtime_error("cannot load " + path_);
        auto model = run_->RunModels()->CreateModel(run_.get());
        model->SetModel(codes);
        if (!constants.empty()) model->SetRandomConstants(constants);
        model->setTrainingRSquare(0.125);
    }
    TAL4objs::Run& run() { return *run_; }
    std::shared_ptr<TAL4objs::Run> shared() { return run_; }
    const std::string& path() const { return path_; }
    std::string dir() const { return dir_.path().string(); }

private:
    // Declared before path_, which is built from it. Members are destroyed in reverse order, so
    // this object's hold on the run ends before the folder goes.
    qlmtest::TempDir dir_;
    std::string path_;
    std::shared_ptr<TAL4objs::Run> run_;
};

// Records the calls of the calculation presenter as the window would get
// them; answers Stop from the n-th progress report of a chosen phase on.
class RecordingView : public qlm::Object, public IListener, public CalculateViewInter {
public:
    std::string buckets = "10";
    std::int32_t modelId = 1;
    std::int32_t dataSet = 1;
    std::string stopInPhase;  // a part of the progress message, e.g. "ROC"
    // Counted from 1 within a phase: with "ROC" above and 3 here, two reports pass and the third
    // sets userCancelled.
    int stopAtReport = 1;
    std::function<void()> onErrorsCount;

    // Names in order of arrival. Messages, progress reports, bucket changes and the questions the
    // presenter asks are not listed here.
    std::vector<std::string> calls;
    std::vector<std::string> messages;
    std::vector<std::string> errors;
    std::string bucketError;
    std::vector<int> bucketsSet;
    // The -1 here and in auc and thresholdId tells a value that was not reported from a reported
    // 0.
    std::int32_t errorsCount = -1;
    bool userCancelled = false;
    int reportsInPhase = 0;
    std::string phase;
    VariantGrid decile, gains, lift, slopeTable;
    DoubleGrid roc, cutoff, probabilities, zeroOnes;
    double auc = -1;
    std::int32_t thresholdId = -1;
    VariantList decileStats, rocStats, confStats, confRocStats;
    std::vector<std::int32_t> matrix, rocMatrix;
    LongGrid perBucket, rocPerBucket;
    std::vector<double> liftStats;
    double decileSlope = 0, decileIntercept = 0, logOddsSlope = 0, logOddsIntercept = 0, logOddsRSquare = 0;
    bool decileInverted = false, logOddsInverted = false;
    double gainsArea = 0, rankingQuality = 0;
    std::weak_ptr<CalculateViewEvents> events;

    int count(const std::string& name) const
    {
        int n = 0;
        for (const auto& c : calls) n += c == name;
        return n;
    }
    // A name that was not recorded gives calls.size(). In a check such as indexOf(a) < indexOf(b)
    // a missing a therefore fails, but a missing b passes, so check count(b) as well.
    std::size_t indexOf(const std::string& name) const
    {
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i] == name) return i;
        return calls.size();
    }

    void SetListener(const qlm::ObjectPtr& listener) override
    {
        if (auto e = std::dynamic_pointer_cast<CalculateViewEvents>(listener)) events = e;
    }
    void CurrentModelChanged(const qlm::ObjectPtr&) override { calls.push_back("CurrentModelChanged"); }
    void SetCalculationMode() override { calls.push_back("SetCalculationMode"); }
    void ClearProperties() override { calls.push_back("ClearProperties"); }
    // Each message opens a new phase and restarts the count of reports, even when its text
    // repeats.
    void SetCalculationMessage(const std::string& m) override
    {
        messages.push_back(m);
        phase = m;
        reportsInPhase = 0;
    }
    void SetTotalRows(std::int32_t) override {}
    void NotifyProgress(std::int32_t) override
    {
        ++reportsInPhase;
        // An empty stopInPhase never stops the calculation. Nothing in this class sets
        // userCancelled back, so GetUserCancelled keeps answering true in later phases and in a
        // second calculation with the same view.
        if (!stopInPhase.empty() && phase.find(stopInPhase) != std::string::npos && reportsInPhase >= stopAtReport)
            userCancelled = true;
    }
    void CalculationCancelled() override { calls.push_back("CalculationCancelled"); }
    bool GetUserCancelled() override { return userCancelled; }
    std::int32_t GetModelId() override { return modelId; }
    void SetIdleMode() override { calls.push_back("SetIdleMode"); }
    void SetDecileResults(std::int32_t, const VariantGrid& r) override
    {
        calls.push_back("SetDecileResults");
        decile = r;
    }
    void SetDecileWeightedLinearRegression(double s, double i, double, bool inv) override
    {
        calls.push_back("SetDecileWeightedLinearRegression");
        decileSlope = s, decileIntercept = i, decileInverted = inv;
    }
    void ShowBucketValueError(const std::string& e) override
    {
        calls.push_back("ShowBucketValueError");
        bucketError = e;
    }
    std::string GetBuckets() override { return buckets; }
    void SetBuckets(std::int32_t n) override
    {
        bucketsSet.push_back(n);
        buckets = std::to_string(n);
    }
    std::int32_t GetDataSet() override { return dataSet; }
    void ShowROC(const DoubleGrid& r, double a, std::int32_t id) override
    {
        calls.push_back("ShowROC");
        roc = r, auc = a, thresholdId = id;
    }
    void ShowCutoffPoints(const DoubleGrid& r) override
    {
        calls.push_back("ShowCutoffPoints");
        cutoff = r;
    }
    void SetLogOddsStats(double s, double i, double r, bool inv) override
    {
        calls.push_back("SetLogOddsStats");
        logOddsSlope = s, logOddsIntercept = i, logOddsRSquare = r, logOddsInverted = inv;
    }
    void ShowSlopeInterceptChart(const VariantGrid& v) override
    {
        calls.push_back("ShowSlopeInterceptChart");
        slopeTable = v;
    }
    void SetProbabilities(const DoubleGrid& r) override
    {
        calls.push_back("SetProbabilities");
        probabilities = r;
    }
    void SetZeroOnes(const DoubleGrid& r) override
    {
        calls.push_back("SetZeroOnes");
        zeroOnes = r;
    }
    void SetGainsChart(const VariantGrid& r, double& a, double& q) override
    {
        calls.push_back("SetGainsChart");
        gains = r, gainsArea = a, rankingQuality = q;
    }
    void SetLiftChart(const VariantGrid& r, const std::vector<double>& s) override
    {
        calls.push_back("SetLiftChart");
        lift = r, liftStats = s;
    }
    void SetConfusionMatrix(const std::vector<std::int32_t>& a, const LongGrid& b, const std::vector<std::int32_t>& c,
                            const LongGrid& d) override
    {
        calls.push_back("SetConfusionMatrix");
        matrix = a, perBucket = b, rocMatrix = c, rocPerBucket = d;
    }
    void SetDecileStats(const VariantList& s) override
    {
        calls.push_back("SetDecileStats");
        decileStats = s;
    }
    void SetROCStats(const VariantList& s) override
    {
        calls.push_back("SetROCStats");
        rocStats = s;
    }
    void SetConfMatrixStats(const VariantList& s, const VariantList& r) override
    {
        calls.push_back("SetConfMatrixStats");
        confStats = s, confRocStats = r;
    }
    void InvalidateModelFitness(std::int32_t, std::int32_t) override { calls.push_back("InvalidateModelFitness"); }
    void SetCalculationErrorsCount(std::int32_t n) override
    {
        calls.push_back("SetCalculationErrorsCount");
        errorsCount = n;
        if (onErrorsCount) onErrorsCount();
    }
    void ShowError(const std::string& m) override
    {
        calls.push_back("ShowError");
        errors.push_back(m);
    }
};

// One calculation as the window runs it: a presenter, Init, Start, Dispose.
inline void calculate(AnalysisRun& run, const std::shared_ptr<RecordingView>& view)
{
    auto presenter = std::make_shared<CalculatePresenter>();
    // Init has to hand the presenter's events to the view through SetListener, or there is nothing
    // to start.
    presenter->Init(view, run.shared());
    ASSERT_FALSE(view->events.expired());
    // Started through the events the view received, as the window would do it. The tests read the
    // view right after calculate returns, so the work must be done by then.
    view->events.lock()->StartCalculation();
    presenter->Dispose();
}

}  // namespace analysis_test
