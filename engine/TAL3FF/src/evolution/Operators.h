// Selection and the genetic operators that breed the next generation in
// place: roulette selection, RIS and IS transposition, inversion, mutation,
// gene transposition, one- and two-point and gene recombination, then the
// saved best chromosome back into slot 0 (simple elitism).
#pragma once

#include <cstdint>
#include <vector>

namespace tal3ff {

void SaveBestChromosome(int32_t index);
void RestoreBestChromosome();

// Roulette-wheel selection by pArrayFitnesses and averageFitness. With an
// average fitness of 0 (or not above 0) the population is left as it is and
// nothing is drawn.
void RouletteSelection();
void RisTransposition();
void IsTransposition();
void InversionOperator();
void MutationOperator();
void GeneTransposition();
void OnePointRecombination();
void TwoPointRecombination();
void GeneRecombination();

// The operators of the engine with random constants: Dc mutation,
// random-constant mutation, Dc inversion and Dc transposition.
void DcMutation();
void RandomConstantMutation();
void DcInversion();
void DcTransposition();

// The steps in their fixed order (with random constants the four above after
// gene recombination), the restore of the best last. A work array that
// cannot be allocated skips its step with its message; with random
// constants it ends the run instead: StatusOutOfMemory, after the restore.
int32_t BreedNextGeneration();

// The k distinct chromosomes an operator of the given rate modifies
// (0..k-1 in order for a rate of exactly 1).
std::vector<int32_t> ChooseChromosomes(int32_t k, double rate);

}  // namespace tal3ff
