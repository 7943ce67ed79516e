// The custom fitness function (fitness id 13): the user's JScript code is the
// body of
//   function CustomFitness(qlmtTarget, qlmtOutput, qlmtParams, qlmtModelInfo)
// whose head turns the four arguments into the script arrays aOutputTarget,
// aOutputModel, aParameters and aModelInfo; the code returns the fitness.
// A script error, a time-out, a result that is not a number, not finite or
// negative gives fitness 0: a failing script never stops a run.
#pragma once

#include <cstdint>
#include <string>

namespace tal3ff {

// The text added to the script host for the user's code.
std::string CustomFitnessCode(const std::string& userCode);

// pArrayFitnesses of the whole population, bestFitness and bestIndex (a tie
// goes to the later chromosome). Code that does not compile writes no
// fitness and leaves bestFitness 0.
void PopulationCustomFitness();

// pArrayFitnesses[k] of chromosome k; bestFitness and bestIndex become 0.
void ModelCustomFitness(int32_t k);

// The fitness of given targets and outputs (CalculateFitness). A failed call
// sets errorFlag 1 and gives 0.0; code that does not compile gives -1.0.
double OutputsCustomFitness(const double* targets, const double* outputs, int32_t n, int32_t& errorFlag,
                            double targetMean, double sumOfSquares, double threshold, double classCount,
                            const std::string& code, const std::string& language, int32_t timeout,
                            const int32_t modelInfo[3], int32_t minProgramSize, int32_t maxProgramSize);

// Rounds outputs of chromosome c to 0/1 by the threshold (below 0, else 1).
void RoundOutputs(int32_t c);

}  // namespace tal3ff
