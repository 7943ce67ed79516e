// The fast evaluator of a population: the same values, bit for bit, as the
// record-by-record evaluation of Karva.h followed by PopulationFitness, in a
// fraction of the time.
//
// Each gene is decoded once per chromosome into a flat program whose leaves
// are column references; the data set is held column by column and every node
// is applied over a block of records in one tight loop (the same operations
// in the same order per record, the same libm calls, no contraction).
// Chromosomes go eight at a time over each block. The model outputs go to the
// population store only when no function value was infinite or NaN, exactly
// as the reference leaves them; an evolving population's store has no output
// matrix at all, and a row that is asked for (the best's, for statistics,
// history and exports) is computed again from the codes kept for its index. MSE, RMSE and MAE sums and the confusion
// counts of the classification measures are gathered block by block in
// record order; any other measure is computed by the reference fitness code
// from the stored outputs. A chromosome that expresses the same genes as an
// earlier one takes that one's results. Logic runs go 64 records a word.
//
// Chromosomes are evaluated by worker threads (parked between steps); the
// choice of the best (and its tie rule) and everything after it stays on the
// caller's thread in index order, after every worker has finished the step,
// so no callback ever runs beside them. No result depends on the number of
// threads.
//
// The reference path runs instead whenever the fast one cannot promise the
// same bits: user-defined or script functions, the custom fitness function,
// an unknown fitness or function id, functions with more than eight
// arguments, a chromosome whose genes cannot be read completely, or memory
// for its buffers that cannot be had.
//
// Switches (read once from the environment, changeable by the setters):
//   QUILLMAR_ENGINE_REFERENCE=1   evaluate on the reference path
//   QUILLMAR_ENGINE_THREADS=n     evaluation threads (default: the cores)
#pragma once

#include <cstddef>
#include <cstdint>

#include "TAL3FF.h"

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

// Gene results kept from generation to generation (see FastEval.cpp) unless
// this is switched off; the results are the same either way.
bool GeneCacheSelected();
void SelectGeneCache(bool cache);
// Genes whose values came from that cache since the process started (for
// tests and benchmarks).
int64_t GeneCacheHits();

// True when the fast path can evaluate the loaded run exactly.
bool FastPathApplies();
// The same from the run's settings alone (the store need not exist yet).
bool FastPathAppliesToRun();

// The store of an evolving population keeps no chromosomes x records output
// matrix when it is allocated without one (Population::modelOutputs empty):
// the fast path then keeps, for each chromosome index, the codes of the last
// chromosome whose outputs the reference would have stored there, and
// computes a row again when it is asked for.
//
// The model outputs of chromosome c exactly as the reference path leaves
// them in the store (also the rows of erroneous chromosomes, which keep what
// an earlier chromosome at that index stored). Valid until the next
// evaluation or call of this function.
const double* ModelOutputsOf(int32_t c);
// Gives the store its full output matrix, every row as the reference would
// hold it, before the reference path evaluates a population; nothing when
// the matrix is there.
void KeepAllOutputs();

// EvaluatePopulation followed by PopulationFitness, on the path selected.
void EvaluatePopulationFitness();

// The fast path itself (whatever the switch says); false when it does not
// apply to the loaded run or population, having stored at most the gene
// sizes and terminal uses (which the reference path stores alike).
bool FastEvaluatePopulationFitness();

// The record pass of a model test (TestModelRecords) with each gene decoded
// once: the same outputs, marks, counts and callbacks. False, having changed
// nothing, when the reference pass must run (the reference path selected,
// script or user-defined functions, a gene that cannot be read completely);
// otherwise `completed` is false when the callback stopped the pass.
bool FastTestModelRecords(TestRecordProc callback, bool sizeOnly, int32_t& programSize, int32_t& undefinedRecords,
                          bool& completed);

// Frees what the fast path keeps between generations (the worker threads
// stay parked).
void ReleaseFastEvaluator();

// Clears the upper halves of the vector registers of the calling thread
// (nothing on processors without them). Code elsewhere in the process can
// leave them in use; every SSE instruction and libm call after that pays for
// it, libm calls by more than twenty times. Results do not change.
void ClearUpperVectorState();

// While one of these lives (the generation loop of an evolution), waiting
// evaluation workers stay awake between rounds for up to 200 ms, unless
// there are more of them than usable cores; otherwise they sleep after some
// tens of microseconds. Results do not change.
class EvaluationWorkersAwake {
public:
    EvaluationWorkersAwake();
    ~EvaluationWorkersAwake();
    EvaluationWorkersAwake(const EvaluationWorkersAwake&) = delete;
    EvaluationWorkersAwake& operator=(const EvaluationWorkersAwake&) = delete;
};

// Bytes the fast path holds now (programs, columns, worker buffers and the
// codes kept for the rows of the store it does without).
std::size_t FastEvaluatorBytes();

}  // namespace tal3ff
