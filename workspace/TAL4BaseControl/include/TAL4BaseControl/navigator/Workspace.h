#pragma once
// The workspace of one open run ("TAL4BaseControl.Base"): it hosts the ten
// panels of the run, shows one at a time, hands them the run, turns their
// events into hub events and menu states and answers the hub messages that
// concern its run. The shell places one in the child window of each run.

#include "CoreInterfaces/CoreInterfaces.h"
#include "CoreInterfaces/Window.h"
#include "TALInterfaces/Controls.h"
#include "TALInterfaces/Lifecycle.h"
#include "qlm/Object.h"
#include "qlm/Variant.h"

#include <QPointer>
#include <QTimer>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace TAL4objs {
class Run;
}

namespace TAL4BaseControl {

// Where a panel reports what happened in it (a run started or ended, the
// settings broke the models' consistency, ...). Events carry the names the
// panels give them; arguments by reference where the panel reads them back.
class IPanelEventHost {
public:
    virtual ~IPanelEventHost() = default;
    virtual void PanelEvent(const qlm::ObjectPtr& panel, const std::string& event, qlm::VariantArray& args) = 0;
};

// A panel that raises events takes the host it reports to.
class IPanelEventSource {
public:
    virtual ~IPanelEventSource() = default;
    virtual void SetPanelHost(const std::weak_ptr<IPanelEventHost>& host) = 0;
};

// A panel that is not part of the workbench yet: it keeps the panel
// contract and says so on its face.
class PanelPlaceholder : public qlm::Object, public TALInterfaces::IPanel, public TALInterfaces::IConstructor,
                         public CoreInterfaces::IWindow {
public:
    PanelPlaceholder(std::string featureName, std::string title, bool modelRequired);
    ~PanelPlaceholder() override;

    bool IsActive() const override { return active_; }
    void setIsActive(bool RHS) override { active_ = RHS; }
    bool ModelRequired() const override { return modelRequired_; }
    std::string Status() const override { return status_; }
    std::string FeatureName() const override { return feature_; }
    bool SuspendEvents() const override { return suspended_; }
    void setSuspendEvents(bool RHS) override { suspended_ = RHS; }
    void Clear() override {}
    void Restore(qlm::Variant& pUnused, qlm::ObjectPtr& pRun, std::string& pText) override;
    void ProcessCommand(const qlm::ObjectPtr& sender, std::int32_t commandId, qlm::Variant& value) override;
    qlm::Variant Init(const qlm::VariantArray& params) override;
    QWidget* widget() const override { return widget_.data(); }

    // What reached the panel, for those who look (tests).
    const std::vector<std::int32_t>& commands() const { return commands_; }
    const std::vector<std::string>& restoredWith() const { return restored_; }

private:
    std::string feature_;
    bool modelRequired_;
    bool active_ = false;
    bool suspended_ = false;
    std::string status_;
    QPointer<QWidget> widget_;
    QPointer<QLabel> summary_;
    std::vector<std::int32_t> commands_;
    std::vector<std::string> restored_;
};

class BaseWidget;

class Base : public qlm::Object,
             public CoreInterfaces::IWindow,
             public CoreInterfaces::IEventSink,
             public CoreInterfaces::IEventSuspend,
             public CoreInterfaces::IStateProvider,
             public CoreInterfaces::IDocumentPersist,
             public IPanelEventHost,
             public std::enable_shared_from_this<Base> {
public:
    using RunPtr = std::shared_ptr<TAL4objs::Run>;
    // Makes the panel of a FeatureName; a panel the workbench has no factory
    // for is a placeholder.
    using PanelFactory = std::function<qlm::ObjectPtr()>;
    static void RegisterPanel(const std::string& featureName, PanelFactory factory);

    Base();
    ~Base() override;

    bool Enabled() const { return enabled_; }
    void Enabled(bool RHS) { enabled_ = RHS; }

    // IWindow
    QWidget* widget() const override;
    // IEventSink
    void SetHub(const std::shared_ptr<CoreInterfaces::IHub>& pHub) override { hub_ = pHub; }
    void Handle(const qlm::ObjectPtr& sender, const std::shared_ptr<CoreInterfaces::IEventArgs>& args) override;
    std::string key() const override { return key_; }
    void key(const std::string& RHS) override { key_ = RHS; }
    // IEventSuspend
    bool SuspendEvents() const override { return busy_; }
    void SuspendEvents(bool RHS) override { busy_ = RHS; }
    // IStateProvider
    CoreInterfaces::KeyedCollectionPtr GetStatus() override;
    // IDocumentPersist: this workspace's own run, through the navigator.
    bool Load(const std::string& path) override;
    bool Save(const std::string& path) override;
    bool Changed() override;
    std::string Path() const override;
    // IPanelEventHost
    void PanelEvent(const qlm::ObjectPtr& panel, const std::string& event, qlm::VariantArray& args) override;

    // For the navigator.
    TALInterfaces::IPanel* ActivePanel() const;
    qlm::ObjectPtr ActivePanelObject() const;
    TALInterfaces::IPanel* RunPanel() const;
    TALInterfaces::IPanel* HistoryPanel() const;
    void ResetResults();
    const RunPtr& run() const { return run_; }
    // The panel object of a FeatureName (null when none).
    qlm::ObjectPtr panel(const std::string& featureName) const;
    // The window id of the child window that hosts this workspace (0 when none).
    std::int32_t hostHandle() const;

    // Shows the panel a view key names ("Settings:2", "Results", a number
    // for the run report); false when the panel needs a model the run lacks.
    bool ShowPanel(const std::string& featureKey);
    void fitPanels();

private:
    struct Hosted {
        std::string instance;
        qlm::ObjectPtr object;
        TALInterfaces::IPanel* panel = nullptr;
        QPointer<QWidget> widget;
    };

    const Hosted* hostedByInstance(const std::string& instance) const;
    const Hosted* hostedByFeature(const std::string& feature) const;
    const Hosted* activeHosted() const;
    bool shown(const Hosted& h) const;
    void hide(const Hosted& h);
    void showFull(const Hosted& h);
    void send(std::int32_t id, const std::string& name, const std::string& valueType = {},
              const std::optional<qlm::Variant>& value = std::nullopt, const qlm::ObjectPtr& ref = nullptr);
    void sendLock(bool lock);
    void changeRunIcon(const std::string& key);
    void setResultsInitialized(bool value);
    void callByName(const std::string& instance, const std::string& member);
    void restore(const Hosted& h, const std::string& viewArgument);
    void initPanel(const std::string& instance);
    void InvalidateModels();
    void takeRun(const std::shared_ptr<CoreInterfaces::IEventArgs>& args);
    // The run panel reports through its controller's events.
    void wireRunPanel();
    std::string runName() const;

    QPointer<BaseWidget> widget_;
    std::vector<Hosted> hosted_;
    RunPtr run_;
    std::shared_ptr<CoreInterfaces::IHub> hub_;
    std::string key_;
    bool busy_ = false;
    bool running_ = false;  // between the run panel's BeforeRunStartsEx and RunFinished
    std::int32_t lastEventIndex_ = 0;
    std::map<std::string, std::string> viewArguments_;
    bool enabled_ = true;
    QTimer tmrSafeBusy_;
    friend class BaseWidget;
};

}  // namespace TAL4BaseControl
