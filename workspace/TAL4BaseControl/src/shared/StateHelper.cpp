/*
 * Translates the condition of a panel or run into named states for the state manager and events
 * for the hub, and adds a few checks and a rounding routine used around analysis. The menu and
 * status functions read the run and pass text through one shared sender, which drops the event
 * when no hub is present; states are likewise dropped without a state manager. The analysis
 * functions reach other components by name at run time, or inspect the run's data sets directly.
 * Nothing is kept between calls, so a caller has to call again after the run changes.
 */
#include "TAL4BaseControl/shared/StateHelper.h"

#include "CoreInterfaces/CoreInterfaces.h"
#include "RunFileFormat/ParameterKeys.h"
#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TALInterfaces/Controls.h"
#include "TALInterfaces/LRServices.h"
#include "TAL4objs/Run.h"
#include "qlm/Component.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace TAL4BaseControl {

namespace {

void apply(const std::string& state)
{
    if (auto manager = Library::stateManager()) manager->ApplyState(state);
}

void send(const qlm::ObjectPtr& sender, std::int32_t id, const std::string& name, const std::string& valueType,
          const std::string& value)
{
    const auto hub = Library::hub();
    if (!hub) return;
    hub->SendEvent(sender, hub->CreateArgs(id, name, valueType, qlm::Variant(value)));
}

// A late call of a member that takes and answers variants.
qlm::Variant callByName(const qlm::ObjectPtr& obj, const std::string& member, const qlm::Variant& argument)
{
    return qlm::require<CoreInterfaces::IBaseSetter>(obj, "IBaseSetter")
        ->GetValue(member, CoreInterfaces::CallKind::Method, argument);
}

// A set that does not offer the interface counts as not binary, the same answer as one that offers
// it and says no.
bool isBinary(const qlm::ObjectPtr& set)
{
    auto services = qlm::query<QLMInterfaces::ILRServices>(set);
    return services && services->IsBinary();
}

}  // namespace

namespace StateHelper {

// A null panel leaves the earlier states as they were. A panel lacking one of the interfaces gets
// the negative state, so nothing stays enabled from the panel shown before.
void ApplyCopyPrintState(const qlm::ObjectPtr& panel)
{
    if (!panel) return;
    const auto clipboard = qlm::query<TALInterfaces::IClipboard>(panel);
    apply(clipboard && clipboard->Supports(1) ? "CanCopy" : "CannotCopy");
    const auto printable = qlm::query<TALInterfaces::IPrintable>(panel);
    apply(printable && printable->CanPrint() ? "CanPrint" : "CannotPrint");
}

// Order matters for whoever reacts to the states: the general "FileOpen" comes first and the
// narrower ones refine it. Without a run, "Default" is the single state applied.
void ApplyRunState(const std::shared_ptr<TAL4objs::Run>& run)
{
    if (!run) {
        apply("Default");
        return;
    }
    apply("FileOpen");
    const auto models = run->RunModels();
    // Stays null when the run has no models, which the next line then reports as "ModelNotReady".
    const auto current = models && models->HasModels() ? models->CurrentModel() : nullptr;
    apply(current && current->IsReady() ? "ModelReady" : "ModelNotReady");
    if (!run->GetDataSet(2)) apply("NoTestingSet");
}

// Categories 0, 1 and 3 share one branch and 2 has its own. A category outside 0 to 3 still sends
// its "Run.Type." key but gets no grammar or caption key.
void ApplyRunMenuStates(const qlm::ObjectPtr& sender, const std::shared_ptr<TAL4objs::Run>& run)
{
    if (!run) return;
    const auto action = [&](const std::string& key) { send(sender, -1008, "ProcessAction", "String", key); };
    const std::int32_t category = run->ProblemCategory();
    if (category == 0 || category == 1 || category == 3) {
        action(run->ContainsSet(2) ? "ContainsTestingSet" : "NoTestingSet");
        const qlm::Variant linking =
            RunHelper::GetRunParameter(std::string(RunFileFormat::keys::set_gen::LinkingFunction.text()), *run,
                                       std::int32_t{0});
        // The stored parameter may not read as a number; 0 then stands in, which leads to
        // "OtherAddNeutralGene". A stored 10003 gives "NandNorAddNeutralGenes".
        const double function = RunHelper::ReadsAsNumber(linking) ? RunHelper::ToDouble(linking) : 0.0;
        action(function == 10003 || function == 10004 ? "NandNorAddNeutralGenes" : "OtherAddNeutralGene");
        action(category == 3 ? "LSGrammars" : "DefaultGrammars");
        action("AllCategoriesRun");
    } else if (category == 2) {
        action("OtherAddNeutralGene");
        action(TimeSeriesHelpers::IsTimeSeriesTesting(*run) ? "TimeSeriesRunTesting" : "TimeSeriesRunPrediction");
        action("DefaultGrammars");
    }
    action("Run.Type." + std::to_string(category));
    if (category == 0 || category == 2) action("FF_TS.CurveFitting.Menu.Caption");
    else if (category == 1 || category == 3) action("CL_LS.CurveFitting.Menu.Caption");
}

// Kind 0 resets both panes and works without a run; the other kinds need one and otherwise leave
// the panes alone.
void ShowRunStatus(const std::shared_ptr<TAL4objs::Run>& run, std::int32_t kind)
{
    if (!Library::hub()) return;
    const auto pane = [&](const std::string& id, const std::string& text) { send(run, -1009, id, "", text); };
    if (kind == 0) {
        pane("0", "DEFAULT");
        pane("1", "DEFAULT");
        return;
    }
    if (!run) return;
    pane("0", "Current Run: " + run->Name() + " - " + RunHelper::ProblemCategoryName(*run));
    std::string detail;
    if (kind == 1) {
        const auto models = run->RunModels();
        detail = models && models->HasModels() ? "Model " + std::to_string(models->CurrentModelIndex()) + " is active"
                                               : "Empty History";
    } else if (kind == 2) {
        const std::int32_t weight = RunHelper::SelectedFunctionsWeight(*run);
        // A negative weight leaves the detail empty, and pane 1 is still sent, with empty text.
        if (weight >= 0) detail = "Selected Functions: " + std::to_string(weight);
    }
    pane("1", detail);
}

}  // namespace StateHelper

