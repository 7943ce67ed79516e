#pragma once
// What the workspace's panels share. A panel is a headless object (the rules)
// with a window of its own that only holds the controls. PanelBase keeps the
// window, the run, the active, enabled and suspended states, the host its
// events go to and the registration with the workspace; PanelWindow is the
// window's side: it hands resizes and hiding to its panel until the panel
// lets it go.

#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/navigator/Workspace.h"

#include "CoreInterfaces/Window.h"
#include "TALInterfaces/Controls.h"
#include "qlm/Object.h"
#include "qlm/Variant.h"

#include <QAbstractButton>
#include <QAction>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace TAL4objs {
class Run;
}

namespace TAL4BaseControl {

// A panel's window. A resize lays it out (the owner's Layout) and hiding it
// tells the owner (its onHidden), until the owner detaches it. The owner
// befriends its PanelWindow when those members are private.
template <class Owner>
class PanelWindow : public QWidget {
public:
    explicit PanelWindow(Owner& owner) : owner_(&owner) {}
    void detach() { owner_ = nullptr; }

protected:
    // Hands a control's signal to the owner's handler (with a fixed argument)
    // while the owner is attached; the signal's own arguments are dropped.
    // The handler is an entry point: what it lets out is reported under
    // the control's name ("cmdRefresh_Click") and goes no further.
    template <class Sender, class Signal>
    void forward(Sender* sender, Signal signal, void (Owner::*handler)())
    {
        QObject::connect(sender, signal, this, Call{this, handler, procedure(sender, signal)});
    }
    template <class Sender, class Signal>
    void forward(Sender* sender, Signal signal, void (Owner::*handler)(int), int argument)
    {
        QObject::connect(sender, signal, this, CallWith{this, handler, argument, procedure(sender, signal)});
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (owner_) owner_->Layout();
    }
    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        if (owner_) owner_->onHidden();
    }

    Owner* owner_;

private:
    // The procedure of a control's event: its name without the index of a
    // control array, then "_Click" for a button or a menu item, else "_Change".
    template <class Sender, class Signal>
    static std::string procedure(Sender* sender, Signal)
    {
        QString name = sender ? sender->objectName() : QString();
        if (const auto cut = name.lastIndexOf(QLatin1Char('_')); cut > 0) {
            bool index = false;
            name.mid(cut + 1).toInt(&index);
            if (index) name.truncate(cut);
        }
        if (name.isEmpty()) name = QStringLiteral("Control");
        constexpr bool click = std::is_same_v<Signal, void (QAbstractButton::*)(bool)> ||
                               std::is_same_v<Signal, void (QAction::*)(bool)>;
        return name.toStdString() + (click ? "_Click" : "_Change");
    }
    std::string panelName() const { return QWidget::objectName().toStdString(); }

    // The slots forward() connects: named types rather than lambdas, so every
    // translation unit that connects a panel's controls sees one definition.
    struct Call {
        PanelWindow* window;
        void (Owner::*handler)();
        std::string procedure;
        void operator()() const
        {
            try {
                if (window->owner_) (window->owner_->*handler)();
            } catch (...) {
                ReportCurrentException(window->panelName(), procedure);
            }
        }
    };
    struct CallWith {
        PanelWindow* window;
        void (Owner::*handler)(int);
        int argument;
        std::string procedure;
        void operator()() const
        {
            try {
                if (window->owner_) (window->owner_->*handler)(argument);
            } catch (...) {
                ReportCurrentException(window->panelName(), procedure);
            }
        }
    };
};

// The base of a panel class Panel whose window is a Window (a
// PanelWindow<Panel>). Panel is created through std::make_shared (its
// shared_from_this is the sender of its events) and creates its window in
// its constructor.
template <class Panel, class Window>
class PanelBase : public qlm::Object,
                  public std::enable_shared_from_this<Panel>,
                  public TALInterfaces::IPanel,
                  public CoreInterfaces::IWindow,
                  public IPanelEventSource {
public:
    PanelBase(const PanelBase&) = delete;
    PanelBase& operator=(const PanelBase&) = delete;

    Window* panel() const { return widget_; }
    QWidget* widget() const override { return widget_.data(); }
    const std::shared_ptr<TAL4objs::Run>& run() const { return run_; }

    bool Enabled() const { return enabled_; }
    void setEnabled(bool RHS) { enabled_ = RHS; }

    // IPanel: the states every panel keeps alike. Suspensions nest.
    bool IsActive() const override { return isActive_; }
    void setIsActive(bool RHS) override { isActive_ = RHS; }
    bool SuspendEvents() const override { return eventsSuspended_; }
    void setSuspendEvents(bool RHS) override
    {
        eventsSuspended_ = InterfaceHelpers::UpdateSuspendCount(RHS, suspendCount_);
    }

    // IPanelEventSource
    void SetPanelHost(const std::weak_ptr<IPanelEventHost>& host) override { host_ = host; }

    // Lets the workspace create Panel for its feature name; for a namespace-
    // scope constant of the panel's source file.
    static bool RegisterWithWorkspace(const std::string& featureName)
    {
        Base::RegisterPanel(featureName, [] { return std::make_shared<Panel>(); });
        return true;
    }

protected:
    PanelBase() = default;
    ~PanelBase() override { releaseWindow(); }

    // Detaches the window and deletes it unless a parent holds it. A panel
    // calls this at the end of its own destructor, while its members still
    // stand: the window's controls may still signal as they go.
    void releaseWindow()
    {
        if (!widget_) return;
        widget_->detach();
        if (!widget_->parent()) delete widget_.data();
    }

    // Raises an event to the host, if it is still there; the host may write
    // into args.
    void raise(const std::string& event, qlm::VariantArray& args)
    {
        if (auto host = host_.lock()) host->PanelEvent(this->shared_from_this(), event, args);
    }
    void raise(const std::string& event, qlm::VariantArray&& args) { raise(event, args); }
    void raise(const std::string& event)
    {
        qlm::VariantArray none;
        raise(event, none);
    }

    QPointer<Window> widget_;
    std::shared_ptr<TAL4objs::Run> run_;
    std::weak_ptr<IPanelEventHost> host_;
    bool isActive_ = false;
    bool enabled_ = true;
    bool eventsSuspended_ = false;
    std::int32_t suspendCount_ = 0;
};

}  // namespace TAL4BaseControl
