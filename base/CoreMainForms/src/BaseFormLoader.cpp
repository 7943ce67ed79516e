/*
 * Creates windows from a class name in whatever letter case and passes late-bound calls and events
 * on to the one loaded last. Load sets window_ and ref_ together, and hWnd, SetValue and GetValue
 * then reach the window through window(), which raises 91 while there is none. Dispose and Handle
 * test window_ themselves, so both may be called with nothing loaded.
 */
#include "BaseFormLoader.h"

#include "LateBound.h"
#include "frmBasePane.h"
#include "frmSplash.h"

namespace CoreMainForms {

using namespace CoreInterfaces;

namespace {
constexpr const char* kSource = "BaseFormLoader";
}

QWidget& BaseFormLoader::window() const
{
    if (!window_) qlm::raise(91, kSource, "Object variable not set: no window is loaded");
    return *window_;
}

qlm::ObjectPtr BaseFormLoader::Load(const std::string& Class, const qlm::ObjectPtr& Parent, bool Show)
{
    QWidget* owner = nullptr;
    if (Parent) {
        auto parentWindow = qlm::query<IWindow>(Parent);
        if (!parentWindow) qlm::raise(qlm::errc::TypeMismatch, kSource, "Type mismatch: the parent is not a window");
        owner = parentWindow->widget();
    }

    const QString name = QString::fromStdString(Class).toUpper();
    BaseForm* created = nullptr;
    if (name == QLatin1String("FRMSPLASH"))
        created = new frmSplash;
    else if (name == QLatin1String("FRMBASEPANE"))
        created = new frmBasePane;
    // An unknown name leaves created null, so the window loaded earlier stays current and is what
    // Load answers; with none loaded, window() raises 91. A window that is replaced here is not
    // deleted.
    if (created) {
        window_ = created;
        ref_ = std::make_shared<WindowRef>(created);
        created->Form_Load();
    }
    QWidget& loaded = window();

    if (Show) {
        // Modeless; owned by the parent, which keeps it above the parent.
        if (owner && loaded.parentWidget() != owner) loaded.setParent(owner, loaded.windowFlags() | Qt::Window);
        loaded.show();
    }
    return ref_;
}

std::int32_t BaseFormLoader::hWnd() const { return windowHandle(&window()); }

void BaseFormLoader::Dispose()
{
    if (window_) {
        window_->close();
        // close() can itself delete a window that is set to do so; the QPointer then gives null,
        // and deleting null does nothing.
        delete window_.data();
    }
    window_.clear();
    ref_.reset();
}

void BaseFormLoader::SetValue(const std::string& key, const qlm::Variant& value, std::int32_t CallType,
                              const qlm::Variant&)
{
    // Kind 0 returns before window() is called, so it raises no 91.
    if (CallType == 0) return;
    callByName(window(), key, CallType, {value});
}

qlm::Variant BaseFormLoader::GetValue(const std::string& key, std::int32_t CallType, const qlm::Variant& Params)
{
    switch (CallType) {
    case CallKind::PropertyGet: return callByName(window(), key, CallType, {});
    case CallKind::Method:
        // An empty Params stands for no argument, so callByName looks for a method without
        // parameters.
        if (Params.isEmpty()) return callByName(window(), key, CallType, {});
        return callByName(window(), key, CallType, {Params});
    default: return {};
    }
}

bool BaseFormLoader::Exists(const std::string&, std::int32_t CallType) { return CallType != 0; }

void BaseFormLoader::Handle(const qlm::ObjectPtr& sender, const std::shared_ptr<IEventArgs>& args)
{
    if (auto* sink = dynamic_cast<IEventSink*>(window_.data())) sink->Handle(sender, args);
}

}  // namespace CoreMainForms
