/*
 * Reads a run's stored settings by key and uses them to check, apply or calculate with them. Small
 * readers at the top turn absent values into false or 0, and the rest builds on them. The time
 * series part checks sizes and reformats the training data set in place. The fitness part passes
 * stored settings and the run's current model to an engine function, and validates custom code by
 * running it once in a script host. Validation steps answer true or false and may prompt the user,
 * while broken preconditions such as a missing data set or model are raised as qlm::Error.
 */
#include "TAL4BaseControl/shared/SettingsHelpers.h"

#include "TAL4BaseControl/engine/EngineAccess.h"
#include "TAL4BaseControl/shared/RunHelper.h"

#include "RunFileFormat/SettingLimits.h"
#include "ScriptControl/ScriptControl.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4Utilities/RunHelpers.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "TALInterfaces/DataSet.h"
#include "TALInterfaces/TimeSeries.h"
#include "qlm/Error.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace TAL4BaseControl {

namespace {

// Passes an empty variant as the fallback, so an empty answer means the key is not set. A lookup
// that raises counts as not set too.
bool hasKey(const std::string& key, TAL4objs::Run& run)
{
    try {
        return !RunHelper::GetRunParameter(key, run, qlm::Variant()).isEmpty();
    } catch (const qlm::Error&) {
        return false;
    }
}

// Falls back to 0, so a caller cannot tell an absent key from a stored 0; ask hasKey first where
// that matters.
double storedDouble(const std::string& key, TAL4objs::Run& run)
{
    const qlm::Variant v = RunHelper::GetRunParameter(key, run, qlm::Variant(0));
    return RunHelper::ToDouble(v);
}

// Turns the Missing sentinel into 0, so that it cannot slip into a comparison or a calculation as
// if it were a real setting.
std::int32_t storedLong(const std::string& key, TAL4objs::Run& run)
{
    const std::int32_t v = RunHelper::GetRunParameterLong(key, run);
    return v == RunSettingsSentinels::Missing ? 0 : v;
}

// The result can be null, and callers test it before use. Type 1 is the set the fitness code
// treats as the training set.
std::shared_ptr<TALInterfaces::IDataSet> dataSet(TAL4objs::Run& run, std::int32_t type)
{
    return qlm::query<TALInterfaces::IDataSet>(run.GetDataSet(type));
}

// A stored value that must be a number above 0.
bool positiveNumber(const std::string& key, TAL4objs::Run& run)
{
    const qlm::Variant v = RunHelper::GetRunParameter(key, run, qlm::Variant());
    if (!RunHelper::ReadsAsNumber(v)) return false;
    return RunHelper::ToDouble(v) > 0;
}

void warn(const std::string& text)
{
    TAL4Utilities::Prompt prompt;
    prompt.AppName("Quillmar");
    prompt.PromptShow(text, TAL4Utilities::mb::Exclamation);
}

}  // namespace

// ---- SettingsControlHelper ------------------------------------------------------

namespace SettingsControlHelper {

// These are the same field numbers for which ChangePromptSubject has a text. Keep the two in step,
// or a change that invalidates models would be announced without a subject.
bool InvalidatesModels(std::int32_t field)
{
    return field == 0 || field == 1 || field == 3 || field == 4 || field == 16;
}

// A number with no case here, such as 5 or 6, gives an empty string.
std::string SettingName(std::int32_t field)
{
    switch (field) {
    case 0: return "Genes";
    case 1: return "Head";
    case 2: return "Chromosomes";
    case 3: return "Embedding Dimension";
    case 4: return "Delay Time";
    case 7: return "Selection Range";
    case 8: return "Precision";
    case 9: return "Rounding Threshold";
    case 10: return "Training Samples";
    case 11: return "Custom Fitness Function Max. Fitness";
    case 12: return "Custom Fitness Function Timeout";
    case 13: return "Automatic Complexity Increase Generations";
    case 14: return "Automatic Complexity Increase Cycles";
    case 15: return "Automatic Complexity Max. Complexity";
    case 16: return "Testing Predictions";
    default: return {};
    }
}

// Builds the phrase that InvalidationMessage puts into its sentence, article included: field 16
// gives "the number of Testing Predictions" and field 4 gives "the Delay Time".
std::string ChangePromptSubject(std::int32_t field)
{
    switch (field) {
    case 0: return "the Number of Genes";
    case 1: return "the Head Size";
    case 3:
    case 4: return "the " + SettingName(field);
    case 16: return "the number of " + SettingName(field);
    default: return {};
    }
}

std::string InvalidationMessage(const std::string& subject)
{
    return "If you change " + subject + " all the\nModels in the Run History will be invalidated.\n\n"
           "Are you sure you want to proceed?";
}

}  // namespace SettingsControlHelper

