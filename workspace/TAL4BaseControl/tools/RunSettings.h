#pragma once
// Settings of a run changed as the settings and function panels change them,
// for the tools that make runs without a window (the sample runs, the
// defaults benchmark): a parameter given as text, stored under its catalogue
// type, and a function set narrowed to the functions named.
#include "RunFileFormat/ParameterKeys.h"
#include "TAL4objs/FunctionSet.h"
#include "TAL4objs/Run.h"
#include "TALInterfaces/Dictionary.h"
#include "qlm/Component.h"
#include "qlm/NumberForm.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>

namespace runsettings {

inline void setParameter(TAL4objs::Run& run, const std::string& key, const std::string& value)
{
    const auto* known = RunFileFormat::findKey(key);
    if (!known) throw std::runtime_error("no run parameter " + key);
    qlm::Variant v;
    switch (known->type) {
    case 2:
    case 3: v = qlm::Variant(static_cast<std::int32_t>(std::stol(value))); break;
    // The fixed form, whatever locale the build runs under (the tool's
    // QApplication sets the process's from the environment).
    case 5: v = qlm::Variant(qlm::number::parseOrRaise(value, "SampleRunMaker")); break;
    default: v = qlm::Variant(value); break;
    }
    run.Parameters()->SetValueEx(key, known->type, v);
}

// The set holds exactly these functions, each checked (the function panel
// shows every function of the set as chosen); functions the template does
// not hold come from the function templates of the category.
inline void selectFunctions(TAL4objs::Run& run, std::set<std::string> wanted, std::int32_t category)
{
    auto& set = *run.FunctionSet();
    for (const auto& item : set.FunctionItems())
        if (wanted.erase(item.symbol) == 0) set.DeleteFunction(item.Index);
    for (const std::string& symbol : wanted) {
        set.AddFunctionFromSymbol(symbol, category);
        auto item = set.GetItemFromSymbol(symbol);
        item.Checked = true;
        item.Weight = std::max(item.Weight, 1);
        set.UpdateFunction(item);
    }
}

}  // namespace runsettings
