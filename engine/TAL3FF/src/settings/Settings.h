// Run settings, function catalogue, data rows and the scalar run state.
//
// The engine keeps one run state per process (`runState`). Every export that
// loads a run starts with ResetRunState and replaces it; the settings, sizes
// and scalar statistics of the last load stay until the next one.
#pragma once

#include "TAL3FFTypes.h"
#include "Variant.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tal3ff {

// Status codes shared by the exports (0 is success), as the exports' header
// names them.
enum Status : int32_t {
    StatusOk = TAL3FF_OK,
    StatusStoppedEvolution = TAL3FF_STOPPED_EVOLUTION,
    StatusStoppedTesting = TAL3FF_STOPPED_TESTING,
    StatusTestingUndefined = TAL3FF_TESTING_UNDEFINED,
    StatusSizeZero = TAL3FF_SIZE_ZERO,
    StatusScriptUdf = TAL3FF_SCRIPT_UDF,
    StatusSettings = TAL3FF_SETTINGS,
    StatusDataSet = TAL3FF_DATA_SET,
    StatusUnknownSymbol = TAL3FF_UNKNOWN_SYMBOL,
    StatusAllocation = TAL3FF_ALLOCATION,
    StatusStoppedInitial = TAL3FF_STOPPED_INITIAL,
    StatusScriptHost = TAL3FF_SCRIPT_HOST,
    StatusNoViablePopulation = TAL3FF_NO_VIABLE_POPULATION,
    StatusInvalidChromosome = TAL3FF_INVALID_CHROMOSOME,
    // The run history file could not be written.
    StatusHistoryWrite = TAL3FF_HISTORY_WRITE,
    // A setting is outside what the engine can run (for example more
    // chromosomes than the distinct-index draw can find).
    StatusSettingOutOfRange = TAL3FF_SETTING_RANGE,
    // An export that replaces the run state was called while another call
    // (an evolution, a model test) is still running, from one of its callbacks.
    StatusBusy = TAL3FF_BUSY,
    // A dynamically defined function takes more arguments than a script call
    // passes (four).
    StatusScriptArity = TAL3FF_SCRIPT_ARITY,
    // A script operation failed while the user-defined function values were
    // computed (-4 is any other failure of that step).
    StatusScriptUdfRun = TAL3FF_SCRIPT_UDF_RUN,
    StatusOutOfMemory = TAL3FF_OUT_OF_MEMORY,
    // A script ran past its time-out or its memory cap; the call ended there.
    StatusScriptStopped = TAL3FF_SCRIPT_STOPPED,
};

// Largest population the engine accepts: the distinct-chromosome draw of the
// operators picks indexes from a 15-bit generator.
constexpr int32_t kMaxPopulation = 32768;

// Problem categories.
constexpr int32_t kCategoryRegression = 0;
constexpr int32_t kCategoryClassification = 1;
constexpr int32_t kCategoryTimeSeries = 2;
constexpr int32_t kCategoryLogic = 3;

inline bool isClassification(int32_t category) { return category == 1 || category == 3; }

// Item types of a catalogue entry.
constexpr int32_t kItemBuiltIn = 0;
constexpr int32_t kItemScript = 1;
constexpr int32_t kItemUserFunction = 2;
constexpr int32_t kItemTerminal = 1000;

// Historical minimum sizes of the fixed tables; larger runs grow them.
constexpr int32_t kMinLevelRowWidth = 1539;
constexpr int32_t kMinUdfSlots = 100;

// One symbol of the function catalogue, in code order (code = index + 1).
struct FunctionEntry {
    std::string symbol;      // "d0", "d1", ... for terminals
    std::string scriptText;  // script definition; empty for terminals
    int32_t symbolId = 0;    // caller's id: function-set idx, or -1 - k for terminal k
    int32_t arity = 0;       // 0 for terminals; unused for user-defined functions
    int32_t code = 0;        // internal code, index + 1
    int32_t itemType = 0;    // kItemBuiltIn, kItemScript, kItemUserFunction, kItemTerminal
    int32_t weight = 0;      // weight; copy number for user-defined functions
};

