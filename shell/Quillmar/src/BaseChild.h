#pragma once
// A child window of the main window's document area: it hosts one document
// control (created by the document type's identifier under the name "ctl1"),
// passes the shell's services and events to it, passes its events to the
// hub, and decides whether it may close.

#include "CoreInterfaces/CoreInterfaces.h"
#include "CoreInterfaces/EventSource.h"
#include "CoreInterfaces/Window.h"
#include "Documents.h"

#include <QMdiSubWindow>
#include <QPointer>

namespace Shell {

class BaseChild;

// Why a window is asked to close.
namespace CloseReason {
inline constexpr int User = 0;         // the user closed the window
inline constexpr int Program = 1;      // the program unloads it
inline constexpr int SystemEnd = 2;    // the session ends
inline constexpr int TaskManager = 3;  // the process is being ended
inline constexpr int MainWindow = 4;   // the main window closes
}  // namespace CloseReason

class ChildWindow : public QMdiSubWindow {
    Q_OBJECT

public:
    explicit ChildWindow(BaseChild& owner);
    // Asks the window to close for a reason; true when it closed.
    bool closeFor(int reason);
    void detach() { owner_ = nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    BaseChild* owner_;
    int reason_ = CloseReason::User;
};

class BaseChild : public qlm::Object,
                  public CoreInterfaces::IMRUConsumer,
                  public CoreInterfaces::IEventSink,
                  public CoreInterfaces::IStateConsumer,
                  public CoreInterfaces::IEventSuspend,
                  public CoreInterfaces::IEventHost,
                  public CoreInterfaces::IBaseSetter,
                  public CoreInterfaces::IWindow,
                  public std::enable_shared_from_this<BaseChild> {
public:
    BaseChild();
    ~BaseChild() override;

    const DocumentTypePtr& DocType() const { return type_; }
    const std::string& Path() const { return path_; }
    void Path(const std::string& RHS) { path_ = RHS; }
    // The hosted control's object (91 when there is none).
    qlm::ObjectPtr DataSource() const;
    bool Locked() const { return locked_ || lockCount_ > 0; }
    void Locked(bool RHS);
    CoreInterfaces::KeyedCollectionPtr CurrentStates() const;
    void Init(const DocumentTypePtr& pType, const std::shared_ptr<CoreInterfaces::IDocumentCreator>& pDocCreator = nullptr);

    std::int32_t hWnd() const;
    std::string Caption() const;
    ChildWindow* window() const { return window_.data(); }
    bool loaded() const { return !window_.isNull(); }
    void show();
    // Unloads the window as the program does (close reason 1); true when it went.
    bool unload() { return closeFor(CloseReason::Program); }
    bool closeFor(int reason);

    // IMRUConsumer
    void Init(const std::shared_ptr<CoreInterfaces::IMRUManager>& pMRU) override;
    void Update() override;
    // IEventSink
    void SetHub(const std::shared_ptr<CoreInterfaces::IHub>&) override {}
    void Handle(const qlm::ObjectPtr& sender, const std::shared_ptr<CoreInterfaces::IEventArgs>& args) override;
    std::string key() const override { return key_; }
    void key(const std::string& RHS) override { key_ = RHS; }
    // IStateConsumer
    void Init(const std::shared_ptr<CoreInterfaces::IStateManager>& pStateManager) override;
    void StateChanged(std::int32_t pItemId, std::int32_t pPreviousState, std::int32_t pNewState) override;
    // IEventSuspend
    bool SuspendEvents() const override;
    void SuspendEvents(bool RHS) override;
    // IEventHost: an event of the hosted control goes to the hub.
    void RaiseEvent(const qlm::ObjectPtr& sender, const std::shared_ptr<CoreInterfaces::IEventArgs>& args) override;
    // IBaseSetter: "hWnd", "Caption", "DataSource", "Path", "Locked" by name.
    void SetValue(const std::string& key, const qlm::Variant& value, std::int32_t CallType,
                  const qlm::Variant& Params = {}) override;
    qlm::Variant GetValue(const std::string& key, std::int32_t CallType, const qlm::Variant& Params = {}) override;
    bool Exists(const std::string& key, std::int32_t CallType) override;
    // IWindow
    QWidget* widget() const override;

private:
    friend class ChildWindow;
    bool queryClose(int reason);
    void closed();
    void activateWindowBehind();
    void activated();
    void reportError(const qlm::Error& error, const std::string& context) const;

    DocumentTypePtr type_;
    std::string path_;
    bool locked_ = false;
    int lockCount_ = 0;  // LockAll requests not yet matched by an Unlock
    qlm::ObjectPtr control_;
    QPointer<ChildWindow> window_;
    std::string key_;
    std::int32_t lastIndex_ = 0;
    std::int32_t handle_ = 0;
    friend class MainForm;
};

using BaseChildPtr = std::shared_ptr<BaseChild>;

}  // namespace Shell
