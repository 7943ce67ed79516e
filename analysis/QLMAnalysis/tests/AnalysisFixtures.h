/*
 * Drives the analysis without a full run and keeps what it reports. StoredValues makes a database
 * in a temporary folder, creates the tables and inserts records numbered from 0; a calculation
 * then runs on conn() with a RecordingEvents, and the test reads the recorded results or asks the
 * tables through scalar(). Apart from the progress reports, the callbacks note their names in the
 * order they come, and those with results keep the last ones. A second calculation on the same
 * recorder therefore overwrites results but lengthens the list of calls.
 */
#pragma once
// Shared pieces of the analysis tests: a listener that records every event
// of a calculation (and can ask to stop at a chosen progress report), and a
// run file holding only the analysis tables, filled with given (target,
// model value) pairs.

#include "QLMAnalysis/Contracts.h"
#include "QLMAnalysis/Helpers.h"

#include "Vellumdb/Vellumdb.h"
#include "qlmtest/TestSupport.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace analysis_test {

using namespace QLMAnalysis;

class RecordingEvents : public qlm::Object, public CalculateModelEvents {
public:
    std::vector<std::string> calls;
    std::vector<std::int32_t> progress;
    // Answer cancel at this progress report (counting from 1), or never.
    std::optional<int> cancelAtReport;
    // Counts the reports of both progress callbacks, as the one for gains passes its call on.
    int reports = 0;

    VariantGrid decile;
    DoubleGrid roc;
    // An area lies between 0 and 1, so -1 shows that no ROC result has come in.
    double auc = -1;
    std::int32_t thresholdId = -1;
    DoubleGrid cutoff;
    VariantList decileStats, rocStats, confStats, confRocStats;
    double decileSlope = 0, decileIntercept = 0, decileRSquare = 0;
    bool decileInverted = false;
    double logOddsSlope = 0, logOddsIntercept = 0, logOddsRSquare = 0;
    bool logOddsInverted = false;
    DoubleGrid probabilities, zeroOnes;
    VariantGrid slopeTable, gains, lift;
    double gainsArea = 0, rankingQuality = 0;
    std::vector<double> liftStats;
    std::vector<std::int32_t> matrix, rocMatrix;
    LongGrid perBucket, rocPerBucket;

    int count(const std::string& name) const
    {
        int n = 0;
        // The comparison adds 1 or 0; a name that was not reported gives 0, which lets a test
        // check that an event stayed out.
        for (const auto& c : calls) n += c == name;
        return n;
    }

    void CurrentModelChanged(const qlm::ObjectPtr&) override { calls.push_back("CurrentModelChanged"); }
    void BeforeModelCalculation(std::int32_t) override { calls.push_back("BeforeModelCalculation"); }
    // cancel is set to true but never back to false, so the caller's own value stands until the
    // chosen report.
    void NotifyProgress(std::int32_t row, bool& cancel) override
    {
        progress.push_back(row);
        ++reports;
        // With cancelAtReport 2 the first report passes and the second asks to stop. The >= keeps
        // asking should the calculation go on after it.
        if (cancelAtReport && reports >= *cancelAtReport) cancel = true;
    }
    void AfterModelCalculation() override { calls.push_back("AfterModelCalculation"); }
    void CalculationCancelled() override { calls.push_back("CalculationCancelled"); }
    void BeforeDecileCalculation(std::int32_t) override { calls.push_back("BeforeDecileCalculation"); }
    void AfterDecileCalculation(std::int32_t, const VariantGrid& r) override
    {
        calls.push_back("AfterDecileCalculation");
        decile = r;
    }
    void DecileCalculationFailed() override { calls.push_back("DecileCalculationFailed"); }
    void BeforeROCCalculation(std::int32_t) override { calls.push_back("BeforeROCCalculation"); }
    void AfterROCCalculation(std::int32_t, const DoubleGrid& r, double a, std::int32_t id) override
    {
        calls.push_back("AfterROCCalculation");
        roc = r;
        auc = a;
        thresholdId = id;
    }
    void BeforeCutoffCalculation(std::int32_t) override { calls.push_back("BeforeCutoffCalculation"); }
    void AfterCutoffCalculation(std::int32_t, const DoubleGrid& r) override
    {
        calls.push_back("AfterCutoffCalculation");
        cutoff = r;
    }
    void CalculationFinished() override { calls.push_back("CalculationFinished"); }
    void DecileWeightedLinearRegressionChanged(double s, double i, double r, bool inv) override
    {
        calls.push_back("DecileWeightedLinearRegressionChanged");
        decileSlope = s, decileIntercept = i, decileRSquare = r, decileInverted = inv;
    }
    void LogOddsWeightedLinearRegressionChanged(double s, double i, double r, bool inv) override
    {
        calls.push_back("LogOddsWeightedLinearRegressionChanged");
        logOddsSlope = s, logOddsIntercept = i, logOddsRSquare = r, logOddsInverted = inv;
    }
    void AfterProbabilityCalculation(const DoubleGrid& r) override
    {
        calls.push_back("AfterProbabilityCalculation");
        probabilities = r;
    }
    void AfterZeroOnesCalculation(const DoubleGrid& r) override
    {
        calls.push_back("AfterZeroOnesCalculation");
        zeroOnes = r;
    }
    void BeforeGainsCalculation(std::int32_t) override { calls.push_back("BeforeGainsCalculation"); }
    void NotifyProgressGains(std::int32_t row, bool& cancel) override { NotifyProgress(row, cancel); }
    // a and q come by writable reference, but the recorder reads them and changes neither.
    void AfterGainsCalculation(const VariantGrid& r, double& a, double& q) override
    {
        calls.push_back("AfterGainsCalculation");
        gains = r;
        gainsArea = a;
        rankingQuality = q;
    }
    void AfterLiftCalculation(const VariantGrid& r, const std::vector<double>& s) override
    {
        calls.push_back("AfterLiftCalculation");
        lift = r;
        liftStats = s;
    }
    void BeforeLiftCalculation(std::int32_t) override { calls.push_back("BeforeLiftCalculation"); }
    void AfterSlopeCalculation(const VariantGrid& r) override
    {
        calls.push_back("AfterSlopeCalculation");
        slopeTable = r;
    }
    // The first pair is the matrix by probability with its counts per bucket, the second the same
    // by ROC threshold.
    void AfterConfusionMatrixCalculation(const std::vector<std::int32_t>& a, const LongGrid& b,
                                         const std::vector<std::int32_t>& c, const LongGrid& d) override
    {
        calls.push_back("AfterConfusionMatrixCalculation");
        matrix = a, perBucket = b, rocMatrix = c, rocPerBucket = d;
    }
    void AfterDecileStats(const VariantList& s) override
    {
        calls.push_back("AfterDecileStats");
        decileStats = s;
    }
    void AfterROCStats(const VariantList& s) override
    {
        calls.push_back("AfterROCStats");
        rocStats = s;
    }
    void AfterConfusionMatrixStats(const VariantList& s, const VariantList& r) override
    {
        calls.push_back("AfterConfusionMatrixStats");
        confStats = s, confRocStats = r;
    }
};

