// The switches of the population's evaluation, read once from the
// environment and changeable by the setters (tests and benchmarks). No
// result depends on them, only the time it takes:
//   QUILLMAR_ENGINE_REFERENCE=1    evaluate on the reference path
//   QUILLMAR_ENGINE_THREADS=n      evaluation threads (default: the cores)
//   QUILLMAR_ENGINE_GENE_CACHE=0   keep no gene results between generations
#pragma once

#include <cstdint>

namespace tal3ff {

// True when the reference path is selected.
bool ReferencePathSelected();
void SelectReferencePath(bool reference);

// Evaluation threads; 0 (or less) means the machine's cores.
int32_t EvaluationThreads();
void SetEvaluationThreads(int32_t threads);

// Logic runs (Boolean functions and linking only, every input exactly 0.0 or
// 1.0) are evaluated 64 records a machine word unless this is switched off;
// the double path then evaluates them.
bool BitwiseLogicSelected();
void SelectBitwiseLogic(bool bitwise);

// Gene results kept from generation to generation (GeneCache.h) unless this
// is switched off; the results are the same either way.
bool GeneCacheSelected();
void SelectGeneCache(bool cache);

}  // namespace tal3ff