namespace AnalysisHelper {

void RemoveAnalysis(TAL4objs::Run& run)
{
    // An exception from creating the component or from the call ends here, so the caller gets no
    // sign of failure.
    try {
        callByName(qlm::createObject("QLMAnalysisViews.LogisticRegression"), "RemoveAnalysis", run.Path());
    } catch (...) {
    }
}

bool ReadyForScoring(const std::shared_ptr<TAL4objs::Run>& run)
{
    return callByName(qlm::createObject("QLMAnalysis.Services"), "ReadyForScoring", qlm::ObjectPtr(run)).toBool();
}

// The training set must be binary, and the testing set too if there is one. The message is written
// when the answer is false and is otherwise left untouched.
bool CheckBinaryTarget(TAL4objs::Run& run, std::string& message)
{
    const bool trainingBinary = isBinary(run.GetDataSet(1));
    const auto testing = run.GetDataSet(2);
    if (trainingBinary && (!testing || isBinary(testing))) return true;
    const auto resources = Library::resources();
    // Without resources the key itself serves as the message, so the text is not empty.
    message = resources ? resources->GetString("CANNOT_CONVERT_TO_CL_DATASET_NOT_BINARY")
                        : std::string("CANNOT_CONVERT_TO_CL_DATASET_NOT_BINARY");
    return false;
}

// Rounds towards minus infinity at the ninth decimal, working on the decimal text because scaling
// by a power of ten would add binary rounding errors. 0.1234567891 gives 0.123456789, while
// -0.1234567891 gives -0.12345679.
double FloorToNineDecimals(double value)
{
    if (!std::isfinite(value) || value == std::trunc(value)) return value;
    // The shortest fixed text that reads back as the value: its decimals are
    // the number the user sees.
    char buffer[512];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (written.ec != std::errc{}) return value;
    std::string text(buffer, written.ptr);
    const bool negative = text.front() == '-';
    if (negative) text.erase(0, 1);
    const std::size_t point = text.find('.');
    if (point == std::string::npos || text.size() - point - 1 <= 9) return value;
    // The ninth decimal sits at point + 9, so the search for a lost nonzero digit starts one place
    // later.
    const bool dropped = text.find_first_not_of('0', point + 10) != std::string::npos;
    // The point is left out so that a carry can run from the decimals straight into the integer
    // part.
    std::string digits = text.substr(0, point) + text.substr(point + 1, 9);
    if (negative && dropped) {
        // Away from zero by one unit of the ninth decimal.
        std::size_t at = digits.size();
        while (at > 0 && digits[at - 1] == '9') digits[--at] = '0';
        // When every digit was a 9 the number grows by one place: -9.9999999995 has the digits
        // 9999999999, which become 10000000000 and then -10.
        if (at == 0) digits.insert(digits.begin(), '1');
        else ++digits[at - 1];
    }
    // The last nine digits are the decimals even after a carry, since an inserted 1 lengthens the
    // integer part.
    const std::string result = (negative ? "-" : "") + digits.substr(0, digits.size() - 9) + "." +
                               digits.substr(digits.size() - 9);
    double floored = value;
    std::from_chars(result.data(), result.data() + result.size(), floored);
    return floored;
}

}  // namespace AnalysisHelper

// TimeSeriesHelpers::IsTimeSeriesTesting lives with the settings panel (SettingsHelpers.cpp).

}  // namespace TAL4BaseControl
