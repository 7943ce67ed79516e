// Maximum fitness over the process-wide run state.
#include "Fitness.h"
#include "Settings.h"

namespace tal3ff {

double CalcularFitnessMaxima(int32_t n, double selectionRange, int32_t fitnessId, int32_t withParsimony) {
    if (withParsimony == 1) fitnessId = ParsimonyFitnessId(fitnessId);
    const FitnessMaximum m = MaximumFitness(fitnessId, n, selectionRange, runState.cffTrainMaxFitness);
    // A plain id skips this block, so runState keeps the raw maximum and weight of whichever
    // parsimony id was last computed.
    if (m.parsimony) {
        runState.rawMaxFitness = m.rawMaximum;
        runState.parsimonyWeight = m.parsimonyWeight;
    }
    return m.maximum;
}

}  // namespace tal3ff
