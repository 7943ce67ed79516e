#pragma once
// The evaluation of the run's current model over one data set through the
// testing export of the engine that the run's algorithm needs: TAL3FF for
// the plain algorithms (0, 1), TAL3FFRand with the model's constants for the
// algorithms with random numerical constants (2, 3). The engine calls back
// once per record; Calculator forwards each call to its ICalculator and ends
// the pass with one CalculationStoppped.
//
// No exception unwinds through the engine's frames: a failure of the
// listener inside a record's callback stops the pass (continue flag 0) and
// is raised again after the export has returned. An algorithm outside 0 to 3
// raises error 5 before any engine call. One pass at a time.

#include "QLMAnalysis/Contracts.h"

#include <memory>

namespace TAL4objs {
class Run;
}

namespace QLMAnalysis::Calculator {

void Init(ICalculator* listener);
void Calculate(TAL4objs::Run& run, std::int32_t dataSet);
void Release();

}  // namespace QLMAnalysis::Calculator
