/*
 * Evaluates a single model, held as chromosome 0 of the process-wide population, and answers
 * queries about the loaded population. The main calls take the run guard, load the run, place the
 * chromosome and free the population on return. TestingMain and TestModelMain then run the record
 * pass, which fills outputs and defined marks, before fitness and statistics read them.
 * LoadSingleModel instead leaves its population allocated for later calls. The query functions at
 * the end only read, and do nothing when no population is live.
 */
#include "ModelTesting.h"

#include "BlockKernels.h"
#include "EvaluationSwitches.h"
#include "FastCore.h"
#include "FastEval.h"
#include "FastProgram.h"
#include "FitnessEval.h"
#include "Karva.h"
#include "Population.h"
#include "RunGuard.h"
#include "ScriptFunctions.h"
#include "Settings.h"
#include "Statistics.h"
#include "Workers.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tal3ff {

namespace {

constexpr double kFailed = TAL3FF_RESULT_UNDEFINED;

// Frees the population when the call ends, whatever way it ends.
struct PopulationScope {
    ~PopulationScope() { FreePopulation(); }
};

bool Live() { return population.allocated && population.C > 0; }

// Guards the queries that index a row by bestIndex, which may be out of range for the population
// now allocated.
bool BestIsLive() { return Live() && runState.bestIndex >= 0 && runState.bestIndex < population.C; }

void FillResults(double* results, int32_t undefinedRecords, int32_t outliers) {
    const RunState& s = runState;
    // One undefined record is enough to replace fitness, R-square and accuracy with the failure
    // value. The error measures and the maximum fitness are written regardless, and the
    // classification slots are left untouched for other problem categories.
    const bool failed = undefinedRecords > 0;
    const bool classification = isClassification(s.problemCategory);
    double mse = 0, rmse = 0, mae = 0, rse = 0, rrse = 0, rae = 0, correlation = 0;
    TestingErrorStatistics(&mse, &rmse, &mae, &rse, &rrse, &rae, &correlation);
    results[kResultFitness] = failed ? kFailed : population.fitnesses[0];
    // A non-finite R-square is reported as -1, which keeps it apart from the failure value used
    // for undefined records.
    results[kResultRSquare] = failed ? kFailed : (std::isfinite(s.rSquare) ? s.rSquare : -1.0);
    results[kResultMaxFitness] = s.maxFitness;
    results[kResultCalculationErrors] = static_cast<double>(undefinedRecords);
    results[kResultAccuracy] = failed ? kFailed : (classification ? s.testingAccuracy : 0.0);
    if (classification) {
        results[kResultClassificationError] = s.classificationError;
        results[kResultSensitivity] = s.sensitivity;
        results[kResultSpecificity] = s.specificity;
        results[kResultPpv] = s.positivePredictiveValue;
        results[kResultNpv] = s.negativePredictiveValue;
        results[kResultTruePositives] = s.truePositives;
        results[kResultFalseNegatives] = s.falseNegatives;
        results[kResultFalsePositives] = s.falsePositives;
        results[kResultTrueNegatives] = s.trueNegatives;
    }
    results[kResultOutliers] = static_cast<double>(outliers);
    results[kResultMse] = mse;
    results[kResultRmse] = rmse;
    results[kResultMae] = mae;
    results[kResultRae] = rae;
    results[kResultRse] = rse;
    results[kResultRrse] = rrse;
    results[kResultCorrelation] = correlation;
}

// The record pass of TestModelRecords with each gene decoded once into a
// fast program: the same outputs, marks, counts and callbacks. False, having
// changed nothing, when the reference pass must run (the reference path
// selected, script or user-defined functions, a gene that cannot be read
// completely); otherwise `completed` is false when the callback stopped the
// pass.
bool FastTestModelRecords(TestRecordProc callback, bool sizeOnly, int32_t& programSize, int32_t& undefinedRecords,
                          bool& completed) {
    ClearUpperVectorState();
    if (ReferencePathSelected()) return false;
    const RunState& s = runState;
    Population& p = population;
    if (!p.allocated || p.C < 1 || p.G <= 0 || p.R <= 0 || !FastPathAppliesTo(s)) return false;
    if (ScriptSession* session = ActiveScriptSession(); session != nullptr && session->HasHost()) return false;

    // Each gene decoded once; a gene that cannot be read completely is left
    // to the record-by-record evaluation.
    FastShape shape = RunShape();
    // The run may have allocated a whole population, but only chromosome 0 is compiled here.
    shape.chromosomes = 1;
    const LevelTable table = RunLevelTable();
    Programs programs;
    SizePrograms(programs, 1, shape);
    ProgramScratch scratch;
    SizeScratch(scratch, table, programs.capacity);
    std::vector<int32_t> sizes(static_cast<size_t>(p.G));
    std::vector<int32_t> usage(static_cast<size_t>(p.N), 0);
    CompileChromosome(RunKarvaCodes(), table, shape, p.chromosome(0), sizes.data(), usage.data(), 0, programs, scratch,
                      kRandomConstants ? p.constantsOf(0) : nullptr);
    // This is the last exit that hands the work to the reference pass. The steps so far filled
    // local buffers; the writes to the population start further down, and a false return after
    // them would break the promise made above.
    if (programs.complete[0] == 0) return false;

    // The records' values: for each record whether some function value was
    // not finite, and the linked output of the others (a size-only call
    // needs the first record alone).
    Columns columns;
    SizeColumns(columns, shape);
    LoadColumnRecords(columns, RunDataRows(), p.N, 0, p.R);
    const int32_t R = sizeOnly ? 1 : p.R;
    const int32_t N = p.N;
    const int32_t G = p.G;
    const size_t block = static_cast<size_t>(kBlock);
    // One block of working space for each gene and each program slot. The space is reused for
    // every block of records, so gene results have to be copied out before the next block starts.
    std::vector<double> buffers(static_cast<size_t>(G + programs.capacity) * block);
    std::vector<uint64_t> undefined(static_cast<size_t>(R), 0);
    std::vector<double> geneValues(static_cast<size_t>(G) * static_cast<size_t>(R));
    for (int32_t r0 = 0; r0 < R; r0 += kBlock) {
        const int32_t n = std::min(kBlock, R - r0);
        // Slots below N are input columns and hold all records, hence the r0 offset. Higher slots
        // are working buffers that hold one block and start at its first record: with N = 5, slot
        // 7 is the third buffer.
        const auto slot = [&](int32_t sl) -> double* {
            if (sl < N) return const_cast<double*>(columns.column(sl)) + r0;
            return buffers.data() + static_cast<size_t>(sl - N) * block;
        };
        uint64_t* bad = undefined.data() + r0;
        for (int32_t g = 0; g < G; ++g) {
            RunNodes(programs.nodesOf(static_cast<size_t>(g)), programs.counts[static_cast<size_t>(g)], slot,
                     [&](int32_t, const Node& node, double* out, const double* const* args) {
                         ApplyNodeOf<false>(node, out, args, n);
                         // Leaves go unchecked, as in the reference.
                         if (kRandomConstants && node.kernel == Kernel::Constant) return true;
                         // The top bit of the mark becomes 0 or 1 and is OR-ed in, so a non-finite
                         // value in the middle of a program stays noted even if a later function
                         // makes it finite again, as 1 / infinity = 0 does.
                         for (int32_t i = 0; i < n; ++i) bad[i] |= FiniteMark(out[i]) >> 63;
                         return true;
                     });
            const double* result = slot(programs.results[static_cast<size_t>(g)]);
            // Values are stored gene after gene: with R = 100, record 5 of gene 2 lies at 205. The
            // linking step below therefore starts at r and steps by R to collect one record's
            // genes.
            std::copy(result, result + n, geneValues.data() + static_cast<size_t>(g) * static_cast<size_t>(R) + static_cast<size_t>(r0));
        }
    }

    // The record-by-record pass of the reference, from those values.
    std::copy(sizes.begin(), sizes.end(), p.programSizesOf(0));
    std::copy(usage.begin(), usage.end(), p.symbolsUsageOf(0));
    int32_t total = 0;
    for (int32_t size : sizes) total += size;
    uint8_t& errorFree = p.isErrorFree[0];
    errorFree = 1;
    // All records are preset, not just those the pass reaches, so after an early stop or a
    // size-only call the rest hold output 0 and count as defined.
    for (int32_t r = 0; r < p.R; ++r) {
        p.modelOutput(r, 0) = 0.0;
        p.isDefined[static_cast<size_t>(r)] = 1;
    }
    completed = true;
    for (int32_t r = 0; r < p.R; ++r) {
        programSize = total;
        bool defined = undefined[static_cast<size_t>(r)] == 0;
        errorFree = defined ? 1 : 0;
        if (sizeOnly) {
            p.isDefined[static_cast<size_t>(r)] = defined ? 1 : 0;
            break;
        }
        if (defined) {
            double linked = 0.0;
            // Linking can fail although each gene was finite, for example when a product
            // overflows. The record then counts as undefined, though its linked value is still
            // stored.
            if (!LinkGeneOutputs(geneValues.data() + r, static_cast<size_t>(R), G, s.linkingFunction, linked))
                errorFree = 0;
            p.modelOutput(r, 0) = linked;
            defined = errorFree != 0;
        }
        if (!ReportTestRecord(callback, r, defined, undefinedRecords)) {
            completed = false;
            // True here means that the fast pass handled the call; the stop itself travels in
            // completed. Returning false would make the caller run all records again through the
            // reference pass.
            return true;
        }
    }
    return true;
}

}  // namespace

