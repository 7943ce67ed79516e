#include "QLMAnalysisViews/LogisticRegression.h"

#include "QLMAnalysis/Services.h"
#include "QLMAnalysisViews/Helper.h"
#include "QLMAnalysisViews/frmClassRepresentation.h"
#include "QLMAnalysisViews/frmDecile.h"
#include "TAL4objs/Run.h"
#include "qlm/Component.h"
#include "qlm/Error.h"

#include <QApplication>

#include <algorithm>
#include <cctype>

namespace QLMAnalysisViews {

namespace {

constexpr const char* kControlSource = "QLMAnalysisViews.LogisticRegression";

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

void LogisticRegression::Init(const std::shared_ptr<CoreInterfaces::IConfigurationSettings>& pConfig)
{
    SetConfiguration(pConfig);
}

void LogisticRegression::ShowAnalysis(const std::shared_ptr<TAL4objs::Run>& pRun, std::int32_t pSelected,
                                      const qlm::ObjectPtr&)
{
    if (!pRun) qlm::raise(91, kControlSource, "Object variable not set");
    // The owner is the program's main window: the active one while the
    // workspace calls.
    frmDecile window(QApplication::activeWindow());
    window.Init(pRun, pSelected);
    window.exec();
}

void LogisticRegression::RemoveAnalysis(const std::string& pRunPath)
{
    QLMAnalysis::Services().RemoveAnalysis(pRunPath);
}

bool LogisticRegression::ChangeClasses(const std::string& pRunPath, bool pHasTestingSet, const qlm::ObjectPtr&)
{
    try {
        frmClassRepresentation dialog(QApplication::activeWindow());
        dialog.Init(pRunPath, pHasTestingSet);
        dialog.exec();
        return dialog.OKPressed();
    } catch (...) {
        return false;
    }
}

void LogisticRegression::SetValue(const std::string& key, const qlm::Variant&, std::int32_t, const qlm::Variant&)
{
    qlm::raise(438, kControlSource, "Object doesn't support this property or method: " + key);
}

bool LogisticRegression::Exists(const std::string& key, std::int32_t CallType)
{
    const std::string name = lower(key);
    return CallType == CoreInterfaces::CallKind::Method &&
           (name == "showanalysis" || name == "removeanalysis" || name == "changeclasses");
}

qlm::Variant LogisticRegression::GetValue(const std::string& key, std::int32_t CallType, const qlm::Variant& Params)
{
    if (!Exists(key, CallType)) qlm::raise(438, kControlSource, "Object doesn't support this property or method: " + key);
    const qlm::VariantArray args = Params.isArray() ? Params.toArray()
                                   : Params.isEmpty() ? qlm::VariantArray{}
                                                      : qlm::VariantArray{Params};
    auto arg = [&](std::size_t i) -> const qlm::Variant& {
        if (args.size() <= i) qlm::raise(449, kControlSource, "Argument not optional");
        return args[i];
    };
    const std::string name = lower(key);
    if (name == "showanalysis") {
        ShowAnalysis(qlm::require<TAL4objs::Run>(arg(0).toObject(), "Run"), arg(1).toInt32(),
                     args.size() > 2 ? args[2].toObject() : nullptr);
        return {};
    }
    if (name == "removeanalysis") {
        RemoveAnalysis(arg(0).toText());
        return {};
    }
    return qlm::Variant(ChangeClasses(arg(0).toText(), arg(1).toBool(), args.size() > 2 ? args[2].toObject() : nullptr));
}

}  // namespace QLMAnalysisViews

QLM_COMPONENT_LIBRARY(QLMAnalysisViews)
{
    registry.add<QLMAnalysisViews::LogisticRegression>("QLMAnalysisViews.LogisticRegression");
}