// ---- TimeSeriesHelpers ------------------------------------------------------------

namespace TimeSeriesHelpers {

// The rows left after the delay, the predictions and the embedding are taken off must be above 0.
// With 100 records, a delay of 2, 5 predictions and a dimension of 10 this is 100 / 2 - 5 - 10 =
// 35, so the input is valid.
bool IsTimeSeriesInputValid(TAL4objs::Run& run, std::int32_t embeddingDimension, std::int32_t delayTime,
                            std::int32_t testingPredictions)
{
    // A delay below 1 would divide by zero or turn the series backwards.
    if (delayTime < 1 || embeddingDimension < 1 || testingPredictions < 0) return false;
    const double records = storedDouble("data#test_Samples", run);
    return records / delayTime - testingPredictions - embeddingDimension > 0;
}

std::string TimeSeriesErrorMessage(std::int32_t field)
{
    switch (field) {
    case 3: return "Invalid Embedding Dimension.";
    case 4: return "Invalid Delay Time.";
    case 16: return "Invalid number of Testing Predictions.";
    default: return "Invalid Time Series settings.";
    }
}

// Needs both category 2 and a stored flag of exactly 1; an absent flag reads as 0 and so means no
// testing.
bool IsTimeSeriesTesting(TAL4objs::Run& run)
{
    return run.ProblemCategory() == 2 && storedLong("set_gen#tsIsTesting", run) == 1;
}

// A plain negation, so a run of a category other than 2 also answers true. Check the category
// first where that matters.
bool IsTimeSeriesPrediction(TAL4objs::Run& run) { return !IsTimeSeriesTesting(run); }

std::int32_t GetTimeSeriesTestSamples(TAL4objs::Run& run) { return storedLong("set_gen#tsTestSamples", run); }

// Does more than validate: when the numbers fit, it writes them to the training set, reformats the
// data and has the run read its set information again. True means all of that succeeded; after an
// error the reset is undone and the answer is false.
bool ValidateTimeSeriesSettings(TAL4objs::Run& run, std::int32_t embeddingDimension, std::int32_t delayTime,
                                std::int32_t testingPredictions)
{
    const double records = storedDouble("data#test_Samples", run);
    // A delay below 1 is mapped to 0 rows, which avoids the division and leads to the same prompt.
    // The result is cut to whole rows: 21 / 2 - 0 - 10 = 0.5 becomes 0 and is refused.
    const double n = delayTime < 1 ? 0 : std::trunc(records / delayTime - testingPredictions - embeddingDimension);
    if (n <= 0) {
        TAL4Utilities::Prompt prompt;
        prompt.AppName("Quillmar");
        prompt.PromptInfo("The number of Testing is not valid. Please use a lower value.");
        return false;
    }
    auto ds = dataSet(run, 1);
    // The same data set is asked for a second interface, the one that can reset and restore the
    // series. Both must be there before anything is changed.
    auto changes = qlm::query<TALInterfaces::ITimeSeriesChanges>(run.GetDataSet(1));
    if (!ds || !changes) return false;
    // From here on the reset is open and has to be ended by ClearReset or UndoReset, so do not add
    // a return between this line and that step.
    if (!changes->ResetTimeSeries()) return false;
    bool ok = true;
    try {
        ds->SetProperty(std::to_string(embeddingDimension), "EmbeddingDimension");
        ds->SetProperty(std::to_string(testingPredictions), "TestingSamples");
        ds->SetProperty(std::to_string(delayTime), "DelayTime");
        // A refusal is turned into an error so that it takes the same way out as a property that
        // raises: ok becomes false and the reset is undone.
        if (!ds->FormatDataAs(1)) qlm::raise(10000, "TimeSeriesHelpers", "The time series cannot be formatted.");
        // Kept inside the try block, so that a failure to read the new set information also undoes
        // the reset.
        run.ReadSetsInformation();
    } catch (const qlm::Error&) {
        ok = false;
    }
    // Ends the reset according to the outcome above. An error raised here is dropped, and the
    // returned value still tells how the formatting went.
    try {
        ok ? changes->ClearReset() : changes->UndoReset();
    } catch (const qlm::Error&) {
    }
    return ok;
}

}  // namespace TimeSeriesHelpers

