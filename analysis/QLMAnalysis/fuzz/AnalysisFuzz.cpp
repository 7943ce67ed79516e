// A run file from outside through the analysis: the run is loaded, its
// current model analysed on both data sets by the calculation presenter (all
// of its steps, in one transaction each) and the services read and re-code
// the file. Nothing may crash, leak past the presenter or leave a
// transaction open; the file stays a database the run opens again.
#include "QLMAnalysis/Presenters.h"
#include "QLMAnalysis/Services.h"

#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "qlmfuzz/FuzzSupport.h"
#include "qlmfuzz/RunFileMutator.h"

#include <cstdio>
#include <cstdlib>

using namespace QLMAnalysis;

namespace {

// Answers the presenter as a window would, showing nothing.
class QuietView : public qlm::Object, public CalculateViewInter {
public:
    explicit QuietView(std::int32_t model, std::int32_t dataSet) : model_(model), dataSet_(dataSet) {}
    void CurrentModelChanged(const qlm::ObjectPtr&) override {}
    void SetCalculationMode() override {}
    void ClearProperties() override {}
    void SetCalculationMessage(const std::string&) override {}
    void SetTotalRows(std::int32_t) override {}
    void NotifyProgress(std::int32_t) override {}
    void CalculationCancelled() override {}
    // A constant false means no pass can end through a user's cancel here, so the later steps stay
    // within reach.
    bool GetUserCancelled() override { return false; }
    std::int32_t GetModelId() override { return model_; }
    void SetIdleMode() override {}
    void SetDecileResults(std::int32_t, const VariantGrid&) override {}
    void SetDecileWeightedLinearRegression(double, double, double, bool) override {}
    void ShowBucketValueError(const std::string&) override {}
    // The bucket count is kept as text because the interface hands it over as typed. It starts at
    // 3, and a later SetBuckets(10) makes this answer "10".
    std::string GetBuckets() override { return buckets_; }
    void SetBuckets(std::int32_t n) override { buckets_ = std::to_string(n); }
    std::int32_t GetDataSet() override { return dataSet_; }
    void ShowROC(const DoubleGrid&, double, std::int32_t) override {}
    void ShowCutoffPoints(const DoubleGrid&) override {}
    void SetLogOddsStats(double, double, double, bool) override {}
    void ShowSlopeInterceptChart(const VariantGrid&) override {}
    void SetProbabilities(const DoubleGrid&) override {}
    void SetZeroOnes(const DoubleGrid&) override {}
    // The two reference parameters are left as the caller set them.
    void SetGainsChart(const VariantGrid&, double&, double&) override {}
    void SetLiftChart(const VariantGrid&, const std::vector<double>&) override {}
    void SetConfusionMatrix(const std::vector<std::int32_t>&, const LongGrid&, const std::vector<std::int32_t>&,
                            const LongGrid&) override
    {
    }
    void SetDecileStats(const VariantList&) override {}
    void SetROCStats(const VariantList&) override {}
    void SetConfMatrixStats(const VariantList&, const VariantList&) override {}
    void InvalidateModelFitness(std::int32_t, std::int32_t) override {}
    void SetCalculationErrorsCount(std::int32_t) override {}
    void ShowError(const std::string&) override {}

private:
    std::int32_t model_;
    std::int32_t dataSet_;
    std::string buckets_ = "3";
};

// The abort turns a broken rule into a crash that the fuzzer records together with the input.
[[noreturn]] void fault(const char* what)
{
    std::fprintf(stderr, "analysis_fuzz: %s\n", what);
    std::abort();
}

void analyse(const std::shared_ptr<TAL4objs::Run>& run)
{
    const auto models = run->RunModels();
    const auto current = models ? models->CurrentModel() : nullptr;
    // A run without models or without a current model is a valid input with nothing to analyse.
    if (!current) return;
    for (const std::int32_t dataSet : {1, 2}) {
        if (!run->ContainsSet(dataSet)) continue;
        // Each data set gets its own view and presenter, so a bucket count set during the first
        // pass does not carry over to the second.
        auto view = std::make_shared<QuietView>(current->Id(), dataSet);
        auto presenter = std::make_shared<CalculatePresenter>();
        try {
            presenter->Init(view, run);
        } catch (const qlm::Error&) {
            // A refusal in Init gives up this data set only; the loop still tries the other one.
            continue;
        }
        presenter->StartCalculation();
        // The depth has to be read before Dispose, while the presenter still gives access to its
        // model. If the cast fails or there is no connection, there is nothing to test.
        if (auto* model = dynamic_cast<CalculateModel*>(presenter->Model().get());
            model && model->Connection() && model->Connection()->TransactionDepth() != 0)
            fault("a calculation left its transaction open");
        presenter->Dispose();
    }
    // The services run once per input, after both data sets, whether or not a calculation took
    // place.
    Services services;
    (void)services.ReadyForScoring(*run);
    services.InitLRScoring(*run);
    (void)services.OptimalModelThreshold(*run);
    double low = 0, high = 0;
    (void)services.GetLimits(low, high, run->Path(), 1);
    (void)services.ChangeClasses(1, 2, run->Path(), 1, true);
    services.RemoveAnalysis(run->Path());
}

}  // namespace

// libFuzzer calls this in place of its own mutations. The result is written into data itself, and
// the returned size may not exceed maxSize.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed)
{
    return qlmfuzz::mutateRunFile(data, size, maxSize, seed);
}

// libFuzzer calls this once, before the first input, so the process is set up before a run file is
// opened.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlmfuzz::isolateProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qlmfuzz::Input input(data, size);
    const auto folder = qlmfuzz::subDir("analysis");
    // Emptying the folder first keeps files of an earlier input from influencing this one, so a
    // finding can be reproduced from its input alone.
    qlmfuzz::clearDir(folder);
    const std::string path = (folder / "run.evx").string();
    qlmfuzz::writeFile(path, input.rest());
    auto run = std::make_shared<TAL4objs::Run>();
    // Stays false when Load raises, so a refused file skips the analysis and goes straight to
    // Dispose.
    bool loaded = false;
    try {
        loaded = run->Load(path, true);
    } catch (const qlm::Error&) {
    }
    // A qlm::Error is an accepted answer to a damaged file. Other exception types are not caught
    // and end the process, which counts as a finding.
    if (loaded) {
        try {
            analyse(run);
        } catch (const qlm::Error&) {
        }
    }
    // Reached on every path that returns, also when loading was refused.
    run->Dispose(true);
    // Zero is libFuzzer's normal result; findings are reported by crashing, not by a return value.
    return 0;
}
