#pragma once
// The main window: the frame (command bars, status bar, docking panes, the
// document area), the open documents and their child windows, and the
// shell's side of the event system.

#include "BaseChild.h"
#include "CoreInterfaces/CoreInterfaces.h"
#include "CoreInterfaces/Window.h"
#include "Documents.h"

#include <CommandBars/CommandBars.h>
#include <CommandBars/DockingPanes.h>

#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <set>
#include <string>
#include <vector>

class QMdiArea;

namespace Shell {

class MainForm;

// An event's answer as text (empty when it has none) or as a Boolean.
std::string answerText(const std::shared_ptr<CoreInterfaces::IEventArgs>& args);
bool answerTrue(const std::shared_ptr<CoreInterfaces::IEventArgs>& args);

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(MainForm& owner);
    void detach() { owner_ = nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    MainForm* owner_;
};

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

    MainWindow* window() const { return window_.data(); }
    QWidget* widget() const override;
    std::int32_t hWnd() const { return handle_; }
    QMdiArea* mdiArea() const;
    CommandBars::CommandBarsManager* commandBars() const { return bars_.get(); }
    CommandBars::DockingPaneManager* dockingPanes() const { return panes_.get(); }
    const std::vector<BasePane>& Panes() const { return paneList_; }
    DocumentTypeCollection& Types() { return types_; }
    DocumentCollection& Documents() { return documents_; }
    // The loaded child windows, in the order they were shown.
    std::vector<BaseChildPtr> ChildForms() const { return childForms_; }
    BaseChildPtr activeChild() const;
    BaseChildPtr FindChildByHandle(std::int32_t hWnd) const;
    BaseChildPtr FindChildByCaption(const std::string& caption) const;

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

    // Documents.
    void OpenDocument(const std::string& path, const DocumentTypePtr& docType);
    void ShowFileOpenDialog();
    void OpenCommandLineDocument(const std::string& path);
    bool OpenRecentFile(std::int32_t id, CommandBars::Control* control);
    void FillRecentFilesMenu(CommandBars::CommandBar& popup);
    void RefreshMenuStates();
    std::string GetLastPath(const std::string& fileName);
    BaseChildPtr CreateChild(const DocumentTypePtr& docType);
    bool NewDocumentSaveAs(std::string& path, const std::string& fileName);
    std::string SaveActiveDocumentAs();
    bool CloseChild(const std::string& handle, bool windowClosing, int reason);
    bool CloseAllChildren();
    void SaveAllChildren();
    bool ConfirmConversion(std::int32_t commandId);

    // Commands.
    void MainBar_Execute(CommandBars::Control& control);
    void Execute(std::int32_t id);  // the first control with the id, as if chosen
    void MainBar_InitCommandsPopup(CommandBars::CommandBar& popup);
    void UpdatePrintCommand();
    void UpdateCopyCommand();
    bool ApplyCheckedMenu(const std::shared_ptr<CoreInterfaces::IEventArgs>& args, const qlm::Variant& previousState);
    void ShowHelp();
    void showHelpPage(const std::string& page);
    void PrintActiveChild();
    void SetStatusText(const std::shared_ptr<CoreInterfaces::IEventArgs>& args);
    void ApplyStatusBarPanes();
    // Property kinds 0..6 on the first control with the id in each bar.
    void SetControlProperty(std::int32_t id, int kind, const qlm::Variant& value);
    void SetMenuState(std::int32_t id, int state) { SetControlProperty(id, 2, state == 1); }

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

    // Called by the child windows.
    void addChildWindow(BaseChild& child);
    void childWindowClosed(BaseChild& child);
    // The main window's own close: asks every child window; true when all went.
    bool queryUnload();

private:
    friend class MainWindow;
    std::shared_ptr<CoreInterfaces::IEventArgs> createArgs(std::int32_t id, const std::string& name,
                                                           const std::string& valueType = {},
                                                           const std::optional<qlm::Variant>& value = std::nullopt);
    void send(const std::shared_ptr<CoreInterfaces::IEventArgs>& args);
    void sendSimple(std::int32_t id, const std::string& name);
    // Sends a status query; true when answered under its own name with true.
    bool queryStatus(std::int32_t id, const std::string& name);
    void newChildWindow(const std::shared_ptr<CoreInterfaces::IEventArgs>& args, const qlm::ObjectPtr& sender);
    void changeFocus(const std::shared_ptr<CoreInterfaces::IEventArgs>& args);
    void openRequest(const std::string& path);
    void unsubscribeControl(const BaseChildPtr& child);
    std::vector<BaseChildPtr> documentWindows() const;

    void LoadCommandBars();
    void LoadWorkspaceTabs();
    void LoadCheckedMenus();
    void LoadMenuGroups();
    void LoadStatusBar();
    void LoadDockingPanes();
    void addPaneToggles();
    void LoadDocumentTypes();
    bool LoadPlacement();
    void SavePlacement();
    CommandBars::CommandBar* activeMenuBar() const;
    CommandBars::Control* findControl(std::int32_t id) const;

    QPointer<MainWindow> window_;
    std::int32_t handle_ = 0;
    std::unique_ptr<CommandBars::CommandBarsManager> bars_;
    std::unique_ptr<CommandBars::DockingPaneManager> panes_;
    std::vector<BasePane> paneList_;
    std::vector<std::unique_ptr<CommandBars::MenuGroup>> menuGroups_;
    std::vector<std::int32_t> checkedMenus_;
    DocumentTypeCollection types_;
    DocumentCollection documents_;
    std::vector<BaseChildPtr> childForms_;
    std::shared_ptr<CoreInterfaces::IHub> hub_;
    std::string key_;
    std::int32_t lastIndex_ = 0;
    int busy_ = 0;
    int lockedDepth_ = 0;
    int uiLocks_ = 0;
    bool loaded_ = false;
    bool unloaded_ = false;
    int mruMaxItems_ = 0;
    bool helpChecked_ = false;
    std::string helpFile_;
};

}  // namespace Shell