// ---- StatsCalculations ------------------------------------------------------------

namespace StatsCalculations {

// Returns -1 when there is no result: an empty vector, a count that is negative or longer than
// either vector, a missing engine function, a raised error or a non-zero flag. The bounds are
// checked first because the engine gets raw pointers and cannot know the vectors' sizes.
double RSquare(std::int32_t count, std::vector<double>& a, std::vector<double>& b)
{
    try {
        if (a.empty() || b.empty() || count < 0 || static_cast<std::size_t>(count) > a.size() ||
            static_cast<std::size_t>(count) > b.size())
            return -1;
        // The function is looked up by name at run time; decltype takes the pointer type from its
        // declaration, so the call below keeps the declared signature.
        const auto rsquare = Engines::plainExport<decltype(&::CalcularRSquare)>("CalcularRSquare", "StatsCalculations");
        if (!rsquare) return -1;
        std::int32_t flag = 0;
        const double r = rsquare(0, count, &flag, a.data(), b.data());
        return flag != 0 ? -1 : r;
    } catch (...) {
        return -1;
    }
}

}  // namespace StatsCalculations

// ---- FitnessFunctionHelpers -------------------------------------------------------

namespace FitnessFunctionHelpers {

// A run with parsimony switched on uses a different code, which the helper derives from the stored
// base code. Absent settings read as 0, which means base code 0 without parsimony.
std::int32_t GetFitnessFunctionCode(TAL4objs::Run& run)
{
    // Created at the first call and then shared by later calls.
    static auto helpers = std::make_shared<TAL4Utilities::RunHelpers>();
    const std::int32_t code = RunHelper::ToDouble(RunHelper::GetRunParameter("set_ff#ErrorType", run, 0)) ;
    const std::int32_t parsimony =
        static_cast<std::int32_t>(RunHelper::ToDouble(RunHelper::GetRunParameter("set_ff#WithParsimony", run, 0)));
    return parsimony != 0 ? helpers->GetFitnessFunctionWithParsimony(code) : code;
}

// Compares whole texts exactly, case included: d0, d1, d0 counts as 2. Each text is searched for
// in the list so far, which suits the short symbol lists of a model.
std::int32_t CountDistinct(const std::vector<std::string>& texts)
{
    std::vector<std::string> seen;
    for (const std::string& t : texts)
        if (!ContainsText(seen, t)) seen.push_back(t);
    return static_cast<std::int32_t>(seen.size());
}

bool ContainsText(const std::vector<std::string>& texts, const std::string& text)
{
    for (const std::string& t : texts)
        if (t == text) return true;
    return false;
}

// Fills three slots whose order the engine relies on: program size, number of distinct terminals,
// number of literals. Raises error 91 when the run has no current model, which calculate depends
// on.
std::vector<double> GetModelInfo(TAL4objs::Run& run)
{
    std::vector<double> info(3, 0.0);
    auto models = run.RunModels();
    auto model = models ? models->CurrentModel() : nullptr;
    if (!model) qlm::raise(91, "FitnessFunctionHelpers", "The run has no current model.");
    info[0] = model->ProgramSize();
    info[2] = model->Literals();
    std::vector<std::string> terminals;
    model->UsedSymbols(nullptr, &terminals, nullptr);
    // The symbol list may name a terminal more than once, so it is reduced to distinct names
    // before counting.
    info[1] = CountDistinct(terminals);
    return info;
}

namespace {

// Shared body of both fitness calculations; they differ in the callback alone. It returns false
// when the engine reports a failure, and raises for empty vectors, a missing model, an overflowing
// length or a missing engine function.
bool calculate(TAL4objs::Run& run, TestUpdateScreenProc callback, std::int32_t count, std::vector<double>& targets,
               std::vector<double>& outputs, std::vector<std::int32_t>& flags, std::vector<double>& results)
{
    if (targets.empty() || outputs.empty() || flags.empty() || results.empty())
        qlm::raise(9, "FitnessFunctionHelpers", "Subscript out of range");
    // The engine writes through a raw pointer, so the vector must have its full size before the
    // call. A longer vector is left as it is.
    if (results.size() < static_cast<std::size_t>(kResultsSize)) results.resize(kResultsSize, 0.0);
    const double range = storedDouble("set_ff#SelectionRange", run);
    const double precision = storedDouble("set_ff#Precision", run);
    const double threshold = storedDouble("set_ff#Threshold", run);
    const std::string custom = RunHelper::GetRunParameter("set_ff#CustomFitnessFunction", run, "").toText();
    const std::int32_t parsimony = storedLong("set_ff#WithParsimony", run);
    // Must come before the model is used below: it raises when the run has no current model, so
    // the pointers that follow can be used without another test.
    std::vector<double> info = GetModelInfo(run);
    const std::int32_t code = GetFitnessFunctionCode(run);
    auto model = run.RunModels()->CurrentModel();
    const std::int32_t genes = model->Genes();
    std::int32_t length = 0;
    // Length of the whole chromosome, (head + tail) * genes: a head of 8, a tail of 9 and 3 genes
    // give 51. The checked builtins report an overflow instead of passing a wrapped length to the
    // engine.
    if (__builtin_add_overflow(model->Head(), model->Tail(), &length) ||
        __builtin_mul_overflow(length, genes, &length))
        qlm::raise(6, "FitnessFunctionHelpers", "Overflow");
    const std::int32_t size = model->ProgramSize();
    const auto& engine = TAL4objs::engines::PlainRun(Engines::folder());
    if (!engine.CalculateFitness) qlm::raise(453, "FitnessFunctionHelpers", "CalculateFitness is missing.");
    const std::int32_t status =
        engine.CalculateFitness(callback, count, targets.data(), outputs.data(), flags.data(), range, precision,
                                threshold, code, parsimony, size, genes, length, results.data(), custom.c_str(),
                                info.data());
    if (status != 0) return false;
    // Overwrites slot 2 after the engine has filled the array, so this must stay behind the call.
    // The slot holds -1 if RSquare has no result.
    results[2] = StatsCalculations::RSquare(count, targets, outputs);
    return true;
}

}  // namespace

// Passes no callback, so the caller hears nothing until the calculation has ended.
bool CalculatePredictionFitness(TAL4objs::Run& run, std::int32_t count, std::vector<double>& targets,
                                std::vector<double>& outputs, std::vector<std::int32_t>& includeFlags,
                                std::vector<double>& results)
{
    return calculate(run, nullptr, count, targets, outputs, includeFlags, results);
}

bool CalculateTestingFitness(TAL4objs::Run& run, std::int32_t count, std::vector<double>& targets,
                             std::vector<double>& outputs, std::vector<std::int32_t>& includeFlags,
                             std::vector<double>& results, TestUpdateScreenProc progress)
{
    return calculate(run, progress, count, targets, outputs, includeFlags, results);
}

std::string WrapCustomFitness(const std::string& body)
{
    return "function CustomFitness(qlmtTarget, qlmtOutput, qlmtParams, qlmtModelInfo){\r\n"
           "var aOutputTarget = qlmtTarget.toArray(); \r\n"
           "var aOutputModel = qlmtOutput.toArray(); \r\n"
           "var aParameters = qlmtParams.toArray(); \r\n"
           "var aModelInfo = qlmtModelInfo.toArray(); \r\n" +
           body + "}";
}

bool CompileCustomFitness(TAL4objs::Run& run, std::string& message)
{
    std::int32_t scriptError = 0;
    return CompileCustomFitness(run, message, scriptError);
}

// Goes further than compiling: the function is run once on the training targets, so run-time
// errors and unusable answers show up as well. Script failures return false with message and
// scriptError set. A run without a training set or without samples raises instead, before the try
// block.
bool CompileCustomFitness(TAL4objs::Run& run, std::string& message, std::int32_t& scriptError)
{
    scriptError = 0;
    auto ds = dataSet(run, 1);
    if (!ds) qlm::raise(91, "FitnessFunctionHelpers", "The run has no training set.");
    const std::int32_t n = storedLong("data#train_Samples", run);
    if (n <= 0) qlm::raise(11, "FitnessFunctionHelpers", "Division by zero");
    // The last column holds the target values; GetItem takes the column first and counts from 0.
    const std::int32_t col = ds->Columns() - 1;
    qlm::VariantArray target, output;
    double sum = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const double y = ds->GetItem(col, i);
        target.emplace_back(y);
        // The model output is given the same values as the target, so the code is tried with a
        // model that predicts perfectly.
        output.emplace_back(y);
        sum += y;
    }
    const double mean = sum / n;
    double squares = 0, total = 0;
    // A second pass is needed because the squared deviations depend on the finished mean.
    for (std::int32_t i = 0; i < n; ++i) {
        const double d = ds->GetItem(col, i) - mean;
        squares += d * d;
        total += target[static_cast<std::size_t>(i)].toDouble();
    }
    double larger = 0;
    if (run.ProblemCategory() == 1) {
        larger = total;
        // With targets of 0 and 1 the total counts the ones, and this picks the size of the larger
        // class. For n = 10 and a total of 3, 5 is above 3 and the result is 7; a total of 7 stays
        // 7.
        if (n / 2.0 > larger) larger = n - larger;
        // All rows in one class give n itself, which is replaced by 0: ten rows with a total of 0
        // first become 10 and then 0.
        if (larger == n) larger = 0;
    }
    const double threshold = storedDouble("set_ff#Threshold", run);
    // The script reads these by position, so the order must not change: sample count, mean, sum of
    // squares, threshold, larger class, then two zeros.
    qlm::VariantArray params{qlm::Variant(n), qlm::Variant(mean), qlm::Variant(squares), qlm::Variant(threshold),
                             qlm::Variant(larger), qlm::Variant(0), qlm::Variant(0)};
    qlm::VariantArray info{qlm::Variant(0), qlm::Variant(0), qlm::Variant(0)};

