#include "CustomFitness.h"

#include "Population.h"
#include "ScriptFunctions.h"
#include "Settings.h"

#include <cmath>

namespace tal3ff {

namespace {

constexpr const char* kCustomFitnessHead =
    "function CustomFitness(qlmtTarget, qlmtOutput, qlmtParams, qlmtModelInfo){var aOutputTarget = "
    "qlmtTarget.toArray(); var aOutputModel = qlmtOutput.toArray(); var aParameters = qlmtParams.toArray(); "
    "var aModelInfo = qlmtModelInfo.toArray(); ";

enum Argument : size_t { kTargets = 0, kOutputs = 1, kParams = 2, kModelInfo = 3 };

// One call of the user's code per model over a host that holds it. The
// targets and parameters are built once; outputs and model information are
// refilled for every model.
class CustomFitnessCall {
public:
    // False when the host cannot be created or the code does not compile.
    bool Start(const std::string& language, int32_t timeout, const std::string& code) {
        host_ = CreateScriptHost();
        if (!host_) return false;
        try {
            host_->SetLanguage(language);
            host_->SetTimeout(timeout > 0 ? timeout : kDefaultScriptTimeout);
            host_->AddCode(CustomFitnessCode(code));
        } catch (...) {
            return false;
        }
        arguments_.assign(4, qlm::Variant());
        return true;
    }

    void SetTargets(const double* targets, size_t stride, int32_t n) {
        qlm::VariantArray values;
        values.reserve(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) values.emplace_back(targets[static_cast<size_t>(i) * stride]);
        arguments_[kTargets] = qlm::Variant(std::move(values));
    }

    void SetParameters(int32_t n, double mean, double sumOfSquares, double threshold, double classCount,
                       int32_t minProgramSize, int32_t maxProgramSize) {
        qlm::VariantArray p(10);
        p[0] = qlm::Variant(n);
        p[1] = qlm::Variant(mean);
        p[2] = qlm::Variant(sumOfSquares);
        p[3] = qlm::Variant(threshold);
        p[4] = qlm::Variant(classCount);
        p[5] = qlm::Variant(minProgramSize);
        p[6] = qlm::Variant(maxProgramSize);
        arguments_[kParams] = qlm::Variant(std::move(p));
    }

    // The script's result as a double; false on a script error, a time-out
    // or a result that does not convert.
    bool Evaluate(const double* outputs, int32_t n, const int32_t modelInfo[3], double& value) {
        qlm::VariantArray out;
        out.reserve(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) out.emplace_back(outputs[i]);
        arguments_[kOutputs] = qlm::Variant(std::move(out));
        arguments_[kModelInfo] = qlm::Variant(
            qlm::VariantArray{qlm::Variant(modelInfo[0]), qlm::Variant(modelInfo[1]), qlm::Variant(modelInfo[2])});
        // After a stopped script the call is ending: the code is not run again.
        if (runState.scriptStopped) return false;
        try {
            value = host_->Run("CustomFitness", arguments_).toDouble();
            return true;
        } catch (...) {
            NoteScriptStop(*host_);
            return false;
        }
    }

private:
    ScriptHostPtr host_;
    qlm::VariantArray arguments_;
};

// Program size, distinct terminals used and terminal uses of chromosome c.
void ChromosomeInfo(int32_t c, int32_t info[3]) {
    Population& p = population;
    info[0] = p.programSize(c);
    info[1] = 0;
    info[2] = 0;
    const int32_t* usage = p.symbolsUsageOf(c);
    for (int32_t t = 0; t < p.N; ++t) {
        if (usage[t] > 0) ++info[1];
        info[2] += usage[t];
    }
}

// A run's call: the loaded targets and the run's parameters.
bool StartRunCall(CustomFitnessCall& call) {
    const RunState& s = runState;
    if (!call.Start("JScript", ScriptTimeout(), s.customFitnessText)) return false;
    call.SetTargets(s.data.data() + s.terminalCount, static_cast<size_t>(s.dataStride), population.R);
    call.SetParameters(population.R, s.targetMean, s.targetSumOfSquares, s.threshold,
                       static_cast<double>(s.majorityCount), s.minProgramSize, s.maxProgramSize);
    return true;
}

// Fitness of chromosome c under the call: 0 without a script call when it is
// erroneous; a failed, non-finite or negative result gives 0.
double ChromosomeFitness(CustomFitnessCall& call, int32_t c) {
    if (population.isErrorFree[static_cast<size_t>(c)] == 0) return 0.0;
    int32_t info[3];
    ChromosomeInfo(c, info);
    double value = 0.0;
    if (!call.Evaluate(population.outputsOf(c), population.R, info, value)) return 0.0;
    return std::isfinite(value) && value >= 0.0 ? value : 0.0;
}

}  // namespace

std::string CustomFitnessCode(const std::string& userCode) { return kCustomFitnessHead + userCode + "}"; }

void PopulationCustomFitness() {
    RunState& s = runState;
    s.bestFitness = 0.0;
    s.bestIndex = 0;
    CustomFitnessCall call;
    if (!StartRunCall(call)) return;
    for (int32_t c = 0; c < population.C; ++c) {
        const double f = ChromosomeFitness(call, c);
        population.fitnesses[static_cast<size_t>(c)] = f;
        if (f >= s.bestFitness) {
            s.bestFitness = f;
            s.bestIndex = c;
        }
    }
}

void ModelCustomFitness(int32_t k) {
    RunState& s = runState;
    s.bestFitness = 0.0;
    s.bestIndex = 0;
    CustomFitnessCall call;
    if (!StartRunCall(call)) return;
    population.fitnesses[static_cast<size_t>(k)] = ChromosomeFitness(call, k);
}

double OutputsCustomFitness(const double* targets, const double* outputs, int32_t n, int32_t& errorFlag,
                            double targetMean, double sumOfSquares, double threshold, double classCount,
                            const std::string& code, const std::string& language, int32_t timeout,
                            const int32_t modelInfo[3], int32_t minProgramSize, int32_t maxProgramSize) {
    CustomFitnessCall call;
    if (!call.Start(language, timeout, code)) return -1.0;
    call.SetTargets(targets, 1, n);
    call.SetParameters(n, targetMean, sumOfSquares, threshold, classCount, minProgramSize, maxProgramSize);
    double value = 0.0;
    errorFlag = 0;
    if (!call.Evaluate(outputs, n, modelInfo, value)) {
        errorFlag = 1;
        return 0.0;
    }
    // Negative and NaN become 0; a positive infinity stays.
    return value >= 0.0 ? value : 0.0;
}

void RoundOutputs(int32_t c) {
    double* out = population.outputsOf(c);
    for (int32_t i = 0; i < population.R; ++i) out[i] = out[i] < runState.threshold ? 0.0 : 1.0;
}

}  // namespace tal3ff
