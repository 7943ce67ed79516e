// Testing, sizing and the live statistics of single models: the bodies of
// TestingMainFF, TestModel, CalculateModelSize and the statistics exports.
#pragma once

#include "TAL3FFTypes.h"

#include <cstdint>

namespace tal3ff {

// Loads the run for one call: settings of runPath, sizes, the records of
// dataPath, terminals, population. The first non-zero status is returned.
int32_t LoadRunForCall(const char* runPath, const char* dataPath, int32_t selector);

// Loads one model for a multi-call export: the run's settings, the training
// records of dataPath (none when null), terminals, a population of one and
// chromosome 0 from the caller's symbol ids. Frees everything on failure.
enum class SingleModelUse { None, TreeLayout, TimeSeries };
// With random constants `constants` are the model's (G * N): a time-series
// model is loaded with them and checked (StatusInvalidChromosome), a tree
// layout's chromosome is mapped by MapTreeChromosome.
int32_t LoadSingleModel(const char* runPath, const char* dataPath, const int32_t* chromosome, SingleModelUse use,
                        const double* constants = nullptr);
// What the loaded population was loaded for: the next step of a multi-call
// export checks it, so that it never works on another export's population.
// None once the population is freed.
SingleModelUse LoadedSingleModel();

// Chromosome 0 := the caller's symbol ids (L of them). StatusUnknownSymbol at
// the first id without catalogue entry (also for a null array).
int32_t MapChromosome(const int32_t* symbolIds);
// With random constants, the chromosome of a tree layout: gene by gene the
// head and tail ids are mapped, except ids of -50000 and below (constant k
// of the gene, -50000 - k), which a tree shows as they stand; the Dc is
// cleared. StatusInvalidChromosome for an id without entry, a constant
// beyond the gene's, a function in a tail or an unknown code in a head;
// StatusUnknownSymbol for a null array.
int32_t MapTreeChromosome(const int32_t* symbolIds);

// Evaluates chromosome 0 record by record (through the script host when the
// call has one), links every defined record and reports each to `callback`.
// Counts the undefined records; programSize is that of the last record.
// False when the callback stopped the pass.
bool TestModelRecords(TestRecordProc callback, bool sizeOnly, int32_t& programSize, int32_t& undefinedRecords);

// The end of one record of that pass: its defined mark, the value reported
// (0/1 for classification, 0 with the error flag for an undefined record) and
// the callback. False when the callback asked to stop.
bool ReportTestRecord(TestRecordProc callback, int32_t record, bool defined, int32_t& undefinedRecords);

// `constants`: with random constants, the model's (G * N, gene after gene).
int32_t TestingMain(TestRecordProc recordCallback, int32_t dataSetSelector, int32_t sizeOnly, const char* runPath,
                    int32_t* programSize, double* results, const int32_t* chromosome, const double* constants = nullptr);
int32_t TestModelMain(const char* runPath, const char* dataPath, const int32_t* chromosome, double* fitness,
                      const double* constants = nullptr);
int32_t CalculateModelSizeMain(const char* runPath, const int32_t* chromosome, int32_t* geneSizes,
                               const double* constants = nullptr);

// The statistics of a running evolution; each writes nothing when the
// population does not exist and never reads or writes outside it.
void ProgramSizesOfBest(int32_t count, double* averageSize, int32_t* sizes);
void AllSizes(int32_t geneCount, int32_t chromosomeCount, int32_t* sizes);
void AllFitnesses(int32_t count, double* fitnesses);
void BestUsage(int32_t* usage);
void ModelValues(int32_t first, int32_t last, double* values);
int32_t BestModel(int32_t* chromosome);

}  // namespace tal3ff
