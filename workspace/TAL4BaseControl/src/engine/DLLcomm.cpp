/*
 * Runs the current model of a run through the engine and passes the outcome to a screen target or
 * back into the run. Init or InitForRun first fills one job shared by the whole file; the test,
 * chart and tree functions read it, while CalculateSeedFitness works on the run it is given. A
 * test copies the model's arrays, callTesting picks the engine by algorithm, and the engine
 * reports each record to testRecord, which can mark the job as stopped. Before an engine call
 * these functions check that no other one is open.
 */
#include "TAL4BaseControl/engine/DLLcomm.h"

#include "TAL4BaseControl/engine/EngineAccess.h"
#include "TAL4BaseControl/engine/EvolveFFTSeries.h"
#include "TAL4BaseControl/run/RunControlHelpers.h"
#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4BaseControl/shared/Services.h"

#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/EngineCalls.h"
#include "TAL4objs/Types.h"
#include "qlm/Error.h"

#include <cmath>

namespace TAL4BaseControl::DLLcomm {

namespace {

// A default job holds no run, so the functions that lock the pointer return early until one has
// been set.
struct Job {
    ITestTarget* target = nullptr;
    // The run stays its owner's: the job only refers to it.
    std::weak_ptr<TAL4objs::Run> run;
    std::string path;
    // Cleared before each test, set by testRecord, and read once the engine has returned.
    bool stopped = false;
};
Job g_job;

// The engine calls this from inside its own loop, so no exception may leave it: a throwing target
// becomes flag 0. A flag of 0, from the target or the catch, marks the job as stopped. Without a
// target the flag is 1 and nothing is shown.
void testRecord(std::int32_t record, double output, std::int32_t errorFlag, std::int32_t* flag) noexcept
{
    try {
        if (g_job.target) g_job.target->UpdateScreen(record, output, errorFlag, *flag);
        else *flag = 1;
    } catch (...) {
        *flag = 0;
    }
    if (*flag == 0) g_job.stopped = true;
}

struct ModelCopy {
    std::vector<std::int32_t> chromosome;
    std::vector<double> constants;
};

// The engine takes raw pointers, so neither vector is left empty: data() then points at one real
// element at least. An algorithm without random constants gets the single 0.0.
ModelCopy copyCurrent(TAL4objs::Run& run)
{
    ModelCopy copy;
    auto model = run.RunModels()->CurrentModel();
    model->GetModel(copy.chromosome);
    if (Engines::usesRandomConstants(run.Algorithm())) model->GetRandomConstants(copy.constants);
    if (copy.chromosome.empty()) copy.chromosome.push_back(0);
    if (copy.constants.empty()) copy.constants.push_back(0.0);
    return copy;
}

// TestingMainFF of the engine that serves the algorithm.
std::int32_t callTesting(TAL4objs::Run& run, std::int32_t algorithm, TestRecordProc callback, std::int32_t setType,
                         const std::string& path, ModelCopy& model, double* results)
{
    std::int32_t size = 0;
    // Counts as an open engine call until the function is left, also by an exception. Callers have
    // to test for a busy engine before this line, since the scope itself makes Busy() true.
    EngineCallScope busy;
    if (Engines::usesRandomConstants(algorithm))
        return Engines::randTesting().TestingMainFF(callback, setType, 0, path.c_str(), &size, results,
                                                    model.chromosome.data(), model.constants.data());
    if (algorithm == 0 || algorithm == 1) {
        // The user library's entry point takes neither the 0 nor the size argument, so the two
        // calls cannot be merged.
        if (RunHelper::IsLoadDataSet(run)) {
            const std::string library = RunControlHelpers::AppSetting(TAL4objs::kUserFitnessSetting).value_or("");
            if (library.empty()) qlm::raise(53, "DLLcomm", "No user fitness library is configured.");
            return TAL4objs::engines::User(library).TestingMainFF(callback, setType, path.c_str(), results,
                                                                  model.chromosome.data());
        }
        return Engines::plainTesting().TestingMainFF(callback, setType, 0, path.c_str(), &size, results,
                                                     model.chromosome.data());
    }
    qlm::raise(5, "DLLcomm", "Unknown algorithm.");
}

}  // namespace

void Init(ITestTarget* target, const std::shared_ptr<TAL4objs::Run>& run)
{
    // The path is read once here; if the run's path changes later, tests use the old one until
    // Init is called again.
    g_job = Job{target, run, run ? run->Path() : std::string(), false};
}

// The path stays empty, so CalculateCharts and TestModel return at once after this. CreateTree
// still works, as it asks the run for its path.
void InitForRun(const std::shared_ptr<TAL4objs::Run>& run) { g_job = Job{nullptr, run, std::string(), false}; }

// Returns 0 for a finished test, kStopped for a refused or stopped one, otherwise the engine's
// status, which wins over a stop. Without a run or model it returns 0 and leaves results alone, so
// callers check for both first.
std::int32_t RunTestingMainFF(std::int32_t dataSetType, std::int32_t algorithm, std::vector<double>& results)
{
    // The shared pointer keeps the run alive until the engine is done with it.
    const auto held = g_job.run.lock();
    if (!held || !held->HasModels()) return 0;
    // Refused while another engine call runs: reported as a stopped test.
    if (EngineBusy::RefuseWhileBusy()) return kStopped;
    TAL4objs::Run& run = *held;
    results.assign(23, 0.0);
    ModelCopy model = copyCurrent(run);
    g_job.stopped = false;
    const std::int32_t status = callTesting(run, algorithm, testRecord, dataSetType, g_job.path, model, results.data());
    if (status != 0) return status;
    if (g_job.stopped) return kStopped;
    // Reached only when every record went through, so a stopped or failed test leaves no tested
    // mark.
    run.RunModels()->CurrentModel()->SetTested(dataSetType);
    return 0;
}

void CalculateCharts(std::int32_t dataSetType, std::int32_t algorithm)
{
    const auto held = g_job.run.lock();
    if (g_job.path.empty() || !held || !held->HasModels()) return;
    std::vector<double> results;
    const std::int32_t status = RunTestingMainFF(dataSetType, algorithm, results);
    if (status == kStopped) return;  // no fake results for a stopped test
    if (status != 0) qlm::raise(kErrTestingSet, "CalculateCharts", "Error testing the set.");
    if (g_job.target && g_job.target->targetKind() == ITestTarget::Kind::Results) g_job.target->End(results);
}

void TestModel(std::int32_t dataSetType, std::int32_t algorithm)
{
    const auto held = g_job.run.lock();
    if (g_job.path.empty() || !held || !held->HasModels()) return;
    // Nothing is tested and the working copy is not written under a running engine.
    if (EngineBusy::RefuseWhileBusy()) return;
    TAL4objs::Run& run = *held;
    std::vector<double> results(23, 0.0);
    bool ok = true;
    // This pair is tested by prediction, not record by record; slots 1 to 4 receive fitness, R
    // square, maximum fitness and the number of failed values, as End() expects them there.
    if (run.ProblemCategory() == 2 && dataSetType == 2) {
        ok = EvolveFFTSeries::TestTimeSeriesModel(run, results[1], results[2], results[3], results[4]);
    } else {
        ok = RunTestingMainFF(dataSetType, algorithm, results) == 0;
    }
    // The target hears of a success only, but the run is saved in either case.
    if (ok && g_job.target) g_job.target->End(results);
    if (!run.Save(run.Path(), TAL4objs::pwAllMinusSetsModels))
        qlm::raise(42010, "DLLcomm", "The run could not be saved.");
}

// Returns 0 for a failure and also for an undefined fitness; only the failure text tells them
// apart, as it stays empty for the latter and for a run without models. The callback is null, so
// no progress is reported and a stop cannot come from testRecord.
double CalculateSeedFitness(TAL4objs::Run& run, std::int32_t dataSetType, std::string* failure)
{
    const auto fail = [&](const std::string& why) {
        Logger::Log("CalculateFitnessModel", why);
        if (failure) *failure = why;
        return 0.0;
    };
    if (failure) failure->clear();
    try {
        if (!run.HasModels()) return 0;
        // Busy() and not RefuseWhileBusy(): the refusal goes to the caller as text, without a
        // message box.
        if (EngineBusy::Busy()) return fail(EngineBusy::RefusalText());
        ModelCopy model = copyCurrent(run);
        double results[23] = {};
        const std::string path = run.Path();
        const std::int32_t status = callTesting(run, run.Algorithm(), nullptr, dataSetType, path, model, results);
        if (status != 0) return fail("The engine could not test the model (status " + std::to_string(status) + ").");
        if (!std::isfinite(results[1]) || results[1] == -11111.0) return 0;  // undefined on a record: no fitness
        auto current = run.RunModels()->CurrentModel();
        if (dataSetType == 1) {
            current->setTrainingFitness(results[1]);
            current->setTrainingRSquare(results[2]);
        } else {
            current->setTestingFitness(results[1]);
            current->setTestingRSquare(results[2]);
        }
        return results[1];
    } catch (const qlm::Error& e) {
        return fail("The model could not be tested: " + e.description());
    } catch (const std::exception& e) {
        return fail(std::string("The model could not be tested: ") + e.what());
    }
}

// Fills nodes with the trees of all genes, one below the other. A missing run leaves nodes
// untouched, while a busy engine empties it.
void CreateTree(std::vector<TreeNode>& nodes)
{
    const auto held = g_job.run.lock();
    if (!held || !held->HasModels()) return;
    if (EngineBusy::RefuseWhileBusy()) {
        nodes.clear();
        return;
    }
    TAL4objs::Run& run = *held;
    const std::int32_t algorithm = run.Algorithm();
    const auto& engine = Engines::exportsFor(algorithm);
    auto model = run.RunModels()->CurrentModel();
    std::vector<std::int32_t> chromosome;
    if (Engines::usesRandomConstants(algorithm)) {
        std::int32_t size = 0;
        model->GetModelDCTransposed(chromosome, size);
    } else {
        model->GetModel(chromosome);
    }
    if (chromosome.empty()) qlm::raise(kErrTreeLayout, "DLLcomm", "");
    const std::string path = run.Path();
    EngineCallScope busy;
    if (engine.CreateTreeFF_Init(0, path.c_str(), chromosome.data()) != 0) qlm::raise(kErrTreeLayout, "DLLcomm", "");
    std::size_t count = 0;
    // The try starts only after a successful init, so CreateTreeFF_End is called once for each
    // tree set that was opened, on both ways out.
    try {
        float offset = 0, deepest = 0;
        const std::int32_t genes = model->Genes();
        for (std::int32_t gene = 0; gene < genes; ++gene) {
            if (engine.CreateTreeFF(gene) != 0) qlm::raise(kErrTreeLayout, "DLLcomm", "");
            TreeNode node;
            while (engine.get_NextPosition(&node) == 0) {
                // Constants (kind 3) come from the engine with random constants only.
                if (node.kind == 1 || node.kind == 2 || (node.kind == 3 && Engines::usesRandomConstants(algorithm))) {
                    // Grows by doubling from 16: 0, 16, 32, 64. The surplus is cut off after the
                    // last gene.
                    if (count >= nodes.size()) nodes.resize(std::max<std::size_t>(2 * count, 16));
                    // Compared before the offset is added, so deepest is a level within a gene.
                    deepest = std::max(deepest, node.level);
                    node.level += offset;
                    nodes[count++] = node;
                }
                // A fresh node keeps values of the last one from showing through in the next.
                node = TreeNode{};
            }
            // The deepest level so far plus 2 separates the genes. With levels down to 3 in gene 0
            // the offset becomes 5; if gene 1 reaches only 1, deepest stays 3 and gene 2 starts at
            // 3 + 5 + 2 = 10.
            offset = deepest + offset + 2.0f;
        }
    } catch (...) {
        engine.CreateTreeFF_End();
        qlm::raise(kErrTreeLayout, "DLLcomm", "");
    }
    engine.CreateTreeFF_End();
    nodes.resize(count);
}

}  // namespace TAL4BaseControl::DLLcomm
