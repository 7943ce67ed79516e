// The switches of the population's evaluation, read once from the
// environment and changeable by the setters (tests and benchmarks). No
// result depends on them, only the time it takes:
//   QUILLMAR_ENGINE_REFERENCE=1    evaluate on the reference path
//   QUILLMAR_ENGINE_THREADS=n      evaluation threads (default: the cores the process
//                                  may use, UsableCores.h)
//   QUILLMAR_ENGINE_GENE_CACHE=0   keep no gene results between generations
//   QUILLMAR_ENGINE_FUSED=1        evaluate genes of exact arithmetic sub-block by sub-block
//   QUILLMAR_ENGINE_WIDTH=sse2|avx2|avx512
//                                  the vector width of the block kernels
//                                  (default: the widest the processor has)
#pragma once

#include <cstdint>

namespace tal3ff {

// True when the reference path is selected.
bool ReferencePathSelected();
void SelectReferencePath(bool reference);

// Evaluation threads; 0 (or less) means the cores the process may use.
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

// Genes of exact arithmetic alone are evaluated sub-block by sub-block
// (BlockKernels.h, FusedGene) when this is switched on; the results are the
// same either way. Off by default: a node's dispatch for each sub-block
// costs more than the block buffers it saves (see bench/engine).
bool FusedGenesSelected();
void SelectFusedGenes(bool fused);

// The vector width the block kernels are compiled for. Every width gives the
// same bits: + - * / and the square root are correctly rounded at any width,
// nothing is contracted into fused multiply-adds, every sum runs in record
// order and libm is called per value.
enum class EngineWidth : int32_t { Sse2 = 0, Avx2 = 1, Avx512 = 2 };
inline constexpr EngineWidth kEngineWidths[] = {EngineWidth::Sse2, EngineWidth::Avx2, EngineWidth::Avx512};

const char* WidthName(EngineWidth width);
// The processor (and this build) can run the width's kernels.
bool WidthAvailable(EngineWidth width);
// The widest available width.
EngineWidth BestWidth();
// The width a value of QUILLMAR_ENGINE_WIDTH names, if the processor has
// it; otherwise (with a message on stderr) the best available. Empty or null
// names the best available.
EngineWidth WidthNamed(const char* text);
// The width in use: QUILLMAR_ENGINE_WIDTH, read at the first call, or the
// best available; a name it does not know, or a width the processor lacks,
// gives the best available with a message on stderr.
EngineWidth SelectedWidth();
// Selects a width for the evaluations that follow; one the processor lacks
// gives the best available. Returns the width selected.
EngineWidth SelectWidth(EngineWidth width);

}  // namespace tal3ff
