#pragma once
// The settings panel's helper modules: which numeric fields invalidate the
// run's models and how the question names them, the time-series checks,
// the fitness of given outputs through the engine and the custom fitness
// function's wrapping, test call and checks.

#include "TAL3FFTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TAL4objs {
class Run;
}

namespace qlm {
class Error;
class Variant;
}  // namespace qlm

namespace ScriptControl {
struct ScriptError;
}

namespace TAL4BaseControl {

namespace SettingsControlHelper {
// Fields 0, 1, 3, 4 and 16 (genes, head, embedding, delay, testing predictions).
bool InvalidatesModels(std::int32_t field);
std::string ChangePromptSubject(std::int32_t field);
std::string SettingName(std::int32_t field);
// "If you change <subject> all the\nModels in the Run History will be ..."
std::string InvalidationMessage(const std::string& subject);
}  // namespace SettingsControlHelper

namespace TimeSeriesHelpers {
// records / delay - predictions - embedding > 0 (a real division); records
// is data#test_Samples. A delay below 1 is never valid.
bool IsTimeSeriesInputValid(TAL4objs::Run& run, std::int32_t embeddingDimension, std::int32_t delayTime,
                            std::int32_t testingPredictions);
std::string TimeSeriesErrorMessage(std::int32_t field);
bool IsTimeSeriesTesting(TAL4objs::Run& run);
bool IsTimeSeriesPrediction(TAL4objs::Run& run);
std::int32_t GetTimeSeriesTestSamples(TAL4objs::Run& run);
// The host's check: the whole-number form of the count above must be
// positive ("The number of Testing is not valid. ..." otherwise), then the
// training set is re-embedded and the run reads its sets' sizes again.
bool ValidateTimeSeriesSettings(TAL4objs::Run& run, std::int32_t embeddingDimension, std::int32_t delayTime,
                                std::int32_t testingPredictions);
}  // namespace TimeSeriesHelpers

namespace StatsCalculations {
// The engine's R-square of the two series; -1 when it is undefined or the
// engine cannot be reached.
double RSquare(std::int32_t count, std::vector<double>& a, std::vector<double>& b);
}  // namespace StatsCalculations

namespace FitnessFunctionHelpers {
inline constexpr std::int32_t kResultsSize = 23;

// set_ff#ErrorType, mapped to its parsimony variant while set_ff#WithParsimony is on.
std::int32_t GetFitnessFunctionCode(TAL4objs::Run& run);
// The engine's CalculateFitness over the series with the run's fitness
// settings and current model; results (23 values) gets the R-square in
// element 2 when the engine answers 0. The testing form reports per record
// through the engine bridge.
bool CalculatePredictionFitness(TAL4objs::Run& run, std::int32_t count, std::vector<double>& targets,
                                std::vector<double>& outputs, std::vector<std::int32_t>& includeFlags,
                                std::vector<double>& results);
bool CalculateTestingFitness(TAL4objs::Run& run, std::int32_t count, std::vector<double>& targets,
                             std::vector<double>& outputs, std::vector<std::int32_t>& includeFlags,
                             std::vector<double>& results, TestUpdateScreenProc progress = nullptr);
// Program size, distinct input variables, literals of the current model.
std::vector<double> GetModelInfo(TAL4objs::Run& run);
std::int32_t CountDistinct(const std::vector<std::string>& texts);
bool ContainsText(const std::vector<std::string>& texts, const std::string& text);

// The body wrapped into "function CustomFitness(...){" ... "}".
std::string WrapCustomFitness(const std::string& body);
// Loads the wrapped body into a fresh script host and calls it once on the
// training targets (a perfect model). False with the failure in message,
// worded by ScriptTests::Describe: "Error <n> at line <l>: <description>"
// when loading or running fails, the check's own description when the result
// is empty or no finite number. The call runs under the run's
// set_ff#CFFTimeout in milliseconds (1000 when missing or not positive).
bool CompileCustomFitness(TAL4objs::Run& run, std::string& message);
// The same, with the script host's error number of the failure (0 for none
// or for the check's own failures), to tell a time-out from code that does
// not compile.
bool CompileCustomFitness(TAL4objs::Run& run, std::string& message, std::int32_t& scriptError);
// The time-out of the workspace's script tests, in milliseconds: the run's
// set_ff#CFFTimeout truncated, 1000 when it is missing or below 1, the
// maximum of RunFileFormat::limits::ScriptTimeout when above it.
std::int32_t ScriptTimeout(TAL4objs::Run& run);
// Every check of the custom fitness settings, each failure in a message box.
bool ValidateCustomFitness(TAL4objs::Run& run);
}  // namespace FitnessFunctionHelpers

// What the custom fitness test and the script editor's tests share: the
// checks of a script's result and the wording of a failure.
namespace ScriptTests {
// Raises 516 "The function must return a value." for an empty result (an
// empty text included), 517 "The function must return a numeric value." for
// anything but a number, 515 "Division by zero or infinite result." for an
// infinite one and 513 "Undefined result." for NaN; source names the raiser.
void CheckResult(const qlm::Variant& result, const char* source);
// A failure as the user reads it: errors of 520 and above that the script
// host recorded as "Error <n> at line <l>: <description>"; the checks' own
// numbers below 520 (and any error the host did not record) by their
// description alone. host is the host's error record, null when none.
std::string Describe(const qlm::Error& error, const ScriptControl::ScriptError* host);
}  // namespace ScriptTests

}  // namespace TAL4BaseControl