// (target, model value) of one record.
using Pair = std::pair<double, double>;

// A database with the analysis tables and the rows of one model and data set.
class StoredValues {
public:
    // Rows passed here are stored without failures. A file that cannot be made throws before the
    // tables are created.
    explicit StoredValues(const std::vector<Pair>& rows = {}, std::int32_t model = 1, std::int32_t dataSet = 1)
        : path_(dir_.file("analysis.evx")), conn_(Vellumdb::createConnection())
    {
        if (!conn_->Create(path_)) throw std::runtime_error("cannot open " + path_);
        AnalysisTables::Create(*conn_);
        add(rows, model, dataSet);
    }
    // failed lists positions in rows, counted from 0. RecordId starts at 0 again with every call
    // while Id runs on, so two calls for one model and data set repeat record numbers.
    void add(const std::vector<Pair>& rows, std::int32_t model = 1, std::int32_t dataSet = 1,
             const std::vector<int>& failed = {})
    {
        // One transaction: a commit per row would wait for the disk each time.
        conn_->BeginTransaction();
        auto insert = conn_->Prepare("INSERT INTO ModelDecileValues (RecordId, ModelId, DataSet, TargetValue, "
                                     "ModelValue, CalculationError) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const bool error = std::find(failed.begin(), failed.end(), static_cast<int>(i)) != failed.end();
            // The statement is used again for the next row, so it is reset before new values are
            // bound.
            insert->reset();
            insert->bind(1, static_cast<std::int32_t>(i)).bind(2, model).bind(3, dataSet);
            // A failed record keeps its target but stores 0 as its value, with CalculationError 1.
            insert->bind(4, rows[i].first).bind(5, error ? 0.0 : rows[i].second).bind(6, error ? 1 : 0);
            insert->execute();
        }
        // This lets go of the statement itself, unlike insert->reset() in the loop, and does so
        // before the commit.
        insert.reset();
        conn_->Commit();
    }
    Vellumdb::IConnection& conn() { return *conn_; }
    const std::string& path() const { return path_; }
    double scalar(const std::string& sql) { return Helper::ScalarDouble(*conn_, sql); }

private:
    // Members are destroyed from the last to the first: the connection goes before the folder that
    // holds its file.
    qlmtest::TempDir dir_;
    std::string path_;
    std::shared_ptr<Vellumdb::IConnection> conn_;
};

// Targets and values of records ranked from the highest value down:
// "PNPN" gives values n, n-1, ... with targets 1, 0, 1, 0.
inline std::vector<Pair> ranked(const std::string& classes)
{
    std::vector<Pair> rows;
    const double n = static_cast<double>(classes.size());
    // A letter other than P is a negative. Values fall by 1 from n to 1, so no two records tie:
    // NNPP gives (0, 4), (0, 3), (1, 2), (1, 1).
    for (std::size_t i = 0; i < classes.size(); ++i) rows.emplace_back(classes[i] == 'P' ? 1 : 0, n - i);
    return rows;
}

}  // namespace analysis_test
