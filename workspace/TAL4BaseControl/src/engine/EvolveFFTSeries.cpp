/*
 * Lets the engine continue a time series with the run's current model and scores the continuation
 * against known rows. PredictTimeSeries returns the fitted values followed by the predicted steps;
 * TestTimeSeriesModel takes the last k of them, pairs them with the extra rows of data set 1 and
 * has CalculateTestingFitness score the pairs. Settings are read from the run by key, with zero as
 * the fallback. The model is marked as tested only after all of this has succeeded.
 */
#include "TAL4BaseControl/engine/EvolveFFTSeries.h"

#include "TAL4BaseControl/engine/EngineAccess.h"
#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4BaseControl/shared/StateHelper.h"

#include "TALInterfaces/DataSet.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "qlm/Error.h"

#include <algorithm>

namespace TAL4BaseControl {

namespace {
std::int32_t intParameter(const char* key, TAL4objs::Run& run)
{
    return RunHelper::GetRunParameter(key, run, qlm::Variant(std::int32_t{0})).toInt32();
}
double realParameter(const char* key, TAL4objs::Run& run)
{
    const qlm::Variant v = RunHelper::GetRunParameter(key, run, qlm::Variant(0.0));
    return RunHelper::ReadsAsNumber(v) ? RunHelper::ToDouble(v) : 0.0;
}
}  // namespace

namespace EvolveFFTSeries {

// Raises an error for a run without a model or chromosome, but returns false for a busy engine or
// a failed call. The engine's init has to return 0 before its prediction may be asked for.
bool PredictTimeSeries(TAL4objs::Run& run, std::int32_t k, std::vector<double>& predictions,
                       std::vector<std::int32_t>& validity)
{
    auto models = run.RunModels();
    if (!models || !models->HasModels()) qlm::raise(91, "EvolveFFTSeries", "The run has no model.");
    auto model = models->CurrentModel();
    std::vector<std::int32_t> chromosome;
    model->GetModel(chromosome);
    if (chromosome.empty()) qlm::raise(9, "EvolveFFTSeries", "The model has no chromosome.");
    // No prediction while another engine call runs: the caller sees a failed one.
    if (EngineBusy::RefuseWhileBusy()) return false;
    // Clamped at 0 because a negative count would turn into a huge size below.
    const std::int32_t n = std::max(0, intParameter("data#train_Samples", run));
    // When the run tests, the engine predicts its test samples whatever k says.
    std::int32_t steps = std::max(0, k);
    // Only ever raises the number: k = 5 with 10 test samples gives 10 steps, k = 12 stays 12.
    if (TimeSeriesHelpers::IsTimeSeriesTesting(run)) steps = std::max(steps, intParameter("set_gen#tsTestSamples", run));
    const std::int32_t embedding = intParameter("set_gen#tsEmbeddDim", run);
    // The engine writes through raw pointers, so both arrays must have room for n fitted values
    // and the same steps that are passed on: 100 and 10 give 110 entries.
    predictions.assign(static_cast<std::size_t>(n) + static_cast<std::size_t>(steps), 0.0);
    validity.assign(predictions.size(), 0);
    const std::string path = run.Path();
    std::int32_t status = 0;
    EngineCallScope busy;
    if (Engines::usesRandomConstants(run.Algorithm())) {
        std::vector<double> constants;
        model->GetRandomConstants(constants);
        // Keeps data() pointing at a real element when the model has no constants.
        if (constants.empty()) constants.push_back(0.0);
        const auto& engine = Engines::rand();
        status = engine.TimeSeriesPredictionInit(path.c_str(), steps, path.c_str(), chromosome.data(), constants.data());
        if (status != 0) return false;
        return engine.TimeSeriesPrediction(embedding, steps, predictions.data(), validity.data()) == 0;
    }
    const auto& engine = Engines::plain();
    status = engine.TimeSeriesPredictionInit(path.c_str(), steps, path.c_str(), chromosome.data());
    if (status != 0) return false;
    return engine.TimeSeriesPrediction(embedding, steps, predictions.data(), validity.data()) == 0;
}

// Returns false when there is nothing to test or any stage fails; failed may already be written by
// then, so the outputs count only after true.
bool TestTimeSeriesModel(TAL4objs::Run& run, double& fitness, double& rSquare, double& maxFitness, double& failed)
{
    const std::int32_t k = intParameter("set_gen#tsTestSamples", run);
    if (k <= 0) return false;
    std::vector<double> predictions;
    std::vector<std::int32_t> validity;
    if (!PredictTimeSeries(run, k, predictions, validity)) return false;
    // Counts zeros over the whole array, the fitted values included, not just the last k.
    failed = static_cast<double>(std::count(validity.begin(), validity.end(), 0));
    double results[23] = {};
    try {
        auto extra = qlm::query<TALInterfaces::IExtraSet>(run.GetDataSet(1));
        if (!extra) return false;
        const std::int32_t m = extra->ExtraRows();
        // With fewer extra rows than steps only the rows that exist are compared; with none,
        // CalculateTestingFitness refuses the zero count.
        const std::int32_t count = std::min(m, k);
        std::vector<double> targets(static_cast<std::size_t>(std::max(0, count)));
        std::vector<double> outputs(targets.size());
        std::vector<std::int32_t> flags(targets.size(), 1);
        // The k predicted steps follow the n fitted values.
        const std::size_t first = predictions.size() - static_cast<std::size_t>(k);
        for (std::int32_t i = 0; i < count; ++i) {
            targets[static_cast<std::size_t>(i)] = extra->GetExtraItem(0, i);
            outputs[static_cast<std::size_t>(i)] = predictions[first + static_cast<std::size_t>(i)];
        }
        if (!FitnessFunctionHelpers::CalculateTestingFitness(run, count, targets, outputs, flags, results)) return false;
    } catch (const qlm::Error&) {
        return false;
    }
    // One failed value makes the score undefined: -11111.0 is the mark that CalculateSeedFitness
    // also treats as no fitness.
    if (failed == 0) {
        fitness = results[1];
        rSquare = results[2];
    } else {
        fitness = rSquare = -11111.0;
    }
    // Error type 13 takes its maximum from the run's settings, the others from what the engine
    // calculated.
    maxFitness = intParameter("set_ff#ErrorType", run) == 13 ? realParameter("set_ff#CFFTestMaxFitness", run) : results[3];
    auto models = run.RunModels();
    if (!models || !models->HasModels()) return false;
    models->CurrentModel()->SetTested(2);
    return true;
}

}  // namespace EvolveFFTSeries

namespace FitnessFunctionHelpers {

// Outputs and flags need n entries too; the caller sees to that by sizing them after the targets.
// CalculateStats runs second and works on the same results array, which must hold the 23 values
// the caller provides.
bool CalculateTestingFitness(TAL4objs::Run& run, std::int32_t n, std::vector<double>& targets,
                             std::vector<double>& outputs, std::vector<std::int32_t>& flags, double* results)
{
    if (n <= 0 || targets.size() < static_cast<std::size_t>(n)) return false;
    const auto& engine = Engines::plain();
    const std::string custom = RunHelper::GetRunParameter("set_ff#CustomFitnessFunction", run, qlm::Variant(std::string())).toText();
    std::int32_t programSize = 0;
    if (run.HasModels()) programSize = run.RunModels()->CurrentModel()->ProgramSize();
    double modelInfo[8] = {};
    // Any parsimony setting other than 0 is passed as 1, and a run without models passes a program
    // size of 0.
    const std::int32_t status = engine.CalculateFitness(
        nullptr, n, targets.data(), outputs.data(), flags.data(), realParameter("set_ff#SelectionRange", run),
        realParameter("set_ff#Precision", run), realParameter("set_ff#Threshold", run),
        intParameter("set_ff#ErrorType", run), intParameter("set_ff#WithParsimony", run) != 0 ? 1 : 0, programSize, 0,
        0, results, custom.c_str(), modelInfo);
    if (status != 0) return false;
    engine.CalculateStats(n, targets.data(), outputs.data(), results);
    return true;
}

}  // namespace FitnessFunctionHelpers

}  // namespace TAL4BaseControl
