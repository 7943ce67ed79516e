// Fitness of the population during evolution, of one model on a loaded set,
// and of outputs a caller already has.
#pragma once

#include <cstdint>

#include "Fitness.h"

namespace tal3ff {

// The fitness request of chromosome `chromosome` over the loaded run.
FitnessRequest RunFitnessRequest(FitnessSetting setting, int32_t chromosome);

// Fitness of every chromosome on the training records; sets bestFitness and
// bestIndex (ties go to the later chromosome).
void PopulationFitness();

// Fitness of the chromosome at bestIndex; adds its outliers to *outlierCount.
void ModelFitness(int32_t* outlierCount);

// The record callback of CalculateFitness: record index, value 0.0, error
// flag 0, continue flag (preset to 1; 0 stops).
using FitnessRecordProc = void (*)(int32_t record, double value, int32_t errorFlag, int32_t* continueFlag);

// The body of the CalculateFitness export. 0, or -1 for an unsupported id,
// a stop asked by the callback, or a failed custom fitness function.
int32_t FitnessOfOutputs(FitnessRecordProc recordCallback, int32_t n, const double* targets, double* outputs,
                         int32_t* recordFlags, double selectionRange, double precision, double threshold,
                         int32_t fitnessId, int32_t withParsimony, int32_t programSize, int32_t minProgramSize,
                         int32_t maxProgramSize, double* results, const char* customFitnessText,
                         const double* modelInfo);

}  // namespace tal3ff
