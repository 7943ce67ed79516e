/*
 * Lets a host drive the navigator form by class name and member name. Load with the name FRMTREE
 * creates the form and stores it in Library, and the other methods fetch it from there, so the
 * loader holds no form itself. The registrations at the end make the components creatable by their
 * text names.
 */
#include "TAL4BaseControl/FormLoader.h"
#include "TAL4BaseControl/home/ctlHome.h"  // start pages
#include "TAL4BaseControl/home/HomePage.h"

#include "TAL4BaseControl/navigator/AboutDialogs.h"
#include "TAL4BaseControl/navigator/Navigator.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/navigator/Workspace.h"

#include "CoreInterfaces/Window.h"
#include "qlm/Component.h"
#include "qlm/Error.h"

#include <QString>

namespace TAL4BaseControl {

namespace {
std::shared_ptr<frmTree> navigator() { return std::dynamic_pointer_cast<frmTree>(Library::navigator()); }
}  // namespace

qlm::ObjectPtr FormLoader::Load(const std::string& className, const qlm::ObjectPtr& parent, bool show)
{
    // Case is ignored. Other names create nothing: they load the navigator already stored, and
    // raise 5 when there is none.
    if (QString::fromStdString(className).compare(QLatin1String("FRMTREE"), Qt::CaseInsensitive) == 0) {
        auto created = std::make_shared<frmTree>();
        Library::setNavigator(created);
        created->MainWindow(parent);
    }
    auto nav = navigator();
    if (!nav) qlm::raise(5, "FormLoader", "Invalid procedure call or argument: no form " + qlm::outsideText(className));
    nav->LoadForm();
    if (show) {
        if (QWidget* form = nav->widget()) {
            // Reparenting comes before show because Qt hides a widget when its parent changes.
            // Without an owner window the form is shown on its own.
            if (auto owner = qlm::query<CoreInterfaces::IWindow>(parent); owner && owner->widget())
                form->setParent(owner->widget(), Qt::Tool);
            form->show();
        }
    }
    return nav;
}

std::int32_t FormLoader::hWnd() const
{
    auto nav = navigator();
    return nav && nav->widget() ? CoreInterfaces::windowHandle(nav->widget()) : 0;
}

void FormLoader::Dispose()
{
    // The form is unloaded while Library still refers to it; once the reference is cleared,
    // navigator() finds nothing to unload.
    if (auto nav = navigator()) nav->UnloadForm();
    Library::setNavigator(nullptr);
}

qlm::Variant FormLoader::GetValue(const std::string& name, std::int32_t callType, const qlm::Variant& value)
{
    auto nav = navigator();
    if (!nav) return {};
    // A property read drops the value argument and a method call passes it on; other call kinds
    // give an empty result.
    if (callType == CoreInterfaces::CallKind::PropertyGet) return nav->GetValue(name, callType);
    if (callType == CoreInterfaces::CallKind::Method) return nav->GetValue(name, callType, value);
    return {};
}

void FormLoader::SetValue(const std::string& name, const qlm::Variant& value, std::int32_t callType, const qlm::Variant&)
{
    // Call type 0 is ignored, as is any call made while no navigator is stored.
    if (callType == 0) return;
    if (auto nav = navigator()) nav->SetValue(name, value, callType);
}

void FormLoader::SetResources(const std::shared_ptr<CoreInterfaces::IResources>& pResources)
{
    Library::setResources(pResources);
}

}  // namespace TAL4BaseControl

QLM_COMPONENT_LIBRARY(TAL4BaseControl)
{
    registry.add<TAL4BaseControl::FormLoader>("TAL4BaseControl.FormLoader");
    registry.add<TAL4BaseControl::Base>("TAL4BaseControl.Base");
    registry.add<TAL4BaseControl::AppAbout>("TAL4BaseControl.AppAbout");
    // start page
    registry.add<TAL4BaseControl::ctlHome>("TAL4BaseControl.ctlHome");
    registry.add<TAL4BaseControl::HomePage>("TAL4BaseControl.HomePage");
}