// The settings of the random constants (namespace set_ncs), read only by
// the engine with constants. Every load starts them from these defaults, so
// a key the run file lacks never takes the value of an earlier run's.
struct ConstantSettings {
    int32_t perGene = 0;          // NCnumconsts: constants of each gene
    double lowerBound = 0.0;      // NClbound
    double upperBound = 0.0;      // NCubound
    double mutationRate = 0.0;    // NCmutation: random-constant mutation
    double dcMutationRate = 0.0;  // NCdcMutation
    double dcTranspRate = 0.0;    // NCdcTransp
    double dcInversionRate = 0.0; // NCdcInversion
    char type = 'I';              // NCtype 1: 'F' real constants; any other value 'I' integer constants
};

struct RunState {
    // --- settings read from RunParameters -------------------------------
    int32_t problemCategory = 0;
    int32_t populationSize = 0;     // C
    int32_t linkingFunction = 0;
    int32_t head = 0;               // H
    int32_t genes = 0;              // G
    bool saveRunHistory = false;    // set_gen#SaveRunHistory is exactly "1"
    int32_t tsTestSamples = 0;      // kept across loads
    int32_t tsEmbeddDim = 0;        // kept across loads
    int32_t tsIsTesting = 0;        // kept across loads, 0 or 1
    int32_t terminalCount = 0;      // N
    int32_t sampleCount = 0;        // number of records of the loaded set
    double threshold = 0.0;
    double selectionRange = 0.0;
    double precision = 0.0;
    std::string customFitnessText;
    double cffTrainMaxFitness = 0.0;  // kept across loads
    double cffTestMaxFitness = 0.0;   // kept across loads
    int32_t cffTimeout = 0;         // within limits::ScriptTimeout, or 0 or less for the default
    // A script of this call ran past its time-out or its memory cap: every
    // later script call of the call is skipped and the call ends.
    bool scriptStopped = false;
    double mutationRate = 0.0;
    double twoPointRecRate = 0.0;
    double onePointRecRate = 0.0;
    double geneRecRate = 0.0;
    double geneTranspRate = 0.0;
    double risRate = 0.0;
    double isRate = 0.0;
    double inversionRate = 0.0;
    int32_t fitnessId = 0;          // final id (parsimony already applied)
    bool withParsimony = false;
    bool useUdfs = false;

    ConstantSettings constants;     // set anew by every load

    // --- function catalogue ----------------------------------------------
    int32_t functionCount = 0;      // F: function codes 1..F (weight copies)
    int32_t udfCount = 0;           // U: codes F+1..F+U
    int32_t maxArity = 0;
    int32_t minArity = 1;
    std::vector<FunctionEntry> catalogue;   // F + U + N entries after PrepareTerminals
    std::vector<int32_t> functionIds;       // by code - 1: evaluator id (= symbolId)
    std::vector<int32_t> arities;           // by code - 1
    std::vector<int32_t> codes;             // by code - 1: the code itself

    // --- derived sizes -----------------------------------------------------
    int32_t tail = 0;               // T
    int32_t dcLength = 0;           // D: T with random constants, else 0
    int32_t geneLength = 0;         // W = H + T + D (the stride of the genes)
    int32_t chromosomeLength = 0;   // L = W * G
    int32_t levelCount = 0;         // H + 1
    int32_t levelWidth = 0;         // (maxArity - 1) * H + 2
    int32_t levelRowWidth = kMinLevelRowWidth;  // row stride of the level tables
    int32_t udfSlots = kMinUdfSlots;            // per-record slots of udfValues
    int32_t outputsCap = 0;         // outputs per history record; set by training loads only
    int32_t maxProgramSize = 0;     // G * (H + T)
    int32_t minProgramSize = 0;     // G

    // --- fitness maxima (5.140) --------------------------------------------
    double maxFitness = 0.0;
    double rawMaxFitness = 0.0;
    double parsimonyWeight = 0.0;

    // --- data rows -----------------------------------------------------------
    // Record i holds N + 1 reals at data[i * dataStride]: the terminal values,
    // then the target.
    std::vector<double> data;
    int32_t dataRows = 0;
    int32_t dataStride = 0;
    std::vector<double> udfValues;           // records * udfSlots
    std::vector<double> tsTestingValues;     // tsTestSamples values (category 2)

