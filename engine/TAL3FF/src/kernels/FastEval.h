// The fast evaluator of a population: the same values, bit for bit, as the
// record-by-record evaluation of Karva.h followed by PopulationFitness, in a
// fraction of the time.
//
// Each gene is decoded once per chromosome into a flat program whose leaves
// are column references (FastProgram.h); the data set is held column by
// column and every node is applied over a block of records in one tight
// loop (BlockKernels.h: the same operations in the same order per record,
// the same libm calls, no contraction). Chromosomes go eight at a time over
// each block (FastCore.h). The model outputs go to the population store only
// when no function value was infinite or NaN, exactly as the reference
// leaves them; an evolving population's store has no output matrix at all,
// and a row that is asked for (the best's, for statistics, history and
// exports) is computed again from the codes kept for its index. MSE, RMSE
// and MAE sums and the confusion counts of the classification measures are
// gathered block by block in record order; any other measure is computed by
// the reference fitness code from the stored outputs. A chromosome that
// expresses the same genes as an earlier one takes that one's results. Logic
// runs go 64 records a word (LogicWords.h); gene results are kept from
// generation to generation (GeneCache.h).
//
// Chromosomes are evaluated by worker threads (Workers.h); the choice of the
// best (and its tie rule) and everything after it stays on the caller's
// thread in index order, after every worker has finished the step, so no
// callback ever runs beside them. No result depends on the number of threads.
//
// The reference path runs instead whenever the fast one cannot promise the
// same bits: user-defined or script functions, the custom fitness function,
// an unknown fitness or function id, functions with more than eight
// arguments, a chromosome whose genes cannot be read completely, or memory
// for its buffers that cannot be had. EvaluationSwitches.h selects the path.
//
// This file is the one that reads the process-wide run state and population
// store; the pieces it drives take what they work on as arguments.
#pragma once

#include "FastCore.h"
#include "FastProgram.h"

#include <cstdint>

namespace tal3ff {

// The shape of the loaded population and its records, for the core.
FastShape RunShape();
DataRows RunDataRows();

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

}  // namespace tal3ff