// Callers must free the population themselves, on failure too. The terminals are prepared between
// loading and allocation in every load path here, and that order should be kept.
int32_t LoadRunForCall(const char* runPath, const char* dataPath, int32_t selector) {
    // The records are always read: a null data path is a file that does not open.
    int32_t status = LoadRun(runPath, dataPath != nullptr ? dataPath : "", selector);
    if (status != StatusOk) return status;
    PrepareTerminals();
    return AllocatePopulation();
}

namespace {
// Tells later calls how the population still in memory was loaded. Each call that loads a run
// resets it to None first, so a failed load or a one-shot test cannot leave an old value behind.
SingleModelUse loadedFor = SingleModelUse::None;
}

// The stored use counts only while a population is allocated, so freeing the population is enough
// to invalidate it.
SingleModelUse LoadedSingleModel() { return population.allocated ? loadedFor : SingleModelUse::None; }

// On success the population stays allocated and its use is recorded. On any failure it is freed
// and the use stays None, so no half-loaded model can be taken for a usable one.
int32_t LoadSingleModel(const char* runPath, const char* dataPath, const int32_t* chromosome, SingleModelUse use,
                        const double* constants) {
    RunState& s = runState;
    loadedFor = SingleModelUse::None;
    FreePopulation();
    ResetRunState();
    int32_t status = LoadRun(runPath, dataPath, kTrainingSet);
    if (status == StatusOk) {
        PrepareTerminals();
        // Only the model itself is evaluated.
        s.populationSize = 1;
        status = AllocatePopulation();
    }
    if (status == StatusOk) {
        if constexpr (kRandomConstants) {
            if (use == SingleModelUse::TreeLayout) {
                status = MapTreeChromosome(chromosome);
            } else {
                CreateRandomConstants();
                status = chromosome != nullptr ? LoadSeedChromosome(chromosome, constants) : StatusInvalidChromosome;
            }
        } else {
            (void)constants;
            status = MapChromosome(chromosome);
        }
    }
    if (status != StatusOk) FreePopulation();
    else loadedFor = use;
    return status;
}

