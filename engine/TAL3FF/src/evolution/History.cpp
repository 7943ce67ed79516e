/*
 * Collects snapshots of the best chromosome during a run and turns them into the history file.
 * AddHistoryRecord copies everything it needs out of the global runState and population, so a
 * record outlives both; AppendHistoryRecordBytes serialises one record, and WriteHistoryFile joins
 * them all in memory before touching the disk. The statistics of the generation must be computed
 * before a record is added.
 */
#include "History.h"

#include "FastEval.h"
#include "Population.h"
#include "Settings.h"

#include <algorithm>
#include <bit>
#include <type_traits>
#include <cstdio>
#include <cstring>

namespace tal3ff {

namespace {

// Appends the value in little-endian order on any host: the int32 1 becomes the bytes 1, 0, 0, 0.
template <typename T>
void put(std::string& out, T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) std::reverse(bytes, bytes + sizeof(T));
    out.append(bytes, sizeof(T));
}

}  // namespace

void AddHistoryRecord(HistoryList& history, int32_t generation, int32_t index) {
    const RunState& s = runState;
    Population& p = population;
    if (!s.saveRunHistory && !history.empty()) history.clear();
    // With 500 samples and a cap of 200, 200 outputs are kept; a negative result is raised to 0
    // below.
    const int32_t K = std::min(s.sampleCount, s.outputsCap);
    HistoryRecord r;
    r.chromosomeLength = s.chromosomeLength;
    r.geneCount = s.genes;
    r.generation = generation;
    r.trainingFitness = s.bestFitness;
    r.trainingAccuracy = s.accuracy;
    r.trainingRSquare = s.rSquare;
    r.trainingFitnessMax = s.maxFitness;
    const int32_t* chr = p.chromosome(index);
    r.chromosome.assign(chr, chr + s.chromosomeLength);
    r.symbolIds.reserve(r.chromosome.size());
    for (int32_t code : r.chromosome) r.symbolIds.push_back(CodeToSymbol(code));
    const int32_t* sizes = p.programSizesOf(index);
    r.geneSizes.assign(sizes, sizes + s.genes);
    const double* outputs = ModelOutputsOf(index);
    r.outputs.assign(outputs, outputs + std::max(K, 0));
    if constexpr (kRandomConstants) {
        r.constantsPerGene = p.K;
        r.constants.assign(p.constantsOf(index), p.constantsOf(index) + p.constantsPerChromosome());
    }
    history.push_back(std::move(r));
}

// Fields are written without padding. With L = 10, G = 2, 5 outputs and no constants a record
// takes 72 + 40 + 4 + 8 + 40 = 164 bytes.
void AppendHistoryRecordBytes(const HistoryRecord& r, std::string& out) {
    put<int32_t>(out, r.chromosomeLength);
    put<int32_t>(out, r.generation);
    put<double>(out, r.trainingFitness);
    put<double>(out, r.trainingAccuracy);
    put<double>(out, r.trainingRSquare);
    put<double>(out, r.trainingFitnessMax);
    put<double>(out, r.testingFitness);
    put<double>(out, r.testingAccuracy);
    put<double>(out, r.testingRSquare);
    put<double>(out, r.testingFitnessMax);
    if (r.symbolIds.size() == r.chromosome.size())
        for (int32_t id : r.symbolIds) put<int32_t>(out, id);
    else
        for (int32_t code : r.chromosome) put<int32_t>(out, CodeToSymbol(code));
    put<int32_t>(out, r.geneCount);
    for (int32_t size : r.geneSizes) put<int32_t>(out, size);
    for (double v : r.outputs) put<double>(out, v);
    if (r.constantsPerGene > 0) {
        const size_t K = static_cast<size_t>(r.constantsPerGene);
        for (size_t i = 0; i < r.constants.size(); ++i) {
            // The flat index splits into gene and position: with K = 3, item 7 is gene 2, constant
            // 1. The test above also keeps K from being 0 here.
            put<int32_t>(out, static_cast<int32_t>(i / K));
            put<int32_t>(out, static_cast<int32_t>(i % K));
            put<double>(out, r.constants[i]);
        }
    }
}

bool WriteHistoryFile(const char* path, const HistoryList& history) {
    if (!path || !*path) return false;
    std::string bytes;
    for (const HistoryRecord& r : history) AppendHistoryRecordBytes(r, bytes);
    // Written beside the target and moved into place, so that a failed write
    // leaves no truncated file behind.
    const std::string temp = std::string(path) + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    // An empty history is valid and gives an empty file.
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The call stands before `&& ok` so that flush and close run even after a short write;
    // otherwise the handle would stay open.
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = std::rename(temp.c_str(), path) == 0;
    if (!ok) std::remove(temp.c_str());
    return ok;
}

}  // namespace tal3ff
