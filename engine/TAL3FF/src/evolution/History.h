// The run history: the best-so-far records of a run and the file they are
// written to (no header, no count; little-endian, packed):
//   int32 L, int32 generation, 8 doubles (training fitness, training accuracy,
//   training R-square, training maximum fitness, testing fitness, testing
//   accuracy, testing R-square, testing maximum fitness), L int32 caller
//   symbol ids (-999999 for a code without entry), int32 G, G int32 gene
//   sizes, K double outputs (K from the run's settings, not written).
// With random constants the chromosome includes the Dc, and when the genes
// have constants (N per gene) G * N items of 16 bytes follow the outputs:
// int32 gene, int32 constant index, double value, gene after gene.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tal3ff {

struct HistoryRecord {
    int32_t chromosomeLength = 0;
    int32_t geneCount = 0;
    int32_t generation = 0;
    double trainingFitness = 0.0;
    double trainingAccuracy = 0.0;
    double testingAccuracy = 0.0;
    double testingFitness = 0.0;
    double trainingRSquare = 0.0;
    double testingRSquare = 0.0;
    double trainingFitnessMax = 0.0;
    double testingFitnessMax = 0.0;
    std::vector<int32_t> chromosome;  // internal codes
    // The caller's symbol ids of the codes, taken when the record is added so
    // that a later load that fails cannot lose the model's symbols. When
    // empty, the writer maps the codes through the current catalogue.
    std::vector<int32_t> symbolIds;
    std::vector<int32_t> geneSizes;
    std::vector<double> outputs;
    int32_t constantsPerGene = 0;     // random constants only
    std::vector<double> constants;    // G * constantsPerGene, gene after gene
};

using HistoryList = std::vector<HistoryRecord>;

// Appends a record of the chromosome at `index` and the run state; without
// set_gen#SaveRunHistory "1" only the newest record is kept.
void AddHistoryRecord(HistoryList& history, int32_t generation, int32_t index);

// The bytes of one record in the file layout.
void AppendHistoryRecordBytes(const HistoryRecord& record, std::string& out);

// Writes every record to the file, replacing it. False when the file cannot
// be created or written completely; the records go to "<path>.part" first and
// are moved into place only when complete, so no truncated file is left.
bool WriteHistoryFile(const char* path, const HistoryList& history);

}  // namespace tal3ff
