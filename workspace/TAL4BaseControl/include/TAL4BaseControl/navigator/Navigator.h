#pragma once
// The run navigator (the form the shell docks as its "Runs" pane): it owns
// every open run, shows them as a tree, opens, saves and closes run files,
// switches the workspaces' views and carries out the commands that change a
// run as a whole. One instance per process, made by the library's form
// loader.

#include "CoreInterfaces/CoreInterfaces.h"
#include "CoreInterfaces/Window.h"
#include "TAL4BaseControl/navigator/RunFileLock.h"
#include "TAL4BaseControl/navigator/RunTree.h"
#include "qlm/Object.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <string>

namespace TAL4objs {
class Run;
class Runs;
}  // namespace TAL4objs

namespace TAL4BaseControl {

class Base;
class NavigatorForm;

class frmTree : public qlm::Object,
                public CoreInterfaces::IWindow,
                public CoreInterfaces::IEventSink,
                public CoreInterfaces::IMRUConsumer,
                public CoreInterfaces::IResourceConsumer,
                public CoreInterfaces::IStateConsumer,
                public CoreInterfaces::IConfigurationConsumer,
                public CoreInterfaces::IDocumentPersist,
                public CoreInterfaces::IBaseSetter,
                public CoreInterfaces::IDisposable,
                public std::enable_shared_from_this<frmTree> {
public:
    using RunPtr = std::shared_ptr<TAL4objs::Run>;

    frmTree();
    ~frmTree() override;

    // The form's load: the run records and the library's error handler.
    void LoadForm();
    // The form's unload: runs still open are disposed and their working
    // copies deleted (their files stay as last saved).
    void UnloadForm();
    // IDisposable (the shell's, at exit): the unload; the library forgets its services.
    void Dispose() override;

    qlm::ObjectPtr MainWindow() const { return mainWindow_.lock(); }
    void MainWindow(const qlm::ObjectPtr& RHS) { mainWindow_ = RHS; }

    // IWindow
    QWidget* widget() const override;
    // IEventSink
    void SetHub(const std::shared_ptr<CoreInterfaces::IHub>& pHub) override;
    void Handle(const qlm::ObjectPtr& sender, const std::shared_ptr<CoreInterfaces::IEventArgs>& args) override;
    std::string key() const override { return key_; }
    void key(const std::string& RHS) override { key_ = RHS; }
    // IMRUConsumer
    void Init(const std::shared_ptr<CoreInterfaces::IMRUManager>& pMRU) override { mru_ = pMRU; }
    void Update() override {}
    // IResourceConsumer
    void SetResources(const std::shared_ptr<CoreInterfaces::IResources>& pResources) override;
    // IStateConsumer
    void Init(const std::shared_ptr<CoreInterfaces::IStateManager>& pStateManager) override;
    void StateChanged(std::int32_t, std::int32_t, std::int32_t) override {}
    // IConfigurationConsumer: the tree's shape and the run-page settings.
    void Init(const std::shared_ptr<CoreInterfaces::IConfigurationSettings>& pConfig) override;
    // IDocumentPersist, for the run of the selected node.
    bool Load(const std::string& path) override;
    bool Save(const std::string& path) override;
    bool Changed() override;
    std::string Path() const override;
    // IBaseSetter: a few members by name ("OpenRunCount", "ActiveRunName").
    void SetValue(const std::string& name, const qlm::Variant& value, std::int32_t callType,
                  const qlm::Variant& extra = {}) override;
    qlm::Variant GetValue(const std::string& name, std::int32_t callType, const qlm::Variant& value = {}) override;
    bool Exists(const std::string& name, std::int32_t callType) override;

    // The same members for one run, matched by identity (the workspaces').
    bool SaveRunDocument(const RunPtr& run, const std::string& path);
    bool RunChanged(const RunPtr& run) const;
    std::string RunPath(const RunPtr& run) const;

    // ---- the tree (also for tests) ----
    RunTreeView& tree() const;
    TreeRunCollection& TreeRuns() { return treeRuns_; }
    std::shared_ptr<TAL4objs::Runs> OpenRuns() const { return openRuns_; }
    // The run-page settings of the configuration, by key ("RunMain": the node list).
    const std::map<std::string, qlm::Variant>& RunPageSettings() const { return runPageSettings_; }
    bool InitTree(const std::string& xml, const std::string& path) { return tree().Init(xml, path); }
    std::string Add(const std::string& name, const std::string& windowHandle, std::int32_t category);
    TreeNode* AddActiveRunToTree(const RunPtr& run, std::int32_t windowHandle);
    void SetRunIcon(std::int32_t kind, const std::string& mainKey) { tree().SetRunIcon(kind, mainKey); }
    void Remove(const std::string& key) { tree().Remove(key); }
    void RemoveRun(const std::string& hashCode);

    RunPtr GetActiveRun() const;
    qlm::ObjectPtr GetActivePanel() const;
    std::shared_ptr<Base> GetRunBase(const RunPtr& run) const;
    // A click on a node, as the user makes it.
    void NodeClick(TreeNode* node);
    void SelectRunPanelNode(TreeNode* node);
    void SelectRunByWindow(std::int32_t windowHandle);
    void RefreshSelectedNode();
    void HighlightRunNode(TreeNode* node) { tree().HighlightRunNode(node); }

    // ---- opening ----
    std::int32_t LoadRun(const std::string& path, const std::string& waitText);
    // ---- saving and closing ----
    bool SaveRun(const RunPtr& run);
    void SaveRunAndMark(const RunPtr& run);
    bool SaveRunAndMarkResult(const RunPtr& run);
    void SaveActiveRun();
    void SaveActiveRunAs(const std::shared_ptr<CoreInterfaces::IEventArgs>& args);
    void CloseRun(const std::shared_ptr<CoreInterfaces::IEventArgs>& args, const RunPtr& run);

    // ---- run commands ----
    void EditAuthorComments();
    void ChangeSeed(const std::shared_ptr<CoreInterfaces::IEventArgs>& args);
    void AddNeutralGene();
    bool HandleRunCommand(const std::shared_ptr<CoreInterfaces::IEventArgs>& args);
    void ShowAnalysisWindow(std::int32_t commandId);
    void RecodeClasses();
    bool BeforeCategoryConversion(std::int32_t commandId);
    void ConvertToLogisticRegression(const std::shared_ptr<CoreInterfaces::IEventArgs>& args);
    void ConvertToClassification(const std::shared_ptr<CoreInterfaces::IEventArgs>& args);
    bool LogisticDataSetsNotBinary();

private:
    void dispatch(const std::shared_ptr<CoreInterfaces::IEventArgs>& args);
    void OpenRunFromEvent(const std::shared_ptr<CoreInterfaces::IEventArgs>& args);
    bool ShowViewForCommand(const std::shared_ptr<CoreInterfaces::IEventArgs>& args);
    bool RefusedWhileEngineRuns(const std::shared_ptr<CoreInterfaces::IEventArgs>& args);
    void RaisePanelEvent(std::int32_t commandId);
    std::shared_ptr<CoreInterfaces::IEventArgs> send(std::int32_t id, const std::string& name,
                                                     const std::string& valueType = {},
                                                     const std::optional<qlm::Variant>& value = std::nullopt,
                                                     const qlm::ObjectPtr& ref = nullptr);
    TreeNode* subNode(TreeNode* main, int position) const;
    RunPtr runOfNode(const TreeNode* node) const;
    RunPtr openRunByPath(const std::string& path) const;
    RunPtr requireActiveRun() const;
    QWidget* ownerWidget() const;
    void setActiveChildCaption(const std::string& caption);
    void promptInfo(const std::string& text);
    std::int32_t promptShow(const std::string& text, std::int32_t style);
    std::string resourceText(const std::string& key) const;
    // Puts the run back as its file says after a conversion failed half-way.
    void reloadRun(const RunPtr& run);
    // Before a save over the run's user file: false (the user told why, or
    // the user chose not to) when the file is another workbench's or was
    // changed on disk since this workbench opened or saved it and the user
    // keeps it. A Save As to a new file takes that file's lock into newLock.
    bool mayReplaceUserFile(const RunPtr& run, RunFileGuard& guard, RunFileLock& newLock);

    QPointer<NavigatorForm> form_;
    std::weak_ptr<qlm::Object> mainWindow_;
    std::shared_ptr<CoreInterfaces::IMRUManager> mru_;
    std::shared_ptr<TAL4objs::Runs> openRuns_;
    TreeRunCollection treeRuns_;
    std::map<std::string, qlm::Variant> runPageSettings_;
    // The open runs' user files: their locks and what they were on disk.
    std::map<const TAL4objs::Run*, RunFileGuard> runFiles_;
    std::string key_;
    std::int32_t lastEventIndex_ = 0;
};

}  // namespace TAL4BaseControl