// Reads L symbol ids. An unknown id stops the copy with the earlier positions already overwritten,
// so after a failure chromosome 0 must not be evaluated; the callers here free the population in
// that case.
int32_t MapChromosome(const int32_t* symbolIds) {
    if (symbolIds == nullptr) return StatusUnknownSymbol;
    int32_t* chr = population.chromosome(0);
    for (int32_t i = 0; i < population.L; ++i) {
        const int32_t code = SymbolToCode(symbolIds[i]);
        if (code == kUnknownSymbolId) return StatusUnknownSymbol;
        chr[i] = code;
    }
    return StatusOk;
}

int32_t MapTreeChromosome(const int32_t* symbolIds) {
    if (symbolIds == nullptr) return StatusUnknownSymbol;
    const RunState& s = runState;
    int32_t* chr = population.chromosome(0);
    // Each gene spans W positions but only the first E are read from the caller. With W = 10 and E
    // = 7, positions 17 to 19 of the second gene are set to 0 whatever the caller put there.
    const int32_t W = s.geneLength, E = s.expressedLength();
    for (int32_t g = 0; g < s.genes; ++g) {
        for (int32_t i = 0; i < W; ++i) {
            const int32_t at = g * W + i;
            if (i >= E) {
                chr[at] = 0;
                continue;
            }
            const int32_t id = symbolIds[at];
            // Constant ids run downward from kFirstConstantSymbolId, so the difference is the
            // constant's index. With 10 constants per gene, an id 9 below the first is the last
            // one accepted and 10 below is refused. The id is stored as it came, without
            // SymbolToCode.
            if (id <= kFirstConstantSymbolId) {
                // A constant of the gene, shown as its caller code.
                if (kFirstConstantSymbolId - id >= s.constantsPerGene()) return StatusInvalidChromosome;
                chr[at] = id;
                continue;
            }
            const int32_t code = SymbolToCode(id);
            // Head positions accept any code from 1, while later ones start above the functions.
            // With 4 functions and 1 user-defined function the lowest code there is 6, which keeps
            // out symbols that would need arguments beyond the end of the gene.
            const int32_t low = i < s.head ? 1 : s.functionCount + s.udfCount + 1;
            if (code == kUnknownSymbolId || code < low || code > s.placeholderCode()) return StatusInvalidChromosome;
            chr[at] = code;
        }
    }
    return StatusOk;
}