    // --- target statistics (PrepareTerminals) -----------------------------
    double targetSum = 0.0;
    double targetSpread = 0.0;
    double targetMean = 0.0;
    double targetSumOfSquares = 0.0;
    int32_t majorityCount = 0;

    // --- scalar run statistics ---------------------------------------------
    double bestFitness = 0.0;
    int32_t bestIndex = 0;
    double previousBestFitness = 0.0;
    double averageFitness = 0.0;
    double averageProgramSize = 0.0;
    double rSquare = 0.0;
    double accuracy = 0.0;
    int32_t truePositives = 0;
    int32_t falseNegatives = 0;
    int32_t falsePositives = 0;
    int32_t trueNegatives = 0;
    double testingAccuracy = 0.0;
    double classificationError = 0.0;
    double sensitivity = 0.0;
    double specificity = 0.0;
    double positivePredictiveValue = 0.0;
    double negativePredictiveValue = 0.0;

    const double* dataRow(int32_t record) const { return data.data() + static_cast<size_t>(record) * static_cast<size_t>(dataStride); }
    double* dataRow(int32_t record) { return data.data() + static_cast<size_t>(record) * static_cast<size_t>(dataStride); }
    double target(int32_t record) const { return dataRow(record)[terminalCount]; }
    int32_t symbolCount() const { return functionCount + udfCount + terminalCount; }
    bool isFunctionCode(int32_t code) const { return code >= 1 && code <= functionCount; }
    bool isUdfCode(int32_t code) const { return code > functionCount && code <= functionCount + udfCount; }
    bool isTerminalCode(int32_t code) const { return code > functionCount + udfCount && code <= symbolCount(); }
    // With random constants: the placeholder "?" follows the terminals, and
    // constant k of a gene is firstConstantCode() + k (the Dc's symbols).
    int32_t placeholderCode() const { return symbolCount() + 1; }
    int32_t firstConstantCode() const { return symbolCount() + 2; }
    int32_t constantsPerGene() const { return kRandomConstants ? constants.perGene : 0; }
    // Head and tail: what decoding reads of a gene.
    int32_t expressedLength() const { return head + tail; }
};

// The process-wide run state.
extern RunState runState;

// Data-set selector: 1 the training set and keys, anything else the testing set.
constexpr int32_t kTrainingSet = 1;
constexpr int32_t kTestingSet = 2;

// Resets sizes, counts, best-so-far values, classification figures (accuracy
// included), target statistics, operator rates and the fitness settings.
void ResetRunState();

// Reads the run parameters, the function set and the user-defined functions.
// 0, StatusSettings (file or function set unreadable), StatusOutOfMemory,
// StatusSettingOutOfRange (population above kMaxPopulation).
int32_t LoadRunSettings(const char* runPath, int32_t selector);

// Derives the sizes, allocates the data rows and the user-function values and
// sets the maximum fitness. 0, StatusSizeZero or StatusOutOfMemory.
int32_t ComputeSizes();

// Reads the records of the training (1) or testing set. 0 or StatusDataSet
// (also when the table holds fewer rows than the sample count).
int32_t LoadDataSet(const char* runPath, int32_t selector);

// One load of a run through one connection to its file: LoadRunSettings,
// ComputeSizes, then LoadDataSet of dataPath (through the same connection
// when it is the run file's own path; nothing when it is null). The first
// non-zero status.
int32_t LoadRun(const char* runPath, const char* dataPath, int32_t selector);

// Target statistics and the terminal entries of the catalogue.
void PrepareTerminals();

// Data rows: records * (columns + 1) reals, zeroed. 0 or StatusAllocation.
int32_t AllocateDataRows(int32_t rows, int32_t columns);
void FreeDataRows();

int32_t ParsimonyFitnessId(int32_t fitnessId);
bool UsesScriptFunctions();
// Index of the first of the F function entries with that id, or -1.
int32_t FindFunctionEntry(int32_t symbolId);

std::string IntegerText(int32_t value);
std::string RealText(double value);

}  // namespace tal3ff