    auto script = ScriptControl::create();
    script->SetLanguage("JScript");
    // Set before any code is added, so that the limit is already in place for both AddCode and
    // Run.
    script->SetTimeout(ScriptTimeout(run));
    const std::string body = RunHelper::GetRunParameter("set_ff#CustomFitnessFunction", run, "").toText();
    try {
        script->AddCode(WrapCustomFitness(body));
        const qlm::Variant result =
            script->Run("CustomFitness", qlm::VariantArray{qlm::Variant(target), qlm::Variant(output),
                                                            qlm::Variant(params), qlm::Variant(info)});
        // The engine takes the answer as the model's fitness: it must be a
        // finite number.
        ScriptTests::CheckResult(result, "FitnessFunctionHelpers");
        return true;
    } catch (const qlm::Error& e) {
        // The script object is created outside the try block so that its error record can still be
        // read here. The number handed back is the script host's own, which ValidateCustomFitness
        // uses to choose its warning.
        message = ScriptTests::Describe(e, &script->Error());
        scriptError = script->Error().Number;
        return false;
    }
}

// Gives the time-out in milliseconds. An absent key reads as 0 and, like any value below the
// minimum, ends up as 1000.
std::int32_t ScriptTimeout(TAL4objs::Run& run)
{
    const double timeout = hasKey("set_ff#CFFTimeout", run) ? storedDouble("set_ff#CFFTimeout", run) : 0;
    // As the engine reads it: above the range the range's maximum.
    const auto& range = RunFileFormat::limits::ScriptTimeout;
    // Written as a negated comparison so that a value that is not a number also takes the default:
    // every comparison with NaN is false.
    if (!(timeout >= static_cast<double>(range.minimum))) return 1000;
    return static_cast<std::int32_t>(std::min(timeout, static_cast<double>(range.maximum)));
}

