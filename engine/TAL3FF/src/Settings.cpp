/*
 * Reads a run's settings, functions and data from its SQLite file into the one run state of the
 * process, and derives the sizes and target statistics the engine works with. The steps build on
 * each other: reset, load the settings, compute the sizes, load the data set, prepare the
 * terminals. The counts from the settings fix the gene layout and buffers, the data rows are sized
 * from those counts, and the terminals are appended behind the functions already in the catalogue.
 * Database errors are caught here and do not reach the caller as exceptions.
 */
#include "Settings.h"

#include "Fitness.h"
#include "Population.h"
#include "RunFileAccess.h"

#include <algorithm>
#include <limits>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <type_traits>

namespace tal3ff {

RunState runState;

namespace {

// Historical caps of the outputs kept per history record.
constexpr int32_t kClassificationOutputsCap = 50;
constexpr int32_t kOtherOutputsCap = 500;

std::string parameterQuery(const char* column, const char* nameSpace, const char* element) {
    // Namespace and element are the engine's own constants, never caller text.
    return std::string("SELECT ") + column + " FROM RunParameters WHERE namespace = '" + nameSpace +
           "' AND element='" + element + "';";
}

// The three readers: 0, or the access layer's error code with the target left
// as it was. A missing row leaves the target too.
template <typename T>
int32_t ReadParameter(CppSQLite3DB& db, const char* column, const char* nameSpace, const char* element, T& target) {
    // Whatever the caller put in the target beforehand thus serves as the default. Only the first
    // row of the result is read.
    try {
        std::unique_ptr<CppSQLite3Query> q(db.RunQuery(parameterQuery(column, nameSpace, element).c_str()));
        if (!q->AtEnd()) {
            if constexpr (std::is_same_v<T, int32_t>) target = q->IntField(0, 0);
            else if constexpr (std::is_same_v<T, double>) target = q->RealField(0, 0.0);
            else target = q->TextField(0, "");
        }
        return 0;
    } catch (const CppSQLite3Exception& e) {
        return e.ErrorCode();
    }
}

int32_t ReadIntParameter(CppSQLite3DB& db, const char* nameSpace, const char* element, int32_t& target) {
    return ReadParameter(db, "intvalue", nameSpace, element, target);
}

int32_t ReadFloatParameter(CppSQLite3DB& db, const char* nameSpace, const char* element, double& target) {
    return ReadParameter(db, "floatvalue", nameSpace, element, target);
}

int32_t ReadTextParameter(CppSQLite3DB& db, const char* nameSpace, const char* element, std::string& target) {
    return ReadParameter(db, "longtextvalue", nameSpace, element, target);
}

// A rate of the genetic operators; above 1 is taken as 1, since more distinct
// chromosomes than the population holds cannot be chosen.
void ReadRate(CppSQLite3DB& db, const char* element, double& rate) {
    // The error code is dropped, so a failed read keeps the earlier rate, which is 0 after
    // ResetRunState.
    ReadFloatParameter(db, "set_gop", element, rate);
    if (rate > 1.0) rate = 1.0;
}

// Takes the training fitness for 0 and the testing fitness for other values. Without a selected
// model the target becomes 0, but on an error it keeps its value.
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
    // For 1.25 and one decimal: 125 + 5 is 130, a tenth of it is 13, and 13 / 10 gives 1.3. For
    // -1.25 the 5 is subtracted, which gives -1.3.
    double up = std::pow(10.0, decimals + 1);
    double down = std::pow(10.0, decimals);
    double shifted = x * up;
    shifted = x < 0 ? shifted - 5.0 : shifted + 5.0;
    return std::trunc(shifted / 10.0) / down;
}

// The C library's integer conversion of a text: leading blanks, an optional
// sign, digits; anything after them is ignored and no digits give 0.
int32_t CIntegerConversion(const std::string& text) {
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are stepped over by
    // hand. The text " +12abc" gives 12.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    const char* first = text.data() + i;
    auto r = std::from_chars(first, text.data() + text.size(), value);
    // Reached for a text without digits and also for a number beyond 64 bits.
    if (r.ec != std::errc()) return 0;
    return static_cast<int32_t>(negative ? -value : value);
}

// The vector must already hold count elements. If the table has fewer rows, the remaining elements
// keep their values, which are zeros as LoadRunSettings calls it.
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

// Reads the selected functions of the dynamic part: one catalogue entry per
// weight unit. 0, or -1 when the table cannot be read (what was read stays).
int32_t LoadFunctionSet(CppSQLite3DB& db) {
    // Repeating an entry makes a uniform draw over codes follow the weights. Weights 2 and 1 give
    // codes 1 and 2 to the first function and 3 to the second, so the first is drawn twice as
    // often. A weight of 0 adds nothing.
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
            // Script items get a complete function text put together from name, parameter list and
            // body. Other item types keep an empty script.
            if (itemType == kItemBuiltIn) script = definition;
            else if (itemType == kItemScript) script = "function " + symbol + q->TextField("paramlst", "") + definition;
            for (int32_t copy = 0; copy < weight; ++copy) {
                s.functionCount += 1;
                FunctionEntry e;
                e.symbol = symbol;
                e.scriptText = script;
                e.symbolId = idx;
                e.arity = arity;
                // Taken after the count was raised, so codes start at 1 and the entry's index in
                // the catalogue and its parallel arrays is the code minus 1.
                e.code = s.functionCount;
                e.itemType = itemType;
                e.weight = weight;
                s.catalogue.push_back(std::move(e));
                s.functionIds.push_back(idx);
                s.arities.push_back(arity);
                // The largest arity decides the tail length in ComputeSizes. It stays 0 when no
                // function is selected, and the run is then refused there.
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
    // Must run after LoadFunctionSet, which clears the catalogue and sets the function count that
    // these codes continue from. With 5 functions the first user function gets code 6.
    RunState& s = runState;
    s.udfCount = 0;
    try {
        std::unique_ptr<CppSQLite3Query> q(db.RunQuery("SELECT * FROM FunctionSet WHERE type = '1' AND selected = 1;"));
        while (!q->AtEnd()) {
            int32_t weight = q->IntField("weight", 0);
            std::string symbol = q->TextField("symbol", "");
            int32_t idx = q->IntField("idx", 0);
            std::string definition = q->TextField("definition", "");
            for (int32_t copy = 0; copy < weight; ++copy) {
                FunctionEntry e;
                e.symbol = symbol;
                e.symbolId = idx;
                e.scriptText = "function " + symbol + "()" + definition;
                e.code = s.functionCount + s.udfCount + 1;
                e.itemType = kItemUserFunction;
                // Holds the running number of the copy, not the weight from the table as for the
                // functions.
                e.weight = copy + 1;
                s.catalogue.push_back(std::move(e));
                s.functionIds.push_back(idx);
                // User functions take no arguments, so they act as leaves and leave the largest
                // arity unchanged.
                s.arities.push_back(0);
                s.udfCount += 1;
            }
            q->StepRow();
        }
    } catch (const CppSQLite3Exception&) {
    }
}

}  // namespace

// The run state outlives a single run, and the parameter readers leave their target alone when a
// row is missing. Without this reset before LoadRunSettings, a missing setting would take the
// value of the previous run.
void ResetRunState() {
    RunState& s = runState;
    s.populationSize = s.head = s.genes = s.tail = s.geneLength = s.chromosomeLength = 0;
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
    s.customFitnessText.clear();
}

// Errors of single parameters are ignored and leave the defaults; zero sizes are then caught by
// ComputeSizes. An error status comes from opening the file, the function set, a lack of memory or
// too large a population. The selector decides whether counts and earlier fitness come from the
// training or the testing set.
int32_t LoadRunSettings(const char* runPath, int32_t selector) {
    RunState& s = runState;
    CppSQLite3DB db;
    try {
        db.OpenFile(runPath);
        // A local start value, so a missing row cannot leave the category of an earlier run in
        // place.
        int32_t category = 10000;
        ReadIntParameter(db, "set_gen", "ProblemCategory", category);
        s.problemCategory = category;
        ReadIntParameter(db, "set_gen", "Chromosomes", s.populationSize);
        ReadIntParameter(db, "set_gen", "LinkingFunction", s.linkingFunction);
        ReadIntParameter(db, "set_gen", "Head", s.head);
        ReadIntParameter(db, "set_gen", "Genes", s.genes);
        std::string text;
        ReadTextParameter(db, "set_gen", "SaveRunHistory", text);
        s.saveRunHistory = text == "1";
        ReadIntParameter(db, "set_gen", "tsTestSamples", s.tsTestSamples);
        ReadIntParameter(db, "set_gen", "tsEmbeddDim", s.tsEmbeddDim);
        int32_t tsIsTesting = s.tsIsTesting;
        ReadIntParameter(db, "set_gen", "tsIsTesting", tsIsTesting);
        s.tsIsTesting = tsIsTesting == 1 ? 1 : 0;
        s.tsTestingValues.clear();
        if (s.problemCategory == kCategoryTimeSeries && s.tsIsTesting == 1) {
            try {
                // The vector is sized before the read because LoadTimeSeriesTestingSet writes by
                // index. A negative sample count gives an empty vector and reads no rows.
                s.tsTestingValues.assign(static_cast<size_t>(std::max(s.tsTestSamples, 0)), 0.0);
            } catch (const std::bad_alloc&) {
                db.CloseFile();
                return StatusOutOfMemory;
            }
            LoadTimeSeriesTestingSet(db, s.tsTestingValues, s.tsTestSamples);
        }
        double selectedFitness = 0.0;
        if (selector == kTrainingSet) {
            ReadIntParameter(db, "data", "train_TerminalCount", s.terminalCount);
            ReadIntParameter(db, "data", "train_Samples", s.sampleCount);
            // With 200 records a classification run keeps 50 outputs and another run all 200; with
            // 1000 records the other run keeps 500.
            s.outputsCap = std::min(s.sampleCount, isClassification(s.problemCategory) ? kClassificationOutputsCap
                                                                                        : kOtherOutputsCap);
            ReadSelectedModelFitness(db, 0, selectedFitness);
            s.previousBestFitness = RoundToDecimals(selectedFitness, 10);
        } else {
            ReadIntParameter(db, "data", "test_TerminalCount", s.terminalCount);
            ReadIntParameter(db, "data", "test_Samples", s.sampleCount);
            ReadSelectedModelFitness(db, 1, selectedFitness);
            s.previousBestFitness = RoundToDecimals(selectedFitness, 8);
        }
        ReadFloatParameter(db, "set_ff", "Threshold", s.threshold);
        ReadFloatParameter(db, "set_ff", "SelectionRange", s.selectionRange);
        ReadFloatParameter(db, "set_ff", "Precision", s.precision);
        ReadTextParameter(db, "set_ff", "CustomFitnessFunction", s.customFitnessText);
        ReadFloatParameter(db, "set_ff", "CFFTrainMaxFitness", s.cffTrainMaxFitness);
        ReadFloatParameter(db, "set_ff", "CFFTestMaxFitness", s.cffTestMaxFitness);
        double timeout = 0.0;
        ReadFloatParameter(db, "set_ff", "CFFTimeout", timeout);
        // Converting a double outside the range of the integer type is undefined in C++, so an
        // infinite, NaN or too large timeout becomes 0. Fractions are cut off: 2.9 gives 2.
        s.cffTimeout = std::isfinite(timeout) && std::fabs(timeout) < 2147483647.0 ? static_cast<int32_t>(timeout) : 0;
        ReadRate(db, "Mutation", s.mutationRate);
        ReadRate(db, "TwoPointRec", s.twoPointRecRate);
        ReadRate(db, "OnePointRec", s.onePointRecRate);
        ReadRate(db, "GeneRec", s.geneRecRate);
        ReadRate(db, "GeneTransp", s.geneTranspRate);
        ReadRate(db, "RIS", s.risRate);
        ReadRate(db, "IS", s.isRate);
        ReadRate(db, "Inversion", s.inversionRate);
        int32_t fitnessId = 0;
        ReadIntParameter(db, "set_ff", "ErrorType", fitnessId);
        // The same string is used for several parameters. Without clearing it, a missing row would
        // leave the "1" of the run history setting and switch parsimony on.
        text.clear();
        ReadTextParameter(db, "set_ff", "WithParsimony", text);
        s.withParsimony = CIntegerConversion(text) == 1;
        s.fitnessId = s.withParsimony ? ParsimonyFitnessId(fitnessId) : fitnessId;
        text.clear();
        ReadTextParameter(db, "UDF", "UseUDFs", text);
        s.useUdfs = text == "1";
        // A function set that cannot be read fails the load instead of
        // evolving with what was read before the error.
        if (LoadFunctionSet(db) != 0) {
            db.CloseFile();
            return StatusSettings;
        }
        if (s.useUdfs) LoadUserFunctions(db);
        else s.udfCount = 0;
        // Everything needed has been copied by now; LoadDataSet opens the file again for itself.
        db.CloseFile();
    } catch (const CppSQLite3Exception&) {
        db.CloseFile();
        return StatusSettings;
    } catch (const std::bad_alloc&) {
        db.CloseFile();
        return StatusOutOfMemory;
    }
    // The distinct-chromosome draw cannot find more indexes than the
    // generator has values.
    if (s.populationSize > kMaxPopulation) return StatusSettingOutOfRange;
    return StatusOk;
}

// Two ranges map onto adjoining ones: 0 to 12 become 34 to 46, and 14 to 33 become 47 to 66. So 5
// gives 39 and 14 gives 47. Id 13 and ids outside these ranges come back unchanged.
int32_t ParsimonyFitnessId(int32_t fitnessId) {
    if (fitnessId >= 0 && fitnessId <= 12) return fitnessId + 34;
    if (fitnessId >= 14 && fitnessId <= 33) return fitnessId + 33;
    return fitnessId;
}

// The old rows are freed first, so that both buffers never take memory at once. A row gets one
// value more than the given columns: 3 columns make a stride of 4. Negative counts are taken as 0.
int32_t AllocateDataRows(int32_t rows, int32_t columns) {
    RunState& s = runState;
    FreeDataRows();
    try {
        s.dataStride = std::max(columns, 0) + 1;
        s.data.assign(static_cast<size_t>(std::max(rows, 0)) * static_cast<size_t>(s.dataStride), 0.0);
        s.dataRows = std::max(rows, 0);
    } catch (const std::bad_alloc&) {
        // The stride was set before the failed allocation; this puts it and the row count back to
        // 0.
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

// For head 7, largest arity 2 and 3 genes: tail 8, gene length 15, chromosome length 45, 8 levels
// and a level width of 9. Needs the settings and function set loaded, and stores no sizes until
// the checks have passed.
int32_t ComputeSizes() {
    RunState& s = runState;
    // A population or gene count of zero leaves nothing to evolve.
    if (s.maxArity == 0 || s.head <= 0 || s.terminalCount <= 0 || s.sampleCount <= 0 || s.genes <= 0 ||
        s.populationSize <= 0)
        return StatusSizeZero;
    // Sizes from a damaged run file must not overflow the 32-bit counts.
    const int64_t tail = static_cast<int64_t>(s.head) * (s.maxArity - 1) + 1;
    // The tail is already 64 bits wide, so the sum and product are too. The 32-bit versions below
    // are computed only once this value is known to fit.
    const int64_t chromosomeLength = (s.head + tail) * s.genes;
    if (s.maxArity < 0 || chromosomeLength > std::numeric_limits<int32_t>::max() ||
        s.terminalCount >= std::numeric_limits<int32_t>::max())
        return StatusSettingOutOfRange;
    // Long enough to close any head: if all head positions hold functions of the largest arity,
    // exactly this many arguments stay open.
    s.tail = s.head * (s.maxArity - 1) + 1;
    s.geneLength = s.head + s.tail;
    s.chromosomeLength = s.geneLength * s.genes;
    // In the deepest tree each head function sits on a level of its own, with one more level for
    // the leaves.
    s.levelCount = s.head + 1;
    // No level is wider than the greatest number of leaves, which equals the tail length. The
    // extra cell stays 0 and ends the row during evaluation.
    s.levelWidth = (s.maxArity - 1) * s.head + 2;
    s.levelRowWidth = std::max(kMinLevelRowWidth, s.levelWidth);
    s.udfSlots = std::max(kMinUdfSlots, s.udfCount);
    if (AllocateDataRows(s.sampleCount, s.terminalCount + 1) != StatusOk) return StatusOutOfMemory;
    try {
        // With user functions there is a row of slots for each record; without them a small buffer
        // that does not grow with the records is enough.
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
    // Each gene uses at least its root code and at most its whole length, so 3 genes of 15 codes
    // give sizes from 3 to 45.
    s.maxProgramSize = s.chromosomeLength;
    s.minProgramSize = s.genes;
    return StatusOk;
}

// Replaces the rows made by ComputeSizes with rows of one value per terminal plus the target. The
// table's rows are taken in the order the query returns them, and rows beyond the sample count are
// not read.
int32_t LoadDataSet(const char* runPath, int32_t selector) {
    RunState& s = runState;
    AllocateDataRows(s.sampleCount, s.terminalCount);
    CppSQLite3DB db;
    try {
        db.OpenFile(runPath);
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
        // The query must be gone before the connection closes, because SQLite does not close a
        // connection that still has open statements. On an exception, leaving the try block
        // destroys it before the handler closes the file.
        q.reset();
        db.CloseFile();
        // Fewer rows than the sample count: the records beyond them would be
        // evaluated as zeros, so the set counts as unreadable.
        if (i < s.sampleCount) return StatusDataSet;
        return StatusOk;
    } catch (const CppSQLite3Exception&) {
        db.CloseFile();
        return StatusDataSet;
    }
}

// Needs the loaded data rows for the statistics and the function entries for the catalogue. It may
// run again, since the terminal entries are written by index and not appended.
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
    // Equals n times the population standard deviation. Targets 1, 2 and 3 give the root of 3 * 14
    // - 36, about 2.45, with a mean of 2 and a sum of squared deviations of 2.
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
        // For targets of 0 and 1 the sum counts the ones, and this turns it into the size of the
        // larger class: 3 ones among 10 records give 7.
        if (count < n / 2) count = n - count;
        // All records in one class give 0 instead of n.
        if (count == n) count = 0;
        s.majorityCount = count;
    }
    const int32_t total = s.symbolCount();
    const int32_t firstTerminal = s.functionCount + s.udfCount;
    // Growing the vectors keeps the functions and user functions at the front and makes room for
    // the terminals behind them.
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
        // Terminal ids run downwards from -1. With 7 functions and user functions, terminal d2
        // gets id -3 and code 10.
        e.symbolId = -1 - k;
        e.code = firstTerminal + k + 1;
        std::string name = IntegerText(k);
        name.insert(name.begin(), 'd');
        e.symbol = std::move(name);
        e.weight = 0;
    }
}

// Looks at the functions only; user functions, which also carry script text, do not count here.
bool UsesScriptFunctions() {
    const RunState& s = runState;
    for (int32_t i = 0; i < s.functionCount && i < static_cast<int32_t>(s.catalogue.size()); ++i) {
        const FunctionEntry& e = s.catalogue[static_cast<size_t>(i)];
        if (e.itemType == kItemScript && !e.scriptText.empty()) return true;
    }
    return false;
}

// Gives the index of the first copy, which is its code minus 1, or -1. User functions and
// terminals are not searched.
int32_t FindFunctionEntry(int32_t symbolId) {
    const RunState& s = runState;
    for (int32_t i = 0; i < s.functionCount && i < static_cast<int32_t>(s.catalogue.size()); ++i)
        if (s.catalogue[static_cast<size_t>(i)].symbolId == symbolId) return i;
    return -1;
}

std::string IntegerText(int32_t value) { return std::to_string(value); }

// Writes up to 16 significant digits with a point as the decimal sign in every locale. Some
// doubles need 17 digits, so reading the text back may give a slightly different value.
// std::to_chars adds no end mark, hence the length from its end pointer.
std::string RealText(double value) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 16);
    return std::string(buf, r.ptr);
}

}  // namespace tal3ff