// Tries the fast pass first and falls back to decoding and evaluating record by record. Both must
// leave the same outputs, marks and counts, so a change to one belongs in the other. programSize
// is overwritten, but undefinedRecords is only incremented, so callers start it at 0. False means
// that the callback stopped the pass.
bool TestModelRecords(TestRecordProc callback, bool sizeOnly, int32_t& programSize, int32_t& undefinedRecords) {
    if (bool completed = true; FastTestModelRecords(callback, sizeOnly, programSize, undefinedRecords, completed))
        return completed;
    const RunState& s = runState;
    Population& p = population;
    uint8_t& errorFree = p.isErrorFree[0];
    errorFree = 1;
    for (int32_t r = 0; r < p.R; ++r) {
        p.modelOutput(r, 0) = 0.0;
        p.isDefined[static_cast<size_t>(r)] = 1;
    }
    for (int32_t r = 0; r < p.R; ++r) {
        // The mark restarts with each record; otherwise one undefined record would make all later
        // ones undefined too.
        errorFree = 1;
        // The genes are decoded again for every record, so the size has to restart as well.
        // Without this, a model of size 12 over 100 records would report 1200.
        programSize = 0;
        std::fill(p.symbolsUsageOf(0), p.symbolsUsageOf(0) + p.N, 0);
        bool defined = true;
        for (int32_t g = 0; g < p.G; ++g) {
            DecodeGene(0, g);
            // After the first undefined gene the others are still decoded, because their sizes are
            // needed, but no longer evaluated.
            if (defined) defined = EvaluateGeneForCall(0, g, r);
            programSize += p.programSizesOf(0)[g];
        }
        // One record is enough to learn the size. This path leaves before linking and reporting,
        // so the callback is not called and undefinedRecords is not raised.
        if (sizeOnly) {
            p.isDefined[static_cast<size_t>(r)] = defined ? 1 : 0;
            break;
        }
        if (defined) {
            LinkGenes(0, r, s.linkingFunction);
            // errorFree refers to the population's own mark, which LinkGenes can clear, so it must
            // be read again after the call.
            defined = errorFree != 0;
        }
        if (!ReportTestRecord(callback, r, defined, undefinedRecords)) return false;
    }
    return true;
}

bool ReportTestRecord(TestRecordProc callback, int32_t r, bool defined, int32_t& undefinedRecords) {
    const RunState& s = runState;
    Population& p = population;
    p.isDefined[static_cast<size_t>(r)] = defined ? 1 : 0;
    double value = p.modelOutput(r, 0);
    // The threshold itself belongs to class 1: an output of 0.5 with threshold 0.5 is reported as
    // 1. Only the reported value is rounded; the stored model output keeps its full value.
    if (isClassification(s.problemCategory)) value = value >= s.threshold ? 1.0 : 0.0;
    int32_t errorFlag = 0;
    // Comes after the rounding so that an undefined record is reported as 0 with the error flag
    // whatever its output was. It is counted even when there is no callback.
    if (!defined) {
        ++undefinedRecords;
        value = 0.0;
        errorFlag = 1;
    }
    if (callback == nullptr) return true;
    int32_t keepGoing = 1;
    callback(r, value, errorFlag, &keepGoing);
    return keepGoing != 0;
}

