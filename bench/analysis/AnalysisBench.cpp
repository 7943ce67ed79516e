// The whole analysis of one model on 100,000 records in 100 buckets, step by
// step as the calculation presenter runs it, on a run whose own connection
// stays open on the file (as in the workbench); then the same results in
// memory (the yardstick). Prints the time of each step, its share of the
// whole and the goal: the whole calculation in at most 1 s on one core (run
// it under taskset -c N).
#include "QLMAnalysis/Helpers.h"
#include "QLMAnalysis/Presenters.h"

#include "../BestTime.h"
#include "AnalysisData.h"
#include "Yardstick.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sched.h>
#include <vector>

using namespace QLMAnalysis;

namespace {

constexpr int kRecords = 100000;
constexpr int kBuckets = 100;
constexpr double kGoalSeconds = 1.0;

// Takes the model's events without showing anything, so the steps are timed without the cost of a
// view. It keeps just the figures that main prints beside the yardstick's; they stay at 0, or
// empty for the matrix, when their event does not arrive.
class QuietEvents : public qlm::Object, public CalculateModelEvents {
public:
    void CurrentModelChanged(const qlm::ObjectPtr&) override {}
    void BeforeModelCalculation(std::int32_t) override {}
    void NotifyProgress(std::int32_t, bool&) override {}
    void AfterModelCalculation() override {}
    void CalculationCancelled() override {}
    void BeforeDecileCalculation(std::int32_t) override {}
    void AfterDecileCalculation(std::int32_t, const VariantGrid&) override {}
    void DecileCalculationFailed() override {}
    void BeforeROCCalculation(std::int32_t) override {}
    void AfterROCCalculation(std::int32_t, const DoubleGrid&, double a, std::int32_t) override { auc = a; }
    void BeforeCutoffCalculation(std::int32_t) override {}
    void AfterCutoffCalculation(std::int32_t, const DoubleGrid&) override {}
    void CalculationFinished() override {}
    void DecileWeightedLinearRegressionChanged(double, double, double, bool) override {}
    void LogOddsWeightedLinearRegressionChanged(double s, double i, double, bool) override { slope = s, intercept = i; }
    void AfterProbabilityCalculation(const DoubleGrid&) override {}
    void AfterZeroOnesCalculation(const DoubleGrid&) override {}
    void BeforeGainsCalculation(std::int32_t) override {}
    void NotifyProgressGains(std::int32_t, bool&) override {}
    void AfterGainsCalculation(const VariantGrid&, double& a, double&) override { gains = a; }
    void AfterLiftCalculation(const VariantGrid&, const std::vector<double>&) override {}
    void BeforeLiftCalculation(std::int32_t) override {}
    void AfterSlopeCalculation(const VariantGrid&) override {}
    // Keeps the third argument alone, the matrix at the threshold; main prints its four entries as
    // TP, TN, FP and FN.
    void AfterConfusionMatrixCalculation(const std::vector<std::int32_t>&, const LongGrid&,
                                         const std::vector<std::int32_t>& m, const LongGrid&) override
    {
        rocMatrix = m;
    }
    void AfterDecileStats(const VariantList&) override {}
    void AfterROCStats(const VariantList&) override {}
    void AfterConfusionMatrixStats(const VariantList&, const VariantList&) override {}
    double auc = 0, slope = 0, intercept = 0, gains = 0;
    std::vector<std::int32_t> rocMatrix;
};

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

// Exits with 1 when the run cannot be made, when a step fails or when the AUC is more than 1e-9
// away from the yardstick's. A missed time goal is printed but does not change the exit code.
int main()
{
    // The process id keeps two benchmarks running at once out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("analysis_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "run.evx").string();

    const auto rows = analysisbench::generatedRecords(kRecords);
    std::vector<double> values;
    std::vector<int> targets;
    for (const auto& row : rows) {
        // The yardstick gets the model's values worked out here: the codes 1, -1, -2 given to
        // analysisRun stand for d0 - d1, so a record {50.5, 20.5, 1} gives the value 30 and the
        // target 1.
        values.push_back(row[0] - row[1]);
        targets.push_back(static_cast<int>(row[2]));
    }
    std::shared_ptr<TAL4objs::Run> run;
    try {
        run = analysisbench::analysisRun(path, rows, {}, {1, -1, -2, -1, -1, -1, -1});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    auto events = std::make_shared<QuietEvents>();
    auto model = std::make_shared<CalculateModel>();
    model->Init(run, 1);
    model->SetListener(events);
    model->SetCurrentModel(1);

    std::printf("analysis of %d records in %d buckets\n", kRecords, kBuckets);
    bool failed = false;
    double total = 0, totalProcessor = 0;
    struct Step {
        const char* name;
        double seconds;
        double processor;
        bool ok;
    };
    std::vector<Step> steps;
    // Times one call by the steady clock and by the processor time of all threads; a processor
    // time well above the elapsed one means that several cores worked. A failing step is noted
    // with the model's last error, but the steps after it still run and still add to the total.
    auto step = [&](const char* name, const std::function<CalculationResultEnum()>& call) {
        const double startProcessor = benchtime::processorSeconds();
        const auto start = std::chrono::steady_clock::now();
        const auto result = call();
        const double s = seconds(std::chrono::steady_clock::now() - start);
        const double p = benchtime::processorSeconds() - startProcessor;
        total += s;
        totalProcessor += p;
        steps.push_back({name, s, p, result == crOK});
        if (result != crOK) {
            failed = true;
            std::printf("  %s FAILED: %s\n", name, model->GetLastError().c_str());
        }
    };
    // Beginning the transaction is not timed; the commit that ends it is, so the total includes
    // writing the results to the file.
    model->BeginTransaction();
    step("model values (engine)", [&] { return model->CalculateModelValues(1, 1); });
    // Read after the model values step and handed to the steps from ROC to lift as their number of
    // records.
    const std::int32_t n = model->GetRowCount();
    step("quantiles", [&] { return model->CalculateDecile(1, 1, kBuckets); });
    step("ROC", [&] { return model->CalculateROC(1, 1, n); });
    step("cutoff points", [&] { return model->CalculateCutoffPoints(1, 1, n); });
    step("log odds", [&] { return model->CalculateLogOdds(1, 1, n, kBuckets); });
    step("gains", [&] { return model->CalculateGainsChart(1, 1, kBuckets, n); });
    step("lift", [&] { return model->CalculateLift(1, 1, kBuckets, n); });
    step("confusion matrices", [&] {
        // The threshold and the Youden value are read when this step runs, so they are the ones
        // the steps before it left in the model.
        return model->CalculateConfusionMatrix(1, 1, kBuckets, model->GetOptimalThreshold(), model->GetYouden());
    });
    step("commit", [&] {
        model->Commit();
        return crOK;
    });
    model->Dispose();
    std::printf("  %-22s %10s %7s %14s\n", "step", "elapsed", "share", "processor");
    // A step of 0.2 s in a total of 0.8 s shows as 25.0 %.
    for (const auto& st : steps)
        std::printf("  %-22s %8.3f s %5.1f %% %8.3f s%s\n", st.name, st.seconds, 100 * st.seconds / total, st.processor,
                    st.ok ? "" : "  FAILED");
    cpu_set_t allowed;
    // Counts the cores this process may use, 0 if the system does not tell; the goal holds for one
    // core, so the printed number shows whether the run was bound to one.
    const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
    std::printf("  %-22s %8.3f s (processor %.3f s; goal: at most %.0f s for %d records in %d buckets on one core: %s; "
                "%d core%s allowed)\n",
                "whole calculation", total, totalProcessor, kGoalSeconds, kRecords, kBuckets,
                total <= kGoalSeconds ? "met" : "NOT met", cores, cores == 1 ? "" : "s");

    // The values and targets were filled before, so this time covers the yardstick's calculation
    // alone, just as the analysis total leaves out loading the run.
    const auto start = std::chrono::steady_clock::now();
    const auto y = analysisbench::yardstick(values, targets, kBuckets);
    const double yard = seconds(std::chrono::steady_clock::now() - start);
    std::printf("yardstick in memory (-O3 -march=native): %.4f s; analysis / yardstick: %.0f x\n", yard, total / yard);
    std::printf("AUC %.12f (yardstick %.12f), gains area %.12f (%.12f), log-odds line %.9g %.9g (%.9g %.9g)\n",
                events->auc, y.auc, events->gains, y.gainsArea, events->slope, events->intercept, y.slope, y.intercept);
    // Without four entries no matrix has been delivered, and indexing it would read past its end.
    if (events->rocMatrix.size() == 4)
        std::printf("threshold matrix TP %d TN %d FP %d FN %d (yardstick %lld %lld %lld %lld)\n", events->rocMatrix[0],
                    events->rocMatrix[1], events->rocMatrix[2], events->rocMatrix[3], static_cast<long long>(y.tp),
                    static_cast<long long>(y.tn), static_cast<long long>(y.fp), static_cast<long long>(y.fn));
    std::filesystem::remove_all(folder);
    return failed || std::abs(events->auc - y.auc) > 1e-9 ? 1 : 0;
}
