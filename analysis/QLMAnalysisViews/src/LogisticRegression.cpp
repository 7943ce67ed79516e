/*
 * Exposes the logistic regression views as a component that can be called directly or by method
 * name. Direct calls open the analysis window or the class dialog as modal windows, or hand the
 * removal of an analysis to the analysis services. Calls by name go through GetValue, which checks
 * the name with Exists, unpacks the arguments and forwards to the same methods. Init should come
 * first, because it stores the configuration that the windows' colours and help depend on.
 */
#include "QLMAnalysisViews/LogisticRegression.h"

#include "CoreInterfaces/Window.h"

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
    // The character is taken as unsigned because tolower is undefined for negative values other
    // than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

void LogisticRegression::Init(const std::shared_ptr<CoreInterfaces::IConfigurationSettings>& pConfig)
{
    SetConfiguration(pConfig);
}

namespace {

// The window that owns the analysis window and the class dialog: the form
// the caller passes; without one, the active window.
QWidget* ownerOf(const qlm::ObjectPtr& pParentForm)
{
    // window() climbs to the top-level window, so a form embedded in another one still gives a
    // proper owner for the dialog.
    if (const auto form = qlm::query<CoreInterfaces::IWindow>(pParentForm))
        if (QWidget* widget = form->widget()) return widget->window();
    return QApplication::activeWindow();
}

}  // namespace

// Blocks until the window is closed; the window lives on the stack and is destroyed on return. A
// null run is refused before any window is made.
void LogisticRegression::ShowAnalysis(const std::shared_ptr<TAL4objs::Run>& pRun, std::int32_t pSelected,
                                      const qlm::ObjectPtr& pParentForm)
{
    if (!pRun) qlm::raise(91, kControlSource, "Object variable not set");
    frmDecile window(ownerOf(pParentForm));
    window.Init(pRun, pSelected);
    window.exec();
}

void LogisticRegression::RemoveAnalysis(const std::string& pRunPath)
{
    QLMAnalysis::Services().RemoveAnalysis(pRunPath);
}

// True only if the dialog was closed with OK. An exception while opening or running it also gives
// false, so callers cannot tell a failure from a cancel.
bool LogisticRegression::ChangeClasses(const std::string& pRunPath, bool pHasTestingSet,
                                       const qlm::ObjectPtr& pParentForm)
{
    try {
        frmClassRepresentation dialog(ownerOf(pParentForm));
        dialog.Init(pRunPath, pHasTestingSet);
        dialog.exec();
        return dialog.OKPressed();
    } catch (...) {
        return false;
    }
}

// There are no settable properties, so each call raises 438.
void LogisticRegression::SetValue(const std::string& key, const qlm::Variant&, std::int32_t, const qlm::Variant&)
{
    qlm::raise(438, kControlSource, "Object doesn't support this property or method: " + key);
}

// Names are compared without regard to case, and only method calls count; asking for the same name
// as a property gives false.
bool LogisticRegression::Exists(const std::string& key, std::int32_t CallType)
{
    const std::string name = lower(key);
    return CallType == CoreInterfaces::CallKind::Method &&
           (name == "showanalysis" || name == "removeanalysis" || name == "changeclasses");
}

// Params may be an array of arguments, a single value that counts as one argument, or empty for
// none. Unknown names raise 438 before the arguments are looked at.
qlm::Variant LogisticRegression::GetValue(const std::string& key, std::int32_t CallType, const qlm::Variant& Params)
{
    if (!Exists(key, CallType)) qlm::raise(438, kControlSource, "Object doesn't support this property or method: " + key);
    const qlm::VariantArray args = Params.isArray() ? Params.toArray()
                                   : Params.isEmpty() ? qlm::VariantArray{}
                                                      : qlm::VariantArray{Params};
    auto arg = [&](std::size_t i) -> const qlm::Variant& {
        // A required argument that was left out raises 449. The optional parent form is the third
        // argument and is checked by size instead, giving null when absent.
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
    // Reached only for "changeclasses", since Exists admits just three names and two have returned
    // above. A name added to Exists needs its own branch before this line.
    return qlm::Variant(ChangeClasses(arg(0).toText(), arg(1).toBool(), args.size() > 2 ? args[2].toObject() : nullptr));
}

}  // namespace QLMAnalysisViews

QLM_COMPONENT_LIBRARY(QLMAnalysisViews)
{
    registry.add<QLMAnalysisViews::LogisticRegression>("QLMAnalysisViews.LogisticRegression");
}
