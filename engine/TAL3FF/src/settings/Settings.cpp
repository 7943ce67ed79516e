#include "Settings.h"

#include "Fitness.h"
#include "Population.h"
#include "RunFileAccess.h"
#include "RunFileFormat/GeneShape.h"
#include "RunFileFormat/ParameterKeys.h"
#include "RunFileFormat/SettingLimits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

namespace tal3ff {

RunState runState;

namespace {

// Historical caps of the outputs kept per history record.
constexpr int32_t kClassificationOutputsCap = 50;
constexpr int32_t kOtherOutputsCap = 500;

using RunFileFormat::ParameterKey;
using RunFileFormat::ValueColumn;
namespace keys = RunFileFormat::keys;

// Opens the run file; false when it cannot be opened (the connection stays closed).
bool OpenRunFile(CppSQLite3DB& db, const char* path) {
    try {
        db.OpenFile(path);
        return true;
    } catch (const CppSQLite3Exception&) {
        return false;
    }
}

template <typename T>
constexpr ValueColumn columnFor() {
    if constexpr (std::is_same_v<T, int32_t>) return ValueColumn::Integer;
    else if constexpr (std::is_same_v<T, double>) return ValueColumn::Real;
    else return ValueColumn::Text;
}

// Reads a run parameter from the value column of its type code: 0, or the
// access layer's error code with the target left as it was. A missing row
// leaves the target too. The target's type must be that column's.
template <const ParameterKey& Key, typename T>
int32_t ReadParameter(CppSQLite3DB& db, T& target) {
    constexpr ValueColumn column = RunFileFormat::columnOf(Key.type);
    static_assert(column == columnFor<T>(), "the type code of the key stores it in another column");
    // The key is the catalogue's constant, never caller text.
    std::string sql = "SELECT ";
    sql.append(RunFileFormat::columnName(column)).append(" FROM RunParameters WHERE namespace = '");
    sql.append(Key.nameSpace()).append("' AND element='").append(Key.element()).append("';");
    try {
        std::unique_ptr<CppSQLite3Query> q(db.RunQuery(sql.c_str()));
        if (!q->AtEnd()) {
            if constexpr (column == ValueColumn::Integer) target = q->IntField(0, 0);
            else if constexpr (column == ValueColumn::Real) target = q->RealField(0, 0.0);
            else target = q->TextField(0, "");
        }
        return 0;
    } catch (const CppSQLite3Exception& e) {
        return e.ErrorCode();
    }
}

// A rate of the genetic operators; above 1 is taken as 1, since more distinct
// chromosomes than the population holds cannot be chosen, and below 0 (a
// damaged file) as 0: the operator is not applied.
template <const ParameterKey& Key>
void ReadRate(CppSQLite3DB& db, double& rate) {
    ReadParameter<Key>(db, rate);
    if (rate > 1.0) rate = 1.0;
    if (!(rate >= 0.0)) rate = 0.0;
}

// The set_ncs keys, in their order, over the defaults. A run file without an
// NCtype row gives integer constants.
[[maybe_unused]] void ReadConstantSettings(CppSQLite3DB& db, ConstantSettings& c) {
    c = ConstantSettings{};
    ReadParameter<keys::set_ncs::NCnumconsts>(db, c.perGene);
    ReadParameter<keys::set_ncs::NClbound>(db, c.lowerBound);
    ReadParameter<keys::set_ncs::NCubound>(db, c.upperBound);
    ReadRate<keys::set_ncs::NCmutation>(db, c.mutationRate);
    ReadRate<keys::set_ncs::NCdcMutation>(db, c.dcMutationRate);
    ReadRate<keys::set_ncs::NCdcTransp>(db, c.dcTranspRate);
    ReadRate<keys::set_ncs::NCdcInversion>(db, c.dcInversionRate);
    int32_t type = 0;
    ReadParameter<keys::set_ncs::NCtype>(db, type);
    c.type = type == 1 ? 'F' : 'I';
}

int32_t ReadSelectedModelFitness(CppSQLite3DB& db, int32_t which, double& target) {
    try {
        std::unique_ptr<CppSQLite3Query> q(db.RunQuery(
            which == 0 ? "SELECT TrainFitness FROM ModelStats s, Models m WHERE s.ModelId = m.Id and m.Selected = 1;"
                       : "SELECT TestFitness FROM ModelStats s, Models m WHERE s.ModelId = m.Id and m.Selected = 1;"));
        target = q->AtEnd() ? 0.0 : q->RealField(0, 0.0);
        return 0;
    } catch (const CppSQLite3Exception& e) {
        return e.ErrorCode();
    }
}

// Half away from zero to `decimals` decimals: trunc((x * 10^(d+1) +- 5) / 10) / 10^d.
double RoundToDecimals(double x, int decimals) {
    double up = std::pow(10.0, decimals + 1);
    double down = std::pow(10.0, decimals);
    double shifted = x * up;
    shifted = x < 0 ? shifted - 5.0 : shifted + 5.0;
    return std::trunc(shifted / 10.0) / down;
}

// The C library's integer conversion of a text: leading blanks, an optional
// sign, digits; anything after them is ignored and no digits give 0.
int32_t CIntegerConversion(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    const char* first = text.data() + i;
    auto r = std::from_chars(first, text.data() + text.size(), value);
    if (r.ec != std::errc()) return 0;
    return static_cast<int32_t>(negative ? -value : value);
}

int32_t LoadTimeSeriesTestingSet(CppSQLite3DB& db, std::vector<double>& values, int32_t count) {
    try {
        std::unique_ptr<CppSQLite3Query> q(db.RunQuery("SELECT * FROM TimeSeriesTestingSet"));
        for (int32_t i = 0; i < count && !q->AtEnd(); ++i) {
            values[static_cast<size_t>(i)] = q->RealField(0, 0.0);
            q->StepRow();
        }
        return 0;
    } catch (const CppSQLite3Exception&) {
        return StatusDataSet;
    }
}

// The most codes the weights of the functions and user-defined functions may
// give together, far above what a run of the workbench holds (its lists stop
// at a total weight of 1,024): a damaged file's weight of 2^31 would
// otherwise fill the catalogue for minutes.
constexpr int64_t kMaxWeightedCodes = 65536;

// Reads the selected functions of the dynamic part: one catalogue entry per
// weight unit. 0; -1 when the table cannot be read (what was read stays);
// StatusSettingOutOfRange when the weights give more than kMaxWeightedCodes
// or a function has a negative arity.
int32_t LoadFunctionSet(CppSQLite3DB& db) {
    RunState& s = runState;
    s.catalogue.clear();
    s.functionIds.clear();
    s.arities.clear();
    s.codes.clear();
    s.minArity = 1;
    s.maxArity = 0;
    s.functionCount = 0;
    try {
        std::unique_ptr<CppSQLite3Query> q(db.RunQuery("SELECT * FROM FunctionSet WHERE type = '0' AND selected = 1;"));
        while (!q->AtEnd()) {
            int32_t weight = q->IntField("weight", 0);
            std::string symbol = q->TextField("symbol", "");
            int32_t itemType = q->IntField("itemtype", 0);
            int32_t arity = q->IntField("arity", 0);
            int32_t idx = q->IntField("idx", 0);
            std::string definition = q->TextField("definition", "");
            std::string script;
            if (itemType == kItemBuiltIn) script = definition;
            else if (itemType == kItemScript) script = "function " + symbol + q->TextField("paramlst", "") + definition;
            if (static_cast<int64_t>(s.functionCount) + weight > kMaxWeightedCodes) return StatusSettingOutOfRange;
            if (arity < 0) return StatusSettingOutOfRange;  // only a damaged file holds one
            for (int32_t copy = 0; copy < weight; ++copy) {
                s.functionCount += 1;
                FunctionEntry e;
                e.symbol = symbol;
                e.scriptText = script;
                e.symbolId = idx;
                e.arity = arity;
                e.code = s.functionCount;
                e.itemType = itemType;
                e.weight = weight;
                s.catalogue.push_back(std::move(e));
                s.functionIds.push_back(idx);
                s.arities.push_back(arity);
                s.maxArity = std::max(s.maxArity, arity);
            }
            q->StepRow();
        }
        return 0;
    } catch (const CppSQLite3Exception&) {
        return -1;
    }
}

// Reads the selected user-defined functions (static part) after the functions.
// Errors end the reading silently.
void LoadUserFunctions(CppSQLite3DB& db) {
    RunState& s = runState;
    s.udfCount = 0;
    try {
        std::unique_ptr<CppSQLite3Query> q(db.RunQuery("SELECT * FROM FunctionSet WHERE type = '1' AND selected = 1;"));
        while (!q->AtEnd()) {
            int32_t weight = q->IntField("weight", 0);
            std::string symbol = q->TextField("symbol", "");
            int32_t idx = q->IntField("idx", 0);
            std::string definition = q->TextField("definition", "");
            // Beyond the most weighted codes the reading ends, as at an error.
            if (static_cast<int64_t>(s.functionCount) + s.udfCount + weight > kMaxWeightedCodes) return;
            for (int32_t copy = 0; copy < weight; ++copy) {
                FunctionEntry e;
                e.symbol = symbol;
                e.symbolId = idx;
                e.scriptText = "function " + symbol + "()" + definition;
                e.code = s.functionCount + s.udfCount + 1;
                e.itemType = kItemUserFunction;
                e.weight = copy + 1;
                s.catalogue.push_back(std::move(e));
                s.functionIds.push_back(idx);
                s.arities.push_back(0);
                s.udfCount += 1;
            }
            q->StepRow();
        }
    } catch (const CppSQLite3Exception&) {
    }
}

}  // namespace

void ResetRunState() {
    RunState& s = runState;
    s.populationSize = s.head = s.genes = s.tail = s.dcLength = s.geneLength = s.chromosomeLength = 0;
    s.linkingFunction = 0;
    s.functionCount = s.udfCount = s.terminalCount = s.maxArity = s.sampleCount = 0;
    s.levelCount = s.levelWidth = 0;
    s.bestFitness = 0.0;
    s.bestIndex = 0;
    s.previousBestFitness = 0.0;
    s.averageFitness = 0.0;
    s.maxFitness = 0.0;
    s.rSquare = 0.0;
    s.truePositives = s.falseNegatives = s.falsePositives = s.trueNegatives = 0;
    // Reset with the rest, so that a regression run never reports the
    // accuracy of an earlier classification run of the process.
    s.accuracy = 0.0;
    s.testingAccuracy = s.classificationError = s.sensitivity = s.specificity = 0.0;
    s.positivePredictiveValue = s.negativePredictiveValue = 0.0;
    s.targetSum = s.targetSpread = s.targetMean = s.targetSumOfSquares = 0.0;
    s.majorityCount = 0;
    s.mutationRate = s.twoPointRecRate = s.onePointRecRate = s.geneRecRate = 0.0;
    s.geneTranspRate = s.risRate = s.isRate = s.inversionRate = 0.0;
    s.threshold = s.selectionRange = s.precision = 0.0;
    s.cffTimeout = 0;
    s.scriptStopped = false;
    s.customFitnessText.clear();
}

namespace {

// The loaders over an open run file; the path forms below open it themselves.
int32_t LoadRunSettings(CppSQLite3DB& db, int32_t selector) {
    RunState& s = runState;
    try {
        int32_t category = 10000;
        ReadParameter<keys::set_gen::ProblemCategory>(db, category);
        s.problemCategory = category;
        ReadParameter<keys::set_gen::Chromosomes>(db, s.populationSize);
        ReadParameter<keys::set_gen::LinkingFunction>(db, s.linkingFunction);
        ReadParameter<keys::set_gen::Head>(db, s.head);
        ReadParameter<keys::set_gen::Genes>(db, s.genes);
        std::string text;
        ReadParameter<keys::set_gen::SaveRunHistory>(db, text);
        s.saveRunHistory = text == "1";
        ReadParameter<keys::set_gen::tsTestSamples>(db, s.tsTestSamples);
        ReadParameter<keys::set_gen::tsEmbeddDim>(db, s.tsEmbeddDim);
        int32_t tsIsTesting = s.tsIsTesting;
        ReadParameter<keys::set_gen::tsIsTesting>(db, tsIsTesting);
        s.tsIsTesting = tsIsTesting == 1 ? 1 : 0;
        s.tsTestingValues.clear();
        if (s.problemCategory == kCategoryTimeSeries && s.tsIsTesting == 1) {
            // Nothing is sized from a count beyond the setting's range (a
            // billion predictions in a damaged file).
            if (!RunFileFormat::limits::TestingPredictions.contains(s.tsTestSamples)) return StatusSettingOutOfRange;
            try {
                s.tsTestingValues.assign(static_cast<size_t>(std::max(s.tsTestSamples, 0)), 0.0);
            } catch (const std::bad_alloc&) {
                return StatusOutOfMemory;
            }
            LoadTimeSeriesTestingSet(db, s.tsTestingValues, s.tsTestSamples);
        }
        double selectedFitness = 0.0;
        if (selector == kTrainingSet) {
            ReadParameter<keys::data::train_TerminalCount>(db, s.terminalCount);
            ReadParameter<keys::data::train_Samples>(db, s.sampleCount);
            s.outputsCap = std::min(s.sampleCount, isClassification(s.problemCategory) ? kClassificationOutputsCap
                                                                                        : kOtherOutputsCap);
            ReadSelectedModelFitness(db, 0, selectedFitness);
            s.previousBestFitness = RoundToDecimals(selectedFitness, 10);
        } else {
            ReadParameter<keys::data::test_TerminalCount>(db, s.terminalCount);
            ReadParameter<keys::data::test_Samples>(db, s.sampleCount);
            ReadSelectedModelFitness(db, 1, selectedFitness);
            s.previousBestFitness = RoundToDecimals(selectedFitness, 8);
        }
        ReadParameter<keys::set_ff::Threshold>(db, s.threshold);
        ReadParameter<keys::set_ff::SelectionRange>(db, s.selectionRange);
        ReadParameter<keys::set_ff::Precision>(db, s.precision);
        ReadParameter<keys::set_ff::CustomFitnessFunction>(db, s.customFitnessText);
        ReadParameter<keys::set_ff::CFFTrainMaxFitness>(db, s.cffTrainMaxFitness);
        ReadParameter<keys::set_ff::CFFTestMaxFitness>(db, s.cffTestMaxFitness);
        double timeout = 0.0;
        ReadParameter<keys::set_ff::CFFTimeout>(db, timeout);
        // A time-out beyond the setting's range (a damaged or hand-edited
        // file: a billion milliseconds) is taken as its maximum.
        const double longest = static_cast<double>(RunFileFormat::limits::ScriptTimeout.maximum);
        s.cffTimeout = !std::isfinite(timeout) ? 0
                       : timeout > longest     ? static_cast<int32_t>(longest)
                       : timeout > -2147483647.0 ? static_cast<int32_t>(timeout)
                                                 : 0;
        ReadRate<keys::set_gop::Mutation>(db, s.mutationRate);
        ReadRate<keys::set_gop::TwoPointRec>(db, s.twoPointRecRate);
        ReadRate<keys::set_gop::OnePointRec>(db, s.onePointRecRate);
        ReadRate<keys::set_gop::GeneRec>(db, s.geneRecRate);
        ReadRate<keys::set_gop::GeneTransp>(db, s.geneTranspRate);
        ReadRate<keys::set_gop::RIS>(db, s.risRate);
        ReadRate<keys::set_gop::IS>(db, s.isRate);
        ReadRate<keys::set_gop::Inversion>(db, s.inversionRate);
        int32_t fitnessId = 0;
        ReadParameter<keys::set_ff::ErrorType>(db, fitnessId);
        text.clear();
        ReadParameter<keys::set_ff::WithParsimony>(db, text);
        s.withParsimony = CIntegerConversion(text) == 1;
        s.fitnessId = s.withParsimony ? ParsimonyFitnessId(fitnessId) : fitnessId;
        text.clear();
        ReadParameter<keys::UDF::UseUDFs>(db, text);
        s.useUdfs = text == "1";
        if constexpr (kRandomConstants) ReadConstantSettings(db, s.constants);
        // A function set that cannot be read fails the load instead of
        // evolving with what was read before the error.
        if (const int32_t read = LoadFunctionSet(db); read != 0)
            return read == StatusSettingOutOfRange ? read : StatusSettings;
        if (s.useUdfs) LoadUserFunctions(db);
        else s.udfCount = 0;
    } catch (const CppSQLite3Exception&) {
        return StatusSettings;
    } catch (const std::bad_alloc&) {
        return StatusOutOfMemory;
    }
    // The distinct-chromosome draw cannot find more indexes than the
    // generator has values.
    if (s.populationSize > kMaxPopulation) return StatusSettingOutOfRange;
    return StatusOk;
}

}  // namespace

int32_t LoadRunSettings(const char* runPath, int32_t selector) {
    CppSQLite3DB db;
    if (!OpenRunFile(db, runPath)) return StatusSettings;
    return LoadRunSettings(db, selector);
}

int32_t ParsimonyFitnessId(int32_t fitnessId) {
    if (fitnessId >= 0 && fitnessId <= 12) return fitnessId + 34;
    if (fitnessId >= 14 && fitnessId <= 33) return fitnessId + 33;
    return fitnessId;
}

int32_t AllocateDataRows(int32_t rows, int32_t columns) {
    RunState& s = runState;
    FreeDataRows();
    try {
        s.dataStride = std::max(columns, 0) + 1;
        s.data.assign(static_cast<size_t>(std::max(rows, 0)) * static_cast<size_t>(s.dataStride), 0.0);
        s.dataRows = std::max(rows, 0);
    } catch (const std::bad_alloc&) {
        FreeDataRows();
        return StatusAllocation;
    }
    return StatusOk;
}

void FreeDataRows() {
    RunState& s = runState;
    std::vector<double>().swap(s.data);
    s.dataRows = 0;
    s.dataStride = 0;
}

int32_t ComputeSizes() {
    RunState& s = runState;
    // A population or gene count of zero leaves nothing to evolve.
    if (s.maxArity == 0 || s.head <= 0 || s.terminalCount <= 0 || s.sampleCount <= 0 || s.genes <= 0 ||
        s.populationSize <= 0)
        return StatusSizeZero;
    // With constants the fitness measures divide by samples x range too.
    if (kRandomConstants && static_cast<double>(s.sampleCount) * s.selectionRange == 0.0) return StatusSizeZero;
    // The population and the gene shape stay within the ranges the settings
    // panel keeps them in: a damaged or hand-edited file can name a billion
    // chromosomes, and nothing is sized from that.
    namespace limits = RunFileFormat::limits;
    if (!limits::Chromosomes.contains(s.populationSize) || !limits::Genes.contains(s.genes) ||
        !limits::Head.contains(s.head))
        return StatusSettingOutOfRange;
    // Sizes from a damaged run file must not overflow the 32-bit counts.
    const RunFileFormat::GeneShape shape = RunFileFormat::geneShape(s.head, s.maxArity);
    constexpr int64_t kMaxCount = std::numeric_limits<int32_t>::max();
    // No run-file table holds more than SQLite's 2,000 columns, so no set has
    // more inputs than that.
    constexpr int32_t kMaxTerminals = 2000;
    // With constants a gene is head, tail and a Dc as long as the tail.
    const int64_t dc = kRandomConstants ? shape.tail : 0;
    const int64_t geneLength = shape.geneLength() + dc;
    if (s.maxArity < 0 || geneLength > kMaxCount || geneLength * s.genes > kMaxCount ||
        s.terminalCount > kMaxTerminals)
        return StatusSettingOutOfRange;
    if (kRandomConstants && (s.constants.perGene < 0 || s.constants.perGene > limits::ConstantsPerGene.maximum))
        return StatusSettingOutOfRange;
    s.tail = static_cast<int32_t>(shape.tail);
    s.dcLength = static_cast<int32_t>(dc);
    s.geneLength = static_cast<int32_t>(geneLength);
    s.chromosomeLength = static_cast<int32_t>(geneLength * s.genes);
    s.levelCount = s.head + 1;
    s.levelWidth = (s.maxArity - 1) * s.head + 2;
    s.levelRowWidth = std::max(kMinLevelRowWidth, s.levelWidth);
    // The level table grows with the square of the head: past 2^28 cells
    // (a head of tens of thousands, from a damaged file; the workbench stops
    // chromosomes at 2,049 symbols) it would take gigabytes.
    if (static_cast<int64_t>(s.levelCount) * s.levelRowWidth > (int64_t{1} << 28)) return StatusSettingOutOfRange;
    s.udfSlots = std::max(kMinUdfSlots, s.udfCount);
    if (AllocateDataRows(s.sampleCount, s.terminalCount + 1) != StatusOk) return StatusOutOfMemory;
    try {
        size_t udfValues = s.udfCount > 0 ? static_cast<size_t>(s.sampleCount) * static_cast<size_t>(s.udfSlots)
                                          : static_cast<size_t>(kMinUdfSlots);
        s.udfValues.assign(udfValues, 0.0);
    } catch (const std::bad_alloc&) {
        std::printf("Error! No memory for pValuesUDFs!!\n");
        std::fflush(stdout);
        return StatusOutOfMemory;
    }
    FitnessMaximum m = MaximumFitness(s.fitnessId, s.sampleCount, s.selectionRange, s.cffTrainMaxFitness);
    s.maxFitness = m.maximum;
    if (m.parsimony) {
        s.rawMaxFitness = m.rawMaximum;
        s.parsimonyWeight = m.parsimonyWeight;
    }
    // The Dc is no part of a program.
    s.maxProgramSize = s.genes * s.expressedLength();
    s.minProgramSize = s.genes;
    return StatusOk;
}

namespace {

int32_t LoadDataSet(CppSQLite3DB& db, int32_t selector) {
    RunState& s = runState;
    AllocateDataRows(s.sampleCount, s.terminalCount);
    try {
        std::unique_ptr<CppSQLite3Query> q(
            db.RunQuery(selector == kTrainingSet ? "SELECT * FROM TrainingSet" : "SELECT * FROM TestingSet"));
        // Every column but the last (the row key) is a value; a table with
        // more value columns than the inputs and target gives only those.
        int32_t values = std::min(q->FieldCount() - 1, s.dataStride);
        int32_t i = 0;
        for (; i < s.sampleCount && !q->AtEnd(); ++i) {
            double* row = s.dataRow(i);
            for (int32_t j = 0; j < values; ++j) row[j] = q->RealField(j, 0.0);
            q->StepRow();
        }
        // Fewer rows than the sample count: the records beyond them would be
        // evaluated as zeros, so the set counts as unreadable.
        if (i < s.sampleCount) return StatusDataSet;
        return StatusOk;
    } catch (const CppSQLite3Exception&) {
        return StatusDataSet;
    }
}

// The rows of the set's table; -1 when it cannot be counted (no table).
int64_t StoredSamples(CppSQLite3DB& db, int32_t selector) {
    try {
        std::unique_ptr<CppSQLite3Query> q(db.RunQuery(selector == kTrainingSet ? "SELECT COUNT(*) FROM TrainingSet"
                                                                                : "SELECT COUNT(*) FROM TestingSet"));
        return q->AtEnd() ? -1 : q->IntField(0, 0);
    } catch (const CppSQLite3Exception&) {
        return -1;
    }
}

// Whether the set's table holds at least `samples` rows.
bool HoldsSamples(CppSQLite3DB& db, int32_t selector, int32_t samples) { return StoredSamples(db, selector) >= samples; }

}  // namespace

int32_t LoadDataSet(const char* runPath, int32_t selector) {
    CppSQLite3DB db;
    // A file that does not open reads as the closed connection: the rows are
    // made and the query fails.
    OpenRunFile(db, runPath);
    return LoadDataSet(db, selector);
}

int32_t LoadRun(const char* runPath, const char* dataPath, int32_t selector) {
    CppSQLite3DB db;
    if (!OpenRunFile(db, runPath)) return StatusSettings;
    int32_t status = LoadRunSettings(db, selector);
    // A set with fewer rows than its sample count fails its load; found out
    // before the rows are made, a damaged count of billions allocates nothing.
    // The sizes are made from the count even when no record is read (a
    // model's size or layout): the run file's own table answers for it then.
    if (status == StatusOk && dataPath != nullptr && std::strcmp(dataPath, runPath) == 0 &&
        !HoldsSamples(db, selector, runState.sampleCount))
        return StatusDataSet;
    // The sizes are made from the count even when no record is read (a
    // model's size or layout): a table that holds records answers for it
    // then too. Without records (no table) the sizes need none.
    if (status == StatusOk && dataPath == nullptr) {
        const int64_t stored = StoredSamples(db, selector);
        if (stored > 0 && stored < runState.sampleCount) return StatusDataSet;
    }
    if (status == StatusOk) status = ComputeSizes();
    if (status != StatusOk || dataPath == nullptr) return status;
    // The records of the run file come through the same connection.
    if (std::strcmp(dataPath, runPath) == 0) return LoadDataSet(db, selector);
    db.CloseFile();
    return LoadDataSet(dataPath, selector);
}

void PrepareTerminals() {
    RunState& s = runState;
    const int32_t n = s.sampleCount;
    double sum = 0.0, sumSquares = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        double y = s.target(i);
        sum += y;
        sumSquares += y * y;
    }
    s.targetSum = sum;
    s.targetSpread = std::sqrt(static_cast<double>(n) * sumSquares - sum * sum);
    s.targetMean = sum / static_cast<double>(n);
    double ss = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        double d = s.target(i) - s.targetMean;
        ss += d * d;
    }
    s.targetSumOfSquares = ss;
    s.majorityCount = 0;
    if (s.fitnessId == kCustomFitnessId && isClassification(s.problemCategory)) {
        int32_t count = 0;
        for (int32_t i = 0; i < n; ++i) count = static_cast<int32_t>(static_cast<double>(count) + s.target(i));
        if (count < n / 2) count = n - count;
        if (count == n) count = 0;
        s.majorityCount = count;
    }
    const int32_t total = s.symbolCount();
    const int32_t firstTerminal = s.functionCount + s.udfCount;
    s.catalogue.resize(static_cast<size_t>(total));
    s.functionIds.resize(static_cast<size_t>(total), 0);
    s.arities.resize(static_cast<size_t>(total), 0);
    s.codes.resize(static_cast<size_t>(total));
    for (int32_t i = 0; i < total; ++i) s.codes[static_cast<size_t>(i)] = i + 1;
    for (int32_t k = 0; k < s.terminalCount; ++k) {
        FunctionEntry& e = s.catalogue[static_cast<size_t>(firstTerminal + k)];
        e.arity = 0;
        e.scriptText.clear();
        e.itemType = kItemTerminal;
        e.symbolId = -1 - k;
        e.code = firstTerminal + k + 1;
        std::string name = IntegerText(k);
        name.insert(name.begin(), 'd');
        e.symbol = std::move(name);
        e.weight = 0;
    }
    if constexpr (kRandomConstants) {
        // The placeholder "?" and the constants of a gene ("c0", "c1", ...).
        const int32_t constants = s.constants.perGene;
        FunctionEntry placeholder;
        placeholder.symbol = "?";
        placeholder.symbolId = kPlaceholderSymbolId;
        placeholder.code = total + 1;
        placeholder.itemType = kItemPlaceholder;
        s.catalogue.push_back(std::move(placeholder));
        for (int32_t k = 0; k < constants; ++k) {
            FunctionEntry e;
            e.symbol = "c" + IntegerText(k);
            e.symbolId = kFirstConstantSymbolId - k;
            e.code = total + 2 + k;
            e.itemType = kItemConstant;
            s.catalogue.push_back(std::move(e));
        }
        const size_t all = static_cast<size_t>(total) + 1 + static_cast<size_t>(constants);
        s.functionIds.resize(all, 0);
        s.arities.resize(all, 0);
        s.codes.resize(all);
        for (size_t i = static_cast<size_t>(total); i < all; ++i) s.codes[i] = static_cast<int32_t>(i) + 1;
    }
}

bool UsesScriptFunctions() {
    const RunState& s = runState;
    for (int32_t i = 0; i < s.functionCount && i < static_cast<int32_t>(s.catalogue.size()); ++i) {
        const FunctionEntry& e = s.catalogue[static_cast<size_t>(i)];
        if (e.itemType == kItemScript && !e.scriptText.empty()) return true;
    }
    return false;
}

int32_t FindFunctionEntry(int32_t symbolId) {
    const RunState& s = runState;
    for (int32_t i = 0; i < s.functionCount && i < static_cast<int32_t>(s.catalogue.size()); ++i)
        if (s.catalogue[static_cast<size_t>(i)].symbolId == symbolId) return i;
    return -1;
}

std::string IntegerText(int32_t value) { return std::to_string(value); }

std::string RealText(double value) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 16);
    return std::string(buf, r.ptr);
}

}  // namespace tal3ff
