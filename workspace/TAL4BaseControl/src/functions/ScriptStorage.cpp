/*
 * Hands out the script text of one function item and, for a UDF, builds one call per data row with
 * that row's input values written in front of it. Init must run first, because it sets the item,
 * the data set, the input count and the cursor that the call builder relies on.
 */
#include "TAL4BaseControl/functions/ScriptStorage.h"

#include "TAL4BaseControl/shared/RunHelper.h"

#include "TAL4objs/Run.h"
#include "TALInterfaces/DataSet.h"
#include "qlm/Error.h"
#include "qlm/NumberForm.h"

namespace TAL4BaseControl {

namespace {
constexpr const char* kSource = "ScriptStorage";
}

void ScriptStorage::Init(const TAL4objs::FunctionItem& item, TAL4objs::Run& run, std::int32_t setType)
{
    item_ = item;
    holder_ = run.GetDataSet(setType);
    data_ = qlm::query<TALInterfaces::IDataSet>(holder_).get();
    if (!data_) qlm::raise(91, kSource, "The run has no data set of that type.");
    auto training = qlm::query<TALInterfaces::IDataSet>(run.GetDataSet(1));
    if (!training) qlm::raise(91, kSource, "The run has no training set.");
    // The last training column is not an input: 3 columns give inputs_ = 2, so a call fills
    // terminals[0] and terminals[1].
    inputs_ = training->Columns() - 1;
    const std::int32_t samples = RunHelper::GetRunParameterLong("data#train_Samples", run);
    // A missing or negative count becomes 0, so the first request for a call already reports the
    // end.
    samples_ = samples == RunSettingsSentinels::Missing || samples < 0 ? 0 : samples;
    cursor_ = 0;
}

std::string ScriptStorage::GetUDFScript() const
{
    if (item_.ItemType != TAL4objs::ftUDF) qlm::raise(1000, kSource, "The script is not an UDF");
    return "function " + item_.symbol + "()" + item_.Body;
}

std::string ScriptStorage::GetDDFScript() const
{
    if (item_.ItemType != TAL4objs::ftDDF) qlm::raise(1000, kSource, "The script is not a DDF");
    return "function " + item_.symbol + item_.ParameterList + item_.Body;
}

bool ScriptStorage::GetNextUdfCallPlusData(std::string& call)
{
    // Past the last row the caller's string keeps its old content; only the return value tells the
    // end.
    const bool more = cursor_ < samples_;
    if (more) {
        std::string text = "terminals = new Array();";
        for (std::int32_t c = 0; c < inputs_; ++c)
            text += "terminals[" + std::to_string(c) + "]=" + qlm::number::toText(data_->GetItem(c, cursor_)) + ";";
        call = text + item_.symbol + "();";
    }
    ++cursor_;
    return more;
}

}  // namespace TAL4BaseControl
