#pragma once
// The main window's frame: the Qt window and its layout (command bars,
// status bar, docking panes, the document area), its placement, the child
// windows it shows, its locks, and the shell's side of the event system. The
// commands go to its CommandRouter, the documents to its DocumentManager.

#include "BaseChild.h"
#include "CoreInterfaces/CoreInterfaces.h"
#include "CoreInterfaces/EventIds.h"
#include "CoreInterfaces/Window.h"
#include "MainWindow.h"

#include <CommandBars/CommandBars.h>
#include <CommandBars/DockingPanes.h>

#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMdiArea;

namespace Shell {

class CommandRouter;
class DocumentManager;

// An event's answer as text (empty when it has none) or as a Boolean.
std::string answerText(const std::shared_ptr<CoreInterfaces::IEventArgs>& args);
bool answerTrue(const std::shared_ptr<CoreInterfaces::IEventArgs>& args);

// A docking pane and the form it hosts.
struct BasePane {
    CommandBars::Pane* pane = nullptr;
    qlm::ObjectPtr form;
    std::string typeName;
    std::string loaderClass;
};

class MainForm : public qlm::Object,
                 public CoreInterfaces::IEventSink,
                 public CoreInterfaces::IStateConsumer,
                 public CoreInterfaces::IBaseSetter,
                 public CoreInterfaces::IWindow,
                 public std::enable_shared_from_this<MainForm> {
public:
    MainForm();
    ~MainForm() override;

    // Builds the frame (the load handler); errors are logged, never raised.
    void Load();
    // Stores the layouts and placement, disposes and unloads every window.
    void Unload();
    bool loaded() const { return loaded_; }
    bool unloaded() const { return unloaded_; }
    // The main window's own close: asks every child window; true when all went.
    bool queryUnload();
    // While the interface is locked: the first locked window is asked to
    // close, and refuses with its own message (the program's close is then
    // refused, but not in silence).
    void tellBusyChild();

    CommandRouter& commands() const { return *commands_; }
    DocumentManager& documents() const { return *documents_; }

    MainWindow* window() const { return window_.data(); }
    QWidget* widget() const override;
    std::int32_t hWnd() const { return handle_; }
    QMdiArea* mdiArea() const;
    CommandBars::CommandBarsManager* commandBars() const { return bars_.get(); }
    CommandBars::DockingPaneManager* dockingPanes() const { return panes_.get(); }
    const std::vector<BasePane>& Panes() const { return paneList_; }
    // The loaded child windows, in the order they were shown.
    std::vector<BaseChildPtr> ChildForms() const { return childForms_; }
    BaseChildPtr activeChild() const;
    BaseChildPtr FindChildByHandle(std::int32_t hWnd) const;
    BaseChildPtr FindChildByCaption(const std::string& caption) const;
    // Brings a child window to the front.
    void activateChild(const BaseChildPtr& child);

    // Busy count: commands are ignored while it is above zero.
    void Busy(bool RHS);
    bool Busy() const { return busy_ > 0; }
    int busyCount() const { return busy_; }
    // Locks the frame while the shell creates or saves documents; counted.
    void Locked(bool RHS);
    bool isLocked() const { return lockedDepth_ > 0; }
    // LockAll (0) and Unlock (1), counted so that overlapping operations do
    // not unlock each other.
    void EnableUserInterface(int mode);
    int userInterfaceLocks() const { return uiLocks_; }
    // While locked, the entries of Stop's menu other than Stop stay off: a
    // state that turns one on is kept for the unlock. True when held.
    bool heldOffByLock(CommandBars::Control& control, bool enabled);

    // Events sent with the main window as their sender.
    std::shared_ptr<CoreInterfaces::IEventArgs> createArgs(std::int32_t id, const std::string& name,
                                                           const std::string& valueType = {},
                                                           const std::optional<qlm::Variant>& value = std::nullopt);
    std::shared_ptr<CoreInterfaces::IEventArgs> createArgs(const CoreInterfaces::EventKind& kind,
                                                           const std::string& valueType = {},
                                                           const std::optional<qlm::Variant>& value = std::nullopt)
    {
        return createArgs(kind.id, kind.name, valueType, value);
    }
    void send(const std::shared_ptr<CoreInterfaces::IEventArgs>& args);
    void sendSimple(const CoreInterfaces::EventKind& kind) { send(createArgs(kind)); }
    // True when an event can be sent (a hub is known).
    bool connected() const;

    // IEventSink
    void SetHub(const std::shared_ptr<CoreInterfaces::IHub>& pHub) override { hub_ = pHub; }
    void Handle(const qlm::ObjectPtr& sender, const std::shared_ptr<CoreInterfaces::IEventArgs>& args) override;
    std::string key() const override { return key_; }
    void key(const std::string& RHS) override { key_ = RHS; }
    // IStateConsumer
    void Init(const std::shared_ptr<CoreInterfaces::IStateManager>&) override {}
    void StateChanged(std::int32_t pItemId, std::int32_t pPreviousState, std::int32_t pNewState) override;
    // IBaseSetter: the window's placement properties and members by name.
    void SetValue(const std::string& key, const qlm::Variant& value, std::int32_t CallType,
                  const qlm::Variant& Params = {}) override;
    qlm::Variant GetValue(const std::string& key, std::int32_t CallType, const qlm::Variant& Params = {}) override;
    bool Exists(const std::string& key, std::int32_t CallType) override;

    // The program's own title; the window's title is the run in front, marked
    // while it has unsaved changes, followed by it.
    void Caption(const std::string& caption);
    // The window title and the tabs of runs with unsaved changes.
    void RefreshTitles();

    // Called by the child windows.
    void addChildWindow(BaseChild& child);
    void childWindowClosed(BaseChild& child);

private:
    void changeFocus(const std::shared_ptr<CoreInterfaces::IEventArgs>& args);

    void LoadCommandBars();
    void LoadWorkspaceTabs();
    void LoadDockingPanes();
    void addPaneToggles();
    bool LoadPlacement();
    void ApplyMinimumSize();
    void SavePlacement();

    QPointer<MainWindow> window_;
    std::int32_t handle_ = 0;
    std::unique_ptr<CommandBars::CommandBarsManager> bars_;
    std::unique_ptr<CommandBars::DockingPaneManager> panes_;
    std::vector<BasePane> paneList_;
    std::vector<BaseChildPtr> childForms_;
    // The entries of Stop's menu that a lock turned off, with their states before.
    std::vector<std::pair<CommandBars::Control*, bool>> lockedEntries_;
    QString caption_;
    std::unique_ptr<CommandRouter> commands_;
    std::unique_ptr<DocumentManager> documents_;
    std::shared_ptr<CoreInterfaces::IHub> hub_;
    std::string key_;
    std::int32_t lastIndex_ = 0;
    int busy_ = 0;
    int lockedDepth_ = 0;
    int uiLocks_ = 0;
    bool loaded_ = false;
    bool unloaded_ = false;
};

}  // namespace Shell