int32_t TestingMain(TestRecordProc recordCallback, int32_t dataSetSelector, int32_t sizeOnly, const char* runPath,
                    int32_t* programSize, double* results, const int32_t* chromosome, const double* constants) {
    RunGuard guard;
    if (!guard.acquired()) return StatusBusy;
    RunState& s = runState;
    // Declared after the guard and so destroyed before it: the population is freed while the run
    // is still held.
    PopulationScope freeAtEnd;
    loadedFor = SingleModelUse::None;
    ResetRunState();
    int32_t status = LoadRunForCall(runPath, runPath, dataSetSelector);
    if (status != StatusOk) return status;
    // Needs the problem category from the loaded run, so it cannot start earlier. It stays in
    // scope to the end because both the record pass and a custom fitness may call scripts.
    ScriptSession scripts;
    status = scripts.Start(s.problemCategory);
    if (status != StatusOk) return status;
    s.previousBestFitness = 0.0;
    if constexpr (kRandomConstants) {
        // The model with its constants into chromosome 0, over drawn ones.
        CreateRandomConstants();
        if (chromosome == nullptr || LoadSeedChromosome(chromosome, constants) != StatusOk)
            return StatusInvalidChromosome;
    } else {
        (void)constants;
        // An id outside the function set breaks the rules like a misplaced one.
        if (MapChromosome(chromosome) != StatusOk || !IsValidChromosome()) return StatusInvalidChromosome;
    }

    int32_t size = 0, undefinedRecords = 0;
    // A stop by the callback is not an error. The call ends with StatusOk, but programSize and
    // results are not written.
    if (!TestModelRecords(recordCallback, sizeOnly == 1, size, undefinedRecords)) return StatusOk;

    // ModelFitness works on bestIndex, so it must point at the tested model. It also has to run
    // before FillResults, which reads fitnesses[0], and it rounds the outputs in place for
    // classification ids, so the statistics after it see rounded values.
    s.bestIndex = 0;
    int32_t outliers = 0;
    ModelFitness(&outliers);
    TestingClassificationStatistics();
    // A custom fitness has a separate maximum for each data set, so the one for the set just
    // tested replaces the loaded value.
    if (s.fitnessId == 13) s.maxFitness = dataSetSelector == kTrainingSet ? s.cffTrainMaxFitness : s.cffTestMaxFitness;
    if (programSize != nullptr) *programSize = size;
    if (results != nullptr) FillResults(results, undefinedRecords, outliers);
    return StatusOk;
}

int32_t TestModelMain(const char* runPath, const char* dataPath, const int32_t* chromosome, double* fitness,
                      const double* constants) {
    RunGuard guard;
    if (!guard.acquired()) return StatusBusy;
    RunState& s = runState;
    PopulationScope freeAtEnd;
    loadedFor = SingleModelUse::None;
    // The run state is not reset first: settings the run file lacks keep the
    // values of the last load.
    int32_t status = LoadRunForCall(runPath, dataPath, kTrainingSet);
    if (status != StatusOk) return status;
    ScriptSession scripts;
    status = scripts.Start(s.problemCategory);
    if (status != StatusOk) return status;
    if constexpr (kRandomConstants) status = chromosome != nullptr ? LoadSeedChromosome(chromosome, constants)
                                                                    : StatusInvalidChromosome;
    else status = MapChromosome(chromosome);
    if (status != StatusOk) return status;
    int32_t size = 0, undefinedRecords = 0;
    // Without a callback nothing can stop the pass, so its return value carries no news and is
    // dropped.
    TestModelRecords(nullptr, false, size, undefinedRecords);
    s.bestIndex = 0;
    int32_t outliers = 0;
    ModelFitness(&outliers);
    RunStatistics();
    if (fitness != nullptr) *fitness = population.fitnesses[0];
    return StatusOk;
}

