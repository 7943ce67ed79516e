#pragma once
// Reading and writing a run's parameters, the display of statistic values and
// their sentinels, category facts and the chromosome geometry with the
// engine's limit of 2049 symbols. No state of its own: every call reads the
// run's dictionary afresh.
//
// Stored number texts are read with one rule: a text with a comma in the
// user's locale, any other in the fixed form ("." decimals). The system
// writes the fixed form, so this reads its own texts under any locale.

#include "qlm/Variant.h"

#include "RunFileFormat/SettingLimits.h"

#include <cstdint>
#include <memory>
#include <string>

namespace TAL4objs {
class Run;
}

namespace TAL4BaseControl {

namespace RunSettingsSentinels {
inline constexpr double Invalid = -11111;       // "--": a test that met invalid output
inline constexpr double NotAvailable = -2;      // "--"
inline constexpr double NotApplicable = -3;     // "--" (percentages)
inline constexpr double Undefined = -1;         // "UNDEFINED"
inline constexpr std::int32_t Missing = -999999;  // GetRunParameterLong: no such or no number
}  // namespace RunSettingsSentinels

inline constexpr std::int32_t kChromosomeLimit = static_cast<std::int32_t>(RunFileFormat::limits::kChromosomeLength);

namespace RunHelper {

// Type-5 entries come back as doubles (13 when the text is no number);
// others as stored; a missing key gives the default unchanged.
qlm::Variant GetRunParameter(const std::string& key, TAL4objs::Run& run, const qlm::Variant& pDefault);
// GetRunParameter with every error swallowed (an empty variant then).
qlm::Variant TryGetRunParameter(const std::string& key, TAL4objs::Run& run, const qlm::Variant& pDefault);
// GetRunParameter, as a double when it reads as a number.
qlm::Variant GetRunParameterNumber(const std::string& key, TAL4objs::Run& run, const qlm::Variant& pDefault);
// The value as a whole number (half to even); Missing when there is none.
std::int32_t GetRunParameterLong(const std::string& key, TAL4objs::Run& run);
// Stores through the entry's own type code; a missing key is left missing.
void SetRunParameter(const std::string& key, const qlm::Variant& value, TAL4objs::Run& run);
// The one reading rule for stored numbers (13 when it is none).
double ToDouble(const qlm::Variant& value);
// True when ToDouble would read the value.
bool ReadsAsNumber(const qlm::Variant& value);

std::string FormatValueOrDash(const std::string& text);
std::string FormatStatValue(const std::string& text);
std::string FormatPercentValue(const qlm::Variant& value);
std::string FormatPercentVariant(const qlm::Variant& value);
// "0%", "100%", else two decimals: "85.50%" (user's locale).
std::string FormatPercentage(double value);
std::string FitnessFunctionName(std::int32_t fitnessFunction);
std::string ProblemCategoryName(const TAL4objs::Run& run);

bool IsFFOrTSRun(const TAL4objs::Run& run);
bool IsFFOrTSCategory(std::int32_t category);
bool IsLoadDataSet(TAL4objs::Run& run);
// The summed weights of the selected functions; -1 when anything fails.
std::int32_t SelectedFunctionsWeight(TAL4objs::Run& run);
bool IsRunPanelCommand(std::int32_t commandId);

// Overflow (6) when a result leaves the 32-bit range.
std::int32_t TailLength(std::int32_t head, std::int32_t maxArity);
std::int32_t GeneLength(std::int32_t head, std::int32_t maxArity, std::int32_t algorithm);
std::int32_t ChromosomeLength(std::int32_t genes, std::int32_t head, std::int32_t maxArity, std::int32_t algorithm);
std::int32_t GetChromosomeLength(TAL4objs::Run& run);
bool IsChromosomeSizeValid(TAL4objs::Run& run);
// Makes genes x gene length fit the limit: mode not 0 keeps the head and
// takes the most genes that fit; mode 0 keeps the genes and recomputes the
// head. At least one gene stays: when one gene alone is too long the head
// shrinks to the longest that fits.
void ReduceHeadAndGenes(std::int32_t& genes, std::int32_t& head, std::int32_t maxArity, std::int32_t mode,
                        std::int32_t algorithm);
void FitChromosomeToLimit(TAL4objs::Run& run, std::int32_t mode);
void SyncACIMaxComplexity(TAL4objs::Run& run);

// Marks the run as holding no unsaved change: its own flag, its parameters'
// and its models' (each model's changed mark too).
void MarkUnchanged(TAL4objs::Run& run);

// Looking at a run changes nothing the user made: a run that had no unsaved
// change when the guard was made has none when it goes, whatever figures or
// view state were stored in between (a results pass, a view restored). A run
// with changes keeps them.
class UnchangedByLooking {
public:
    explicit UnchangedByLooking(std::shared_ptr<TAL4objs::Run> run);
    ~UnchangedByLooking();
    UnchangedByLooking(const UnchangedByLooking&) = delete;
    UnchangedByLooking& operator=(const UnchangedByLooking&) = delete;

private:
    std::shared_ptr<TAL4objs::Run> run_;
    bool unchanged_ = false;
};

}  // namespace RunHelper

namespace NumericHelpers {
// "Function Finding", "Classification", "Time Series Prediction", "Logic Synthesis"; else "".
std::string ProblemCategoryToString(std::int32_t category);
}  // namespace NumericHelpers

}  // namespace TAL4BaseControl
