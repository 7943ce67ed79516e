/*
 * Reads and writes run parameters, formats results for display, and keeps a run's chromosome
 * within the size limit. Parameters are found by key, and reading their numbers goes through one
 * conversion that also accepts text with a comma. The size code derives gene and chromosome
 * lengths from head, arity and algorithm, then lowers genes or head until the product fits and
 * stores the result in the run. A scope guard clears the changed marks that merely viewing a clean
 * run leaves behind.
 */
#include "TAL4BaseControl/shared/RunHelper.h"

#include "RunFileFormat/GeneShape.h"
#include "RunFileFormat/ParameterKeys.h"
#include "TAL4Utilities/LocalShared.h"
#include "TAL4Utilities/RunHelpers.h"
#include "TAL4UtilitiesUI/UserNumbers.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "qlm/Error.h"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

namespace TAL4BaseControl {

namespace {

namespace keys = RunFileFormat::keys;

std::string keyOf(const RunFileFormat::ParameterKey& key) { return std::string(key.text()); }

TAL4Utilities::LocalShared& localShared()
{
    static TAL4Utilities::LocalShared value;
    return value;
}

// Lengths are computed in 64 bits and narrowed here, so a product too large for 32 bits raises
// Overflow instead of wrapping to a small or negative length that would pass the limit check.
std::int32_t checked(std::int64_t value)
{
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        qlm::raise(qlm::errc::Overflow, "TAL4BaseControl", "Overflow");
    return static_cast<std::int32_t>(value);
}

// Rounds half to even: 2.5 gives 2 and 3.5 gives 4.
std::int32_t wholeNumber(double value) { return checked(static_cast<std::int64_t>(qlm::roundHalfEven(value))); }

// A parameter the run does not have counts as 0.
std::int32_t intParameter(const RunFileFormat::ParameterKey& key, TAL4objs::Run& run)
{
    return RunHelper::GetRunParameter(keyOf(key), run, std::int32_t{0}).toInt32();
}

}  // namespace

namespace RunHelper {

// FindOrdinal also selects the entry that Value() then reads, so the lookup has to come first. The
// default is returned as given when the run has no parameters or lacks the key; entries of type 5
// come back converted to double.
qlm::Variant GetRunParameter(const std::string& key, TAL4objs::Run& run, const qlm::Variant& pDefault)
{
    const auto parameters = run.Parameters();
    if (!parameters || !parameters->FindOrdinal(key)) return pDefault;
    const TALInterfaces::DictionaryValue entry = parameters->Value();
    if (entry.Type == 5) return ToDouble(entry.Value);
    return entry.Value;
}

// Differs from GetRunParameter only on failure: a missing key still gives pDefault, but an
// exception gives an empty variant, not the default.
qlm::Variant TryGetRunParameter(const std::string& key, TAL4objs::Run& run, const qlm::Variant& pDefault)
{
    try {
        return GetRunParameter(key, run, pDefault);
    } catch (...) {
        return {};
    }
}

// Converts whatever reads as a number, the default included, and hands back other values
// unchanged, so the caller must still be ready for text.
qlm::Variant GetRunParameterNumber(const std::string& key, TAL4objs::Run& run, const qlm::Variant& pDefault)
{
    qlm::Variant value = GetRunParameter(key, run, pDefault);
    if (!value.isEmpty() && ReadsAsNumber(value)) return ToDouble(value);
    return value;
}

// A missing key, text that is no number and a value beyond 32 bits all give the same Missing
// sentinel; the caller cannot tell them apart.
std::int32_t GetRunParameterLong(const std::string& key, TAL4objs::Run& run)
{
    try {
        const auto parameters = run.Parameters();
        if (!parameters || !parameters->FindOrdinal(key)) return RunSettingsSentinels::Missing;
        return wholeNumber(ToDouble(parameters->Value().Value));
    } catch (...) {
        return RunSettingsSentinels::Missing;
    }
}

// Updates existing entries only. An unknown key is silently ignored, never added, and the entry
// keeps its stored type.
void SetRunParameter(const std::string& key, const qlm::Variant& value, TAL4objs::Run& run)
{
    const auto parameters = run.Parameters();
    if (!parameters || !parameters->FindOrdinal(key)) return;
    parameters->SetValueEx(key, parameters->Value().Type, value);
}

// Text with a comma is parsed as a user number, and everything else goes to the shared converter.
// Both paths can raise, so test doubtful values with ReadsAsNumber first.
double ToDouble(const qlm::Variant& value)
{
    if (value.isText()) {
        const std::string text = value.toText();
        if (text.find(',') != std::string::npos) {
            const auto number = TAL4UtilitiesUI::parseUserNumber(text);
            if (!number) qlm::raise(qlm::errc::TypeMismatch, "TAL4BaseControl", "Type mismatch: \"" + text + "\"");
            return *number;
        }
    }
    return localShared().ConvertToDoubleV(value);
}

bool ReadsAsNumber(const qlm::Variant& value)
{
    try {
        ToDouble(value);
        return true;
    } catch (const qlm::Error&) {
        return false;
    }
}

std::string FormatValueOrDash(const std::string& text)
{
    if (!ReadsAsNumber(text) || ToDouble(text) == RunSettingsSentinels::Invalid) return "--";
    return text;
}

// Text that is no number is first turned into "-11111" and so ends as "--", as "-2" does. The
// codes are compared as text: "-1" gives "UNDEFINED", but "-1.0" is returned unchanged.
std::string FormatStatValue(const std::string& text)
{
    const std::string s = ReadsAsNumber(text) ? text : std::string("-11111");
    if (s == "-1") return "UNDEFINED";
    if (s == "-11111" || s == "-2") return "--";
    return s;
}

// FormatStatValue runs first, so its words "UNDEFINED" and "--" fail the number test and are
// returned without a percent sign. A value that cannot be turned into text is treated as empty
// text.
std::string FormatPercentValue(const qlm::Variant& value)
{
    std::string text;
    try {
        text = value.toText();
    } catch (const qlm::Error&) {
        text.clear();
    }
    const std::string s = FormatStatValue(text);
    if (!ReadsAsNumber(s)) return s;
    const double number = ToDouble(s);
    if (number == RunSettingsSentinels::NotApplicable) return "--";
    return FormatPercentage(number);
}

std::string FormatPercentVariant(const qlm::Variant& value) { return FormatPercentValue(value); }

// Only exact 0 and 100 lose their decimals. 99.999 is not equal to 100 and shows as "100.00%",
// which keeps a nearly full score apart from a true "100%". The decimal sign follows the system
// locale.
std::string FormatPercentage(double value)
{
    const int decimals = value == 0 || value == 100 ? 0 : 2;
    return (QLocale::system().toString(value, 'f', decimals) + QLatin1Char('%')).toStdString();
}

std::string FitnessFunctionName(std::int32_t fitnessFunction)
{
    return TAL4Utilities::RunHelpers().FitnessFunctionToString(fitnessFunction);
}

std::string ProblemCategoryName(const TAL4objs::Run& run)
{
    return NumericHelpers::ProblemCategoryToString(run.ProblemCategory());
}

bool IsFFOrTSCategory(std::int32_t category) { return category == 0 || category == 2; }

bool IsFFOrTSRun(const TAL4objs::Run& run) { return IsFFOrTSCategory(run.ProblemCategory()); }

// True only if the entry exists and equals 0. The separate lookup is needed because
// GetRunParameter would answer a missing key with the default 0, and that would read as true.
bool IsLoadDataSet(TAL4objs::Run& run)
{
    const std::string key = keyOf(keys::data::load_data);
    const auto parameters = run.Parameters();
    if (!parameters || !parameters->FindOrdinal(key)) return false;
    const qlm::Variant value = GetRunParameter(key, run, std::int32_t{0});
    return ReadsAsNumber(value) && ToDouble(value) == 0;
}

// Adds up the weights of the functions switched on. Attributes are read by position, not by name:
// index 3 must be "1" and index 7 is the weight, so their order in the XML matters. An item with
// fewer than eight attributes, selected or not, or any exception gives -1 for the whole sum.
std::int32_t SelectedFunctionsWeight(TAL4objs::Run& run)
{
    try {
        std::int32_t total = 0;
        for (const pugi::xml_node& item : run.FunctionSet()->DynamicFunctions()) {
            std::vector<pugi::xml_attribute> attributes(item.attributes_begin(), item.attributes_end());
            if (attributes.size() < 8) return -1;
            if (std::string(attributes[3].value()) != "1") continue;
            // The running total is rounded after each addition, not once at the end: two weights
            // of 1.5 give 2, then 3.5 rounded to 4.
            total = wholeNumber(ToDouble(std::string(attributes[7].value())) + total);
        }
        return total;
    } catch (...) {
        return -1;
    }
}

bool IsRunPanelCommand(std::int32_t commandId)
{
    static constexpr std::int32_t commands[] = {1050, 1065, 1066, 1067, 1072, 1073, 1074, 1075,
                                                1076, 1078, 1089, 1090, 1110, 1119, 1120, 1121};
    return std::find(std::begin(commands), std::end(commands), commandId) != std::end(commands);
}

std::int32_t TailLength(std::int32_t head, std::int32_t maxArity)
{
    return checked(RunFileFormat::tailLength(head, maxArity));
}

// Algorithms 2 and 3 use the longer gene shape. With head 8 and arity 2 a gene has 8 x 2 + 1 = 17
// symbols, or 8 x 3 + 2 = 26 in the longer shape. An algorithm outside 0 to 3 gives length 0.
std::int32_t GeneLength(std::int32_t head, std::int32_t maxArity, std::int32_t algorithm)
{
    if (algorithm < 0 || algorithm > 3) return 0;
    // Called only for its range check; the result is not used.
    TailLength(head, maxArity);
    return checked(RunFileFormat::geneShape(head, maxArity, algorithm >= 2).geneLength());
}

std::int32_t ChromosomeLength(std::int32_t genes, std::int32_t head, std::int32_t maxArity, std::int32_t algorithm)
{
    return checked(static_cast<std::int64_t>(genes) * GeneLength(head, maxArity, algorithm));
}

std::int32_t GetChromosomeLength(TAL4objs::Run& run)
{
    const std::int32_t genes = intParameter(keys::set_gen::Genes, run);
    const std::int32_t head = intParameter(keys::set_gen::Head, run);
    return ChromosomeLength(genes, head, run.FunctionSet()->MaxArity(), static_cast<std::int32_t>(run.Algorithm()));
}

bool IsChromosomeSizeValid(TAL4objs::Run& run) { return GetChromosomeLength(run) <= kChromosomeLimit; }

// Brings genes and head under the limit. A nonzero mode keeps the head and cuts the genes,
// touching the head only if not even one gene fits. Mode 0 keeps the gene count, once clamped, and
// fits the head to it. An unknown algorithm leaves both values alone.
void ReduceHeadAndGenes(std::int32_t& genes, std::int32_t& head, std::int32_t maxArity, std::int32_t mode,
                        std::int32_t algorithm)
{
    if (algorithm < 0 || algorithm > 3) return;
    // A gene is head x perHead + fixed symbols long.
    const bool dc = algorithm >= 2;
    const std::int64_t perHead = dc ? 2 * static_cast<std::int64_t>(maxArity) - 1 : maxArity;
    const std::int64_t fixed = dc ? 2 : 1;
    // Solves genes x (head x perHead + fixed) = limit for the head. The result is rounded to the
    // nearest whole number, not down, so it can be slightly too long; the loop at the end corrects
    // that.
    const auto headFor = [&](std::int32_t forGenes) {
        if (perHead > 0) head = wholeNumber((kChromosomeLimit / static_cast<double>(forGenes) - fixed) / perHead);
    };
    if (mode != 0) {
        const std::int64_t geneLength = GeneLength(head, maxArity, algorithm);
        if (geneLength > 0) genes = checked(kChromosomeLimit / geneLength);
        if (genes < 1) {
            genes = 1;
            headFor(1);
        }
    } else {
        // Never more genes than the settings allow: the loop below lowers
        // them one at a time.
        genes = static_cast<std::int32_t>(RunFileFormat::limits::Genes.clamp(genes));
        headFor(genes);
    }
    // Suppose the limit were 100, with arity 2 and the short gene. Seven genes give (14.29 - 1) /
    // 2 = 6.64, rounded to head 7, and 7 x 15 = 105 is too long. Six and five genes also round up
    // too far, but four give head 12 and 4 x 25 = 100. With one gene left, integer division rounds
    // the head down, so the loop can end there.
    while (ChromosomeLength(genes, head, maxArity, algorithm) > kChromosomeLimit) {
        if (genes > 1) {
            --genes;
            headFor(genes);
            continue;
        }
        // One gene is left: the longest head that fits it.
        if (perHead > 0) head = checked((kChromosomeLimit - fixed) / perHead);
        break;
    }
}

// The run is rewritten only if it is too long, and the maximum complexity then follows the new
// gene count. Parameters the run lacks stay absent, since SetRunParameter adds nothing.
void FitChromosomeToLimit(TAL4objs::Run& run, std::int32_t mode)
{
    std::int32_t genes = intParameter(keys::set_gen::Genes, run);
    std::int32_t head = intParameter(keys::set_gen::Head, run);
    const std::int32_t arity = run.FunctionSet()->MaxArity();
    const auto algorithm = static_cast<std::int32_t>(run.Algorithm());
    if (ChromosomeLength(genes, head, arity, algorithm) > kChromosomeLimit) {
        ReduceHeadAndGenes(genes, head, arity, mode, algorithm);
        SetRunParameter(keyOf(keys::set_gen::Genes), genes, run);
        SetRunParameter(keyOf(keys::set_gen::Head), head, run);
        SetRunParameter(keyOf(keys::set_gen::ACIMaxComplexity), genes, run);
    }
    // Runs even when nothing was shortened, because the complexity may be below the gene count in
    // a run that already fits.
    SyncACIMaxComplexity(run);
}

// Keeps the maximum complexity at or above the number of genes. It is only ever raised here, never
// lowered.
void SyncACIMaxComplexity(TAL4objs::Run& run)
{
    const std::int32_t aci = intParameter(keys::set_gen::ACIMaxComplexity, run);
    const std::int32_t genes = intParameter(keys::set_gen::Genes, run);
    if (aci < genes) SetRunParameter(keyOf(keys::set_gen::ACIMaxComplexity), genes, run);
}

// The run, its parameters, the model list and each model carry their own marks, so all of them are
// cleared. Models are asked for only if the run has some.
void MarkUnchanged(TAL4objs::Run& run)
{
    run.setIsDirty(false);
    if (auto flag = qlm::query<TALInterfaces::IIsDirty>(run.Parameters())) flag->setIsDirty(false);
    if (!run.HasModels()) return;
    const auto models = run.RunModels();
    models->setIsDirty(false);
    for (const auto& model : models->NewEnum()) model->setIsChanged(false);
}

// Notes at the start whether the run is clean, reading run_ because the parameter has already been
// moved from. A null run is allowed and makes the guard do nothing.
UnchangedByLooking::UnchangedByLooking(std::shared_ptr<TAL4objs::Run> run)
    : run_(std::move(run)), unchanged_(run_ && !run_->IsDirty())
{
}

// Clears the marks only if the run was clean at the start, so earlier edits stay marked. A real
// edit made during the guard's life would lose its mark, so wrap viewing code only. Exceptions are
// swallowed because one leaving a destructor would end the program.
UnchangedByLooking::~UnchangedByLooking()
{
    if (!unchanged_ || !run_) return;
    try {
        MarkUnchanged(*run_);
    } catch (...) {
    }
}

}  // namespace RunHelper

namespace NumericHelpers {

std::string ProblemCategoryToString(std::int32_t category)
{
    switch (category) {
    case 0: return "Function Finding";
    case 1: return "Classification";
    case 2: return "Time Series Prediction";
    case 3: return "Logic Synthesis";
    default: return {};
    }
}

}  // namespace NumericHelpers

}  // namespace TAL4BaseControl