int32_t CalculateModelSizeMain(const char* runPath, const int32_t* chromosome, int32_t* geneSizes,
                               const double* constants) {
    RunGuard guard;
    if (!guard.acquired()) return StatusBusy;
    RunState& s = runState;
    PopulationScope freeAtEnd;
    loadedFor = SingleModelUse::None;
    ResetRunState();
    // Calls LoadRun directly with a null data path, since LoadRunForCall would always read the
    // records.
    int32_t status = LoadRun(runPath, nullptr, kTrainingSet);
    if (status != StatusOk) return status;
    // No data: the sizes depend on the chromosome alone.
    s.sampleCount = 0;
    PrepareTerminals();
    s.populationSize = 1;
    status = AllocatePopulation();
    if (status != StatusOk) return status;
    if (chromosome == nullptr) return StatusInvalidChromosome;
    status = LoadSeedChromosome(chromosome, constants);
    if (status != StatusOk) return status;
    // Decoding alone fills the gene sizes, so nothing is evaluated. geneSizes needs room for G
    // values; when it is null the call still checks the run and the chromosome and reports the
    // status.
    for (int32_t g = 0; g < population.G; ++g) {
        DecodeGene(0, g);
        if (geneSizes != nullptr) geneSizes[g] = population.programSizesOf(0)[g];
    }
    return StatusOk;
}

void ProgramSizesOfBest(int32_t count, double* averageSize, int32_t* sizes) {
    if (!Live()) return;
    if (sizes != nullptr) {
        // A count above G is cut to G, and one of zero or less writes nothing.
        const int32_t n = std::min(count, population.G);
        for (int32_t i = 0; i < n; ++i) sizes[i] = population.programSizesOf(0)[i];
    }
    if (averageSize != nullptr) *averageSize = runState.averageProgramSize;
}

void AllSizes(int32_t geneCount, int32_t chromosomeCount, int32_t* sizes) {
    if (!Live() || sizes == nullptr) return;
    // Only the first geneCount genes are summed: sizes 4, 7, 3 with a geneCount of 2 give 11. A
    // negative count is treated as 0 and gives sums of 0.
    const int32_t genes = std::clamp(geneCount, 0, population.G);
    const int32_t n = std::min(chromosomeCount, population.C);
    for (int32_t j = 0; j < n; ++j) {
        const int32_t* row = population.programSizesOf(j);
        int32_t sum = 0;
        for (int32_t g = 0; g < genes; ++g) sum += row[g];
        sizes[j] = sum;
    }
}

void AllFitnesses(int32_t count, double* fitnesses) {
    if (!Live() || fitnesses == nullptr) return;
    const int32_t n = std::min(count, population.C);
    for (int32_t i = 0; i < n; ++i) fitnesses[i] = population.fitnesses[static_cast<size_t>(i)];
}

void BestUsage(int32_t* usage) {
    if (!BestIsLive() || usage == nullptr) return;
    const int32_t* row = population.symbolsUsageOf(runState.bestIndex);
    // Writes N counts, so the caller's array must have room for every symbol.
    std::copy(row, row + population.N, usage);
}

void ModelValues(int32_t first, int32_t last, double* values) {
    if (!BestIsLive() || values == nullptr || first > last) return;
    // Only the records that exist are written; the caller's slots for the
    // others stay as they were.
    const int64_t from = std::max<int64_t>(first, 0);
    // The bounds and the loop counter are 64-bit so that the subtraction, the offset and the
    // increment cannot overflow at extreme arguments. Slots are counted from first: with first =
    // -2, last = 3 and R = 3, records 0 to 2 go to values[2] to values[4].
    const int64_t to = std::min<int64_t>(last, static_cast<int64_t>(population.R) - 1);
    const double* outputs = ModelOutputsOf(runState.bestIndex);
    for (int64_t r = from; r <= to; ++r) values[r - first] = outputs[r];
}

int32_t BestModel(int32_t* chromosome) {
    if (!BestIsLive() || chromosome == nullptr) return 0;
    const int32_t* chr = population.chromosome(runState.bestIndex);
    // Codes are turned back into the caller's symbol ids. The array needs L places, and the
    // returned length is 0 when nothing was written.
    for (int32_t i = 0; i < population.L; ++i) chromosome[i] = CodeToSymbol(chr[i]);
    return population.L;
}

}  // namespace tal3ff
