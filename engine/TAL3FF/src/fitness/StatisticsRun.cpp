// Statistics of the population and of the model at bestIndex, over the
// process-wide run state and population store.
#include "FastEval.h"
#include "Population.h"
#include "Settings.h"
#include "Statistics.h"

namespace tal3ff {
namespace {

// The target follows the terminals in each data row. With 3 terminals the first target is data[3],
// and each step of dataStride reaches that of the next record.
const double* Targets() { return runState.data.data() + runState.terminalCount; }
std::size_t TargetStride() { return static_cast<std::size_t>(runState.dataStride); }
const double* BestOutputs() { return ModelOutputsOf(runState.bestIndex); }

// Turns the 0 of an undefined result into -1, so that the stored rSquare differs from that of a
// model without correlation.
double BestRSquare() {
    bool defined = false;
    const double r2 = RSquareOfModel(Targets(), TargetStride(), BestOutputs(), population.R, defined);
    return defined ? r2 : -1.0;
}

void StoreCounts(const ConfusionCounts& counts) {
    runState.truePositives = counts.truePositives;
    runState.trueNegatives = counts.trueNegatives;
    runState.falsePositives = counts.falsePositives;
    runState.falseNegatives = counts.falseNegatives;
}

}  // namespace

// The averages cover the whole population, the rest only the chromosome at bestIndex, which
// therefore has to be set beforehand.
void RunStatistics() {
    runState.averageFitness = AverageFitness(population.fitnesses.data(), population.isErrorFree.data(), population.C);
    runState.averageProgramSize = AverageProgramSize(population.programSizes.data(), population.C, population.G);
    runState.rSquare = BestRSquare();
    if (!isClassification(runState.problemCategory)) return;
    const ConfusionCounts counts = CountConfusion(Targets(), TargetStride(), BestOutputs(), population.R, nullptr);
    StoreCounts(counts);
    runState.accuracy = AccuracyPercent(counts, population.R);
}

void TestingClassificationStatistics() {
    runState.rSquare = BestRSquare();
    // For other categories the counts and percentages in the run state keep their earlier values.
    if (!isClassification(runState.problemCategory)) return;
    const ConfusionCounts counts =
        CountConfusion(Targets(), TargetStride(), BestOutputs(), population.R, population.isDefined.data());
    StoreCounts(counts);
    // Undefined records are missing from the counts but not from R, so each of them lowers the
    // accuracy without raising the classification error.
    const ClassificationRates rates = ClassificationPercentages(counts, population.R);
    runState.testingAccuracy = rates.testingAccuracy;
    runState.classificationError = rates.classificationError;
    runState.sensitivity = rates.sensitivity;
    runState.specificity = rates.specificity;
    runState.positivePredictiveValue = rates.positivePredictiveValue;
    runState.negativePredictiveValue = rates.negativePredictiveValue;
}

void TestingErrorStatistics(double* mse, double* rmse, double* mae, double* rse, double* rrse, double* rae,
                            double* correlation) {
    // The mean comes from the run state and is not recomputed here, so it has to belong to the
    // loaded records. The seven pointers are written without a check and may not be null.
    const ErrorStatistics s =
        ModelErrorStatistics(Targets(), TargetStride(), BestOutputs(), population.R, runState.targetMean);
    *mse = s.mse;
    *rmse = s.rmse;
    *mae = s.mae;
    *rse = s.rse;
    *rrse = s.rrse;
    *rae = s.rae;
    *correlation = s.correlation;
}

}  // namespace tal3ff