// Runs the cheap checks before the script and stops at the first one that fails, so the user gets
// at most one warning. Without a stored error type the answer is false and nothing is shown.
bool ValidateCustomFitness(TAL4objs::Run& run)
{
    if (!hasKey("set_ff#ErrorType", run)) return false;
    // Code 13 selects the custom function; with any other code there is no script to check.
    if (storedLong("set_ff#ErrorType", run) != 13) return true;
    // A missing body or maximum cannot be evolved with either: they count
    // as invalid, as an empty or non-positive one does.
    const std::string body = RunHelper::GetRunParameter("set_ff#CustomFitnessFunction", run, "").toText();
    if (body.find_first_not_of(" \t\r\n") == std::string::npos) {
        warn("Invalid or empty Custom Fitness Function.");
        return false;
    }
    if (!positiveNumber("set_ff#CFFTrainMaxFitness", run)) {
        warn("Invalid Max. Training Fitness (must be numeric and greater than zero).");
        return false;
    }
    // The testing maximum is required when there is testing to be done. For category 2 a stored
    // flag tells this, for other categories the presence of data set 2.
    const bool testTesting = run.ProblemCategory() != 2 ? static_cast<bool>(run.GetDataSet(2))
                                                        : storedLong("set_gen#tsIsTesting", run) == 1;
    if (testTesting && !positiveNumber("set_ff#CFFTestMaxFitness", run)) {
        warn("Invalid Max. Testing Fitness (must be numeric and greater than zero).");
        return false;
    }
    std::string message;
    std::int32_t scriptError = 0;
    if (!CompileCustomFitness(run, message, scriptError)) {
        // Code that compiles but does not end in time, or takes too much
        // memory, is said to do so: compiling it again would not help.
        // Stopped by the user: nothing is wrong with the code as far as is known.
        if (scriptError == ScriptControl::errnum::Stopped) return false;
        if (scriptError == ScriptControl::errnum::Timeout)
            warn("The custom fitness code did not finish within the time-out of " +
                 std::to_string(ScriptTimeout(run)) + " ms.\r\nPlease check the code or raise the Timeout.");
        else if (scriptError == ScriptControl::errnum::OutOfMemory)
            warn("The custom fitness code took more memory than a script may take, and was stopped.");
        else
            warn("The custom fitness code does not compile.");
        return false;
    }
    return true;
}

}  // namespace FitnessFunctionHelpers

namespace ScriptTests {

void CheckResult(const qlm::Variant& result, const char* source)
{
    if (result.isEmpty() || result.isNull() || (result.isText() && result.toText().empty()))
        qlm::raise(516, source, "The function must return a value.");
    if (result.isObject() || result.isArray() || !result.isNumeric())
        qlm::raise(517, source, "The function must return a numeric value.");
    const double value = result.toDouble();
    if (std::isinf(value)) qlm::raise(515, source, "Division by zero or infinite result.");
    if (std::isnan(value)) qlm::raise(513, source, "Undefined result.");
}

// A line number is added when the host recorded this very error and its number is 520 or above.
// The errors of CheckResult, 513 to 517, concern the answer and not a script line, so they keep
// their plain description.
std::string Describe(const qlm::Error& error, const ScriptControl::ScriptError* host)
{
    if (host && host->Number != 0 && host->Number == error.number() && error.number() >= 520)
        return "Error " + std::to_string(host->Number) + " at line " + std::to_string(host->Line) + ": " +
               host->Description;
    return error.description();
}

}  // namespace ScriptTests

}  // namespace TAL4BaseControl
