// The navigator's form, its tree, its hub events and its view commands.

#include "TAL4BaseControl/navigator/Navigator.h"

#include "CoreInterfaces/HelpPages.h"
#include "TAL4BaseControl/engine/EngineAccess.h"
#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/shared/StateHelper.h"
#include "TAL4BaseControl/navigator/Workspace.h"

#include "CoreInterfaces/Printing.h"
#include "CoreInterfaces/Xml.h"
#include "PrintHelpers/PrintHelpers.h"
#include "TAL4Utilities/ErrorsShared.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/Runs.h"
#include "qlm/Error.h"

#include <QMessageBox>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <filesystem>
#include <optional>
#include <sstream>

namespace TAL4BaseControl {

using namespace CoreInterfaces;

// The pane's widget: the tree filling the form.
class NavigatorForm : public QWidget {
public:
    explicit NavigatorForm(frmTree& owner) : tree_(new RunTreeView(this))
    {
        setObjectName(QStringLiteral("frmTree"));
        help::setHelpTopic(this, QStringLiteral("guide/view-navigator.html"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(tree_);
        // Held weakly, so the form doesn't keep its navigator alive and a late click finds nothing
        // to call. The navigator must already be held by a shared pointer at this point, or the
        // clicks would do nothing.
        std::weak_ptr<frmTree> weak = owner.weak_from_this();
        // A click or Enter on a node: the view it names may fail to show
        // (a panel's error); that is reported and the tree goes on.
        const auto click = GuardedSlot("frmTree", "tvTree_NodeClick", [weak](QTreeWidgetItem* item, int) {
            if (auto nav = weak.lock()) nav->NodeClick(item);
        });
        QObject::connect(tree_, &QTreeWidget::itemClicked, this, click);
        QObject::connect(tree_, &QTreeWidget::itemActivated, this, click);
    }
    RunTreeView* tree() const { return tree_; }

private:
    RunTreeView* tree_;
};

namespace {

constexpr const char* kObject = "frmTree";

// Raw format adds no indentation or line breaks to the text.
std::string xmlText(pugi::xml_node node)
{
    std::ostringstream out;
    node.print(out, "", pugi::format_raw);
    return out.str();
}

}  // namespace

frmTree::frmTree() = default;

frmTree::~frmTree()
{
    // A form that was put into a parent is deleted by that parent.
    if (form_ && !form_->parent()) delete form_.data();
}

void frmTree::LoadForm()
{
    // Further calls change nothing, so the form and its tree are created once.
    if (form_) return;
    form_ = new NavigatorForm(*this);
    // A handler that is already installed is kept. If creating one fails, that is logged and the
    // navigator loads without it.
    if (!Library::errorHandler()) {
        try {
            auto handler = std::make_shared<TAL4Utilities::ErrorsShared>();
            Library::setErrorHandler(handler);
        } catch (const qlm::Error& error) {
            Logger::Log("frmTree::Form_Load", error.description());
        }
    }
}

// Closes down in a fixed order: runs first, then the collections, then the form. The run records
// point to tree nodes, so they are dropped before the tree that owns those nodes is deleted.
void frmTree::UnloadForm()
{
    for (const auto& record : treeRuns_.NewEnum()) {
        const RunPtr run = record->Run();
        if (!run) continue;
        // Both paths are copied before Dispose, so the clean-up doesn't depend on what a disposed
        // run still answers.
        const std::string workingCopy = run->Path();
        const std::string userFile = run->OriginalPath();
        try {
            // A run that fails to dispose doesn't keep the others from being closed.
            run->Dispose(true);
        } catch (...) {
        }
        std::error_code ec;
        // Deletes the working copy unless it is the user's own file. equivalent() compares the
        // files and not the spelling, so two different paths to one file count as the same. The
        // error-code forms keep a failed check or delete from throwing.
        if (!workingCopy.empty() && !std::filesystem::equivalent(workingCopy, userFile, ec))
            std::filesystem::remove(workingCopy, ec);
    }
    if (openRuns_) openRuns_.reset();
    treeRuns_ = TreeRunCollection();
    runFiles_.clear();
    Library::setErrorHandler(nullptr);
    if (form_) {
        form_->close();
        if (!form_->parent()) delete form_.data();
    }
}

void frmTree::Dispose()
{
    // Comes first because unloading still uses the library. The library is then reset just when
    // this object is its registered navigator, so disposing of another one leaves the services in
    // place.
    UnloadForm();
    // The shell is going: the library lets go of its services (the state
    // manager holds the main window) before the application does.
    if (Library::navigator().get() == static_cast<qlm::Object*>(this)) Library::reset();
}

QWidget* frmTree::widget() const { return form_.data(); }

RunTreeView& frmTree::tree() const
{
    // Raises an error instead of returning nothing, so callers for whom an unloaded form is normal
    // check form_ beforehand.
    if (!form_) qlm::raise(91, kObject, "Object variable not set: the navigator is not loaded");
    return *form_->tree();
}

// The services are kept in the library and not in this object, where other code such as
// HomePages::sendRequest finds them.
void frmTree::SetHub(const std::shared_ptr<IHub>& pHub) { Library::setHub(pHub); }
void frmTree::SetResources(const std::shared_ptr<IResources>& pResources) { Library::setResources(pResources); }
void frmTree::Init(const std::shared_ptr<IStateManager>& pStateManager) { Library::setStateManager(pStateManager); }

void frmTree::Init(const std::shared_ptr<IConfigurationSettings>& pConfig)
{
    // A null configuration is stored too, but the tree and the page settings then stay as they
    // were.
    Library::setConfiguration(pConfig);
    if (!pConfig) return;
    if (auto node = std::dynamic_pointer_cast<XmlNode>(pConfig->GetConfig("//configuration/TAL/Tree/root", 2)))
        InitTree(xmlText(node->node()), {});
    // Emptied first, so settings of an earlier configuration don't linger.
    runPageSettings_.clear();
    if (auto list = std::dynamic_pointer_cast<XmlNodeList>(
            pConfig->GetConfig("//configuration/TAL/RunPage/talSetting[@id!='0']", 1))) {
        for (std::size_t i = 0; i < list->length(); ++i) {
            const pugi::xml_node element = list->item(i);
            // The key is the value of the second attribute, found by position and not by name;
            // elements with fewer than two are skipped. <talSetting id='3' name='X'> is stored
            // under "X", with the text of its first child or an empty one.
            pugi::xml_attribute second = element.first_attribute();
            if (second) second = second.next_attribute();
            if (!second) continue;
            pugi::xml_node first = element.first_child();
            runPageSettings_[second.value()] = qlm::Variant(first ? nodeText(first) : std::string());
        }
    }
    // The entry with id 0 is left out by the query above and kept here as a whole list under its
    // own key.
    runPageSettings_["RunMain"] = qlm::Variant(pConfig->GetConfig("//configuration/TAL/RunPage/talSetting[@id='0']/item", 1));
}

// ---- late-bound members ------------------------------------------------------------------

void frmTree::SetValue(const std::string& name, const qlm::Variant& value, std::int32_t callType, const qlm::Variant&)
{
    // A call kind of 0 is ignored without an error. MainWindow is the one name that can be set,
    // whatever other kind is given.
    if (callType == 0) return;
    if (QString::fromStdString(name).compare(QLatin1String("MainWindow"), Qt::CaseInsensitive) == 0) {
        MainWindow(value.toObject());
        return;
    }
    qlm::raise(438, kObject, "Object doesn't support this property or method: " + name);
}

qlm::Variant frmTree::GetValue(const std::string& name, std::int32_t callType, const qlm::Variant&)
{
    const QString n = QString::fromStdString(name);
    // Missing things are answered with plain values: no active run gives an empty name, an
    // unloaded form gives the handle 0.
    if (callType == CallKind::PropertyGet || callType == CallKind::Method) {
        if (n.compare(QLatin1String("OpenRunCount"), Qt::CaseInsensitive) == 0) return treeRuns_.Count();
        if (n.compare(QLatin1String("ActiveRunName"), Qt::CaseInsensitive) == 0) {
            auto run = GetActiveRun();
            return run ? run->Name() : std::string();
        }
        if (n.compare(QLatin1String("hWnd"), Qt::CaseInsensitive) == 0) return form_ ? windowHandle(form_.data()) : 0;
    }
    qlm::raise(438, kObject, "Object doesn't support this property or method: " + name);
}

bool frmTree::Exists(const std::string& name, std::int32_t callType)
{
    if (callType == 0) return false;
    // Checks the name without regard to letter case or to direction: MainWindow is known here,
    // though it is SetValue that takes it.
    for (const char* known : {"OpenRunCount", "ActiveRunName", "hWnd", "MainWindow"})
        if (QString::fromStdString(name).compare(QLatin1String(known), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// ---- helpers -----------------------------------------------------------------------------------

std::shared_ptr<IEventArgs> frmTree::send(std::int32_t id, const std::string& name, const std::string& valueType,
                                          const std::optional<qlm::Variant>& value, const qlm::ObjectPtr& ref)
{
    // Returns the arguments after sending so that the caller can read what a subscriber put into
    // RetValue. Without a hub it returns null, which callers have to check.
    const auto hub = Library::hub();
    if (!hub) return nullptr;
    auto args = hub->CreateArgs(id, name, valueType, value, ref);
    hub->SendEvent(shared_from_this(), args);
    return args;
}

std::string frmTree::resourceText(const std::string& key) const
{
    if (auto resources = Library::resources()) return resources->GetString(key);
    // Without resources the key itself is shown in place of the text.
    return key;
}

QWidget* frmTree::ownerWidget() const
{
    // Prefers the main window, then the window that contains the form; null when there is neither.
    if (auto window = qlm::query<IWindow>(MainWindow())) return window->widget();
    return form_ ? form_->window() : nullptr;
}

void frmTree::promptInfo(const std::string& text)
{
    TAL4Utilities::Prompt prompt;
    prompt.PromptInfo(text);
}

std::int32_t frmTree::promptShow(const std::string& text, std::int32_t style)
{
    TAL4Utilities::Prompt prompt;
    return prompt.PromptShow(text, style);
}

frmTree::RunPtr frmTree::runOfNode(const TreeNode* node) const
{
    try {
        // Goes from the node to its key, from there to the run's key and then to the open runs. A
        // node without a run key, a key that isn't open or an exception gives null.
        if (!node || !openRuns_) return nullptr;
        const std::string key = RunTreeHelper::GetRunKey(RunTreeHelper::KeyOf(node));
        if (key.empty()) return nullptr;
        return openRuns_->Item(qlm::Variant(key));
    } catch (...) {
        return nullptr;
    }
}

frmTree::RunPtr frmTree::GetActiveRun() const
{
    try {
        if (!form_) return nullptr;
        const RunTreeView& view = tree();
        TreeNode* node = view.currentItem();
        // With nothing selected, the last node of the tree decides, so a run can be active without
        // a selection.
        if (!node) {
            const auto nodes = view.allNodes();
            if (nodes.empty()) return nullptr;
            node = nodes.back();
        }
        return runOfNode(node);
    } catch (...) {
        return nullptr;
    }
}

frmTree::RunPtr frmTree::requireActiveRun() const
{
    RunPtr run = GetActiveRun();
    // For commands that make no sense without a run: the caller needs no null check, as the error
    // leaves the method.
    if (!run) qlm::raise(91, kObject, "Object variable not set: no run is selected");
    return run;
}

qlm::ObjectPtr frmTree::GetActivePanel() const
{
    try {
        // Follows main window, active form, data source and active panel through late-bound reads.
        // A step that is missing or fails gives null, which callers treat as "no panel".
        auto main = qlm::query<IBaseSetter>(MainWindow());
        if (!main) return nullptr;
        auto child = qlm::query<IBaseSetter>(main->GetValue("ActiveForm", CallKind::PropertyGet).toObject());
        if (!child) return nullptr;
        auto base = std::dynamic_pointer_cast<Base>(child->GetValue("DataSource", CallKind::PropertyGet).toObject());
        return base ? base->ActivePanelObject() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

std::shared_ptr<Base> frmTree::GetRunBase(const RunPtr& run) const
{
    try {
        auto main = qlm::query<IBaseSetter>(MainWindow());
        if (!main || !run) return nullptr;
        auto forms = main->GetValue("ChildForms", CallKind::PropertyGet).as<qlm::KeyedCollection>();
        if (!forms) return nullptr;
        // A run's hash code is its window handle written as text, so it is turned into a number to
        // compare with each form's "hWnd".
        const std::int32_t wanted = qlm::Variant(run->HashCode()).toInt32();
        for (const auto& entry : *forms) {
            auto child = qlm::query<IBaseSetter>(entry.value.toObject());
            if (!child || child->GetValue("hWnd", CallKind::PropertyGet).toInt32() != wanted) continue;
            return std::dynamic_pointer_cast<Base>(child->GetValue("DataSource", CallKind::PropertyGet).toObject());
        }
    } catch (...) {
    }
    return nullptr;
}

void frmTree::setActiveChildCaption(const std::string& caption)
{
    try {
        auto main = qlm::query<IBaseSetter>(MainWindow());
        if (!main) return;
        auto child = qlm::query<IBaseSetter>(main->GetValue("ActiveForm", CallKind::PropertyGet).toObject());
        if (child) child->SetValue("Caption", qlm::Variant(caption), CallKind::PropertyLet);
    } catch (...) {
    }
}

// Positions count from 1 while child() counts from 0, so position 4 is child(3). A null node or a
// position out of range gives null.
TreeNode* frmTree::subNode(TreeNode* main, int position) const
{
    if (!main || position < 1 || position > main->childCount()) return nullptr;
    return main->child(position - 1);
}

// ---- the tree ---------------------------------------------------------------------------------

std::string frmTree::Add(const std::string& name, const std::string& windowHandle, std::int32_t category)
{
    return tree().Add(name, windowHandle, category);
}

TreeNode* frmTree::AddActiveRunToTree(const RunPtr& run, std::int32_t windowHandle)
{
    // The window handle, as text, ties the node to the run: it has the same form as the hash code
    // used for lookups in treeRuns_ and openRuns_.
    const std::string mainKey = Add(run->Name(), std::to_string(windowHandle), run->ProblemCategory());
    // The icon numbers are those of event 11047: 0 with results, 1 without.
    SetRunIcon(run->HasModels() ? 0 : 1, mainKey);
    return tree().nodeByKey(mainKey);
}

void frmTree::NodeClick(TreeNode* node)
{
    if (!node) return;
    HighlightRunNode(node);
    // Nodes with a tag belong to a run and name the view to show; one without leads to the start
    // page.
    if (!RunTreeHelper::TagOf(node).empty()) {
        // The tree's current item decides first; the clicked node is the fallback when that gives
        // no run.
        RunPtr run = GetActiveRun();
        if (!run) run = runOfNode(node);
        if (run) {
            // Stored before the focus event goes out: if the window change comes back as event
            // -13, SelectRunByWindow returns to this node and not to an older one.
            if (treeRuns_.Exists(run->HashCode())) treeRuns_.Item(run->HashCode())->LastSelectedNode(node);
            send(-1000, "Change_Focus", "HWND", qlm::Variant(run->HashCode()));
            StateHelper::ApplyRunMenuStates(shared_from_this(), run);
            StateHelper::ShowRunStatus(run, 1);
            auto args = send(-1, "Change_Run_View", "View_Name", qlm::Variant(RunTreeHelper::TagOf(node)), run);
            // A view that answers RUN_FAILED can't be shown, so the selection moves to the run
            // panel.
            if (args && args->RetValue().isText() && args->RetValue().toText() == "RUN_FAILED") SelectRunPanelNode(node);
        }
    } else {
        send(-1000, "Change_Focus", "CAPTION", qlm::Variant(std::string("Home")));
        StateHelper::ShowRunStatus(nullptr, 0);
    }
    // Done last in both branches, because the view change may have put another panel in front.
    StateHelper::ApplyCopyPrintState(GetActivePanel());
}

void frmTree::SelectRunPanelNode(TreeNode* node)
{
    try {
        TreeNode* main = RunTreeHelper::GetRunMainNode(node);
        // The fourth sub node is the run panel, the same position ShowViewForCommand uses for
        // "Run".
        TreeNode* runNode = subNode(main, 4);
        if (!runNode) return;
        // Must come before NodeClick, which finds its run through the current item.
        tree().setCurrentItem(runNode);
        NodeClick(runNode);
    } catch (...) {
    }
}

// Brings the tree in line with a window that has become active, going back to the node last used
// for its run. A handle without a run record selects the root.
void frmTree::SelectRunByWindow(std::int32_t windowHandle)
{
    TreeNode* remembered = nullptr;
    try {
        RunTreeView& view = tree();
        remembered = view.currentItem();
        TreeNode* target = nullptr;
        const std::string key = std::to_string(windowHandle);
        if (treeRuns_.Exists(key)) target = treeRuns_.Item(key)->LastSelectedNode();
        if (!target) target = view.root();
        if (target) {
            // The selection follows the window here, so the tree's signals are held back and don't
            // start a change of their own.
            const QSignalBlocker quiet(&view);
            view.setCurrentItem(target);
            target->setSelected(true);
        }
        HighlightRunNode(view.currentItem());
    } catch (...) {
        try {
            // If something failed on the way, the selection goes back to what it was at the start.
            if (remembered) tree().setCurrentItem(remembered);
        } catch (...) {
        }
    }
}

void frmTree::RefreshSelectedNode()
{
    if (!form_) return;
    // Treats the current node as clicked again, which sends its view request once more and sets
    // the menus anew.
    if (TreeNode* node = tree().currentItem()) NodeClick(node);
}

// The order matters: the file entry is found through the record's run, and the neighbour through
// the record's place in the list, so both are looked up before the record is removed.
void frmTree::RemoveRun(const std::string& hashCode)
{
    TreeRunPtr record = treeRuns_.Item(hashCode);
    if (record && record->Run()) runFiles_.erase(record->Run().get());
    TreeRunPtr previous = treeRuns_.GetPrevious(record);
    tree().RemoveNodeByTag(hashCode);
    treeRuns_.Remove(hashCode);
    if (openRuns_) openRuns_->Remove(qlm::Variant(hashCode));
    if (previous) {
        // Selects the node last used in the previous run, or that run's main node if none was
        // stored. Without a previous run the selection is left to the tree.
        TreeNode* node = previous->LastSelectedNode() ? previous->LastSelectedNode() : previous->Node();
        if (node) tree().setCurrentItem(node);
    }
}

// ---- hub events ----------------------------------------------------------------------------------

void frmTree::Handle(const qlm::ObjectPtr&, const std::shared_ptr<IEventArgs>& args)
{
    if (!args) return;
    // Drops an event that arrives twice in a row: of the indexes 7, 7, 8 the second is ignored.
    // Index 0 doesn't count as a repeat. The index is stored before dispatching, so a repeat that
    // arrives during the handling is dropped too.
    if (args->Index() == lastEventIndex_ && args->Index() != 0) return;
    lastEventIndex_ = args->Index();
    try {
        dispatch(args);
    } catch (const qlm::Error& error) {
        TAL4Utilities::Prompt prompt;
        prompt.AppName(std::string());
        // Source, number and description each on a line of its own, named
        // as the error log names them: glued together they read as one word.
        prompt.PromptShow("Err.Source: " + error.source() + "\r\nErr.Number: " + std::to_string(error.number()) +
                              "\r\nErr.Description: " + error.description(),
                          0);
        // The user has seen the message, but the sender still has to learn that the event failed.
        // Exceptions of other types pass without a message.
        throw;
    }
}

void frmTree::dispatch(const std::shared_ptr<IEventArgs>& args)
{
    // Taken before the event is handled, so the cases below work with the run that was active when
    // it arrived.
    const RunPtr run = GetActiveRun();
    const std::int32_t id = args->EventId();
    // Must stay ahead of the switch, so that a refused command has no effect at all.
    if (RefusedWhileEngineRuns(args)) return;
    switch (id) {
    case -1007:
        if (form_) tree().setEnabled(true);
        return;
    case -1006:
        if (form_) tree().setEnabled(false);
        return;
    case -1005:
        // Here the value says whether to lock: true disables the tree, unlike the two events
        // above, which carry no flag.
        if (form_) tree().setEnabled(!args->value().toBool());
        return;
    case -18: {
        const qlm::ObjectPtr panel = GetActivePanel();
        // Without a panel the query stays unhandled, so another subscriber can still answer it.
        if (!panel) return;
        const auto clipboard = qlm::query<TALInterfaces::IClipboard>(panel);
        // A panel that offers no clipboard interface is answered with 0, the same as one that
        // refuses.
        args->RetValue(qlm::Variant(clipboard && clipboard->Supports(1) ? 1 : 0));
        args->RetType("BM_QUERY_COPY_STATUS");
        args->Handled(true);
        return;
    }
    case -16:
        StateHelper::ApplyRunState(run);
        StateHelper::ShowRunStatus(run, 1);
        return;
    case -13: SelectRunByWindow(args->value().toInt32()); return;
    case -12:
    case -11: {
        const auto printable = qlm::query<TALInterfaces::IPrintable>(GetActivePanel());
        if (!printable) return;
        if (id == -12) {
            args->RetValue(qlm::Variant(printable->PrintCaption()));
            args->RetType("BM_QUERY_PRINT_CAPTION");
        } else {
            args->RetValue(qlm::Variant(printable->CanPrint()));
            args->RetType("BM_QUERY_PRINT_STATUS");
        }
        args->Handled(true);
        return;
    }
    case 1021: EditAuthorComments(); return;
    case 1022: ChangeSeed(args); return;
    case 1087: AddNeutralGene(); return;
    case 1096:
    case 57602: {
        if (!openRuns_) qlm::raise(5, kObject, "Invalid procedure call or argument: no open run " + args->value().toText());
        // Closes the run named in the event's value, which needn't be the selected one.
        CloseRun(args, openRuns_->Item(qlm::Variant(args->value().toText())));
        return;
    }
    case 1097: {
        if (!openRuns_) qlm::raise(5, kObject, "Invalid procedure call or argument: no open run " + args->value().toText());
        RunPtr target = openRuns_->Item(qlm::Variant(args->value().toText()));
        // A converted run replaces the user's older file only when the user
        // agrees, here as for Save and on closing.
        if (target && target->IsConverted() && promptShow(resourceText("CONVERTED_DOCUMENT_QUERY"), 36) != 6) return;
        // The flags are cleared just when the save succeeded; otherwise the run still counts as
        // changed and the user is asked again.
        if (SaveRun(target)) {
            target->setIsDirty(false);
            target->setIsConverted(false);
        }
        return;
    }
    case 11047: {
        auto target = std::dynamic_pointer_cast<TAL4objs::Run>(args->RefValue());
        if (target) {
            const std::string value = args->value().isText() ? args->value().toText() : std::string();
            // Unknown words and values that aren't text give -1.
            const std::int32_t kind = value == "RESULTSON" ? 0 : value == "RESULTSOFF" ? 1 : value == "RUNNING" ? 2 : -1;
            // The key of a run's main node is its hash code followed by ":RUNMAIN".
            SetRunIcon(kind, target->HashCode() + ":RUNMAIN");
        }
        args->Handled(true);
        return;
    }
    case 57601:
        OpenRunFromEvent(args);
        // Opening a run can change the active panel, so its copy and print commands are worked out
        // afterwards.
        StateHelper::ApplyCopyPrintState(GetActivePanel());
        return;
    case 57603:
        if (!run) return;
        if (run->IsConverted()) {
            // A converted run is saved on the answer 6; with another answer its file stays as it
            // is.
            if (promptShow(resourceText("CONVERTED_DOCUMENT_QUERY"), 35) == 6) SaveActiveRun();
        } else {
            SaveActiveRun();
        }
        return;
    case 57604: SaveActiveRunAs(args); return;
    case 57607: {
        const auto printable = qlm::query<TALInterfaces::IPrintable>(GetActivePanel());
        if (printable && printable->CanPrint()) {
            // The panel prints on the printer the shell's dialog set up.
            std::optional<PrintHelpers::CurrentPrinter> chosen;
            // Built inside the optional so that it lasts beyond this condition and is still in
            // force during PrintContents. Without a choice from the shell the panel prints without
            // it.
            if (const auto choice = qlm::query<CoreInterfaces::IPrinterChoice>(args->Ext()); choice && choice->printer())
                chosen.emplace(*choice->printer(), choice->copies());
            printable->PrintContents();
            args->Handled(true);
        }
        return;
    }
    case 57634: {
        const auto clipboard = qlm::query<TALInterfaces::IClipboard>(GetActivePanel());
        if (clipboard) {
            clipboard->Copy();
            // Marked as handled just when there was something to copy from; otherwise others may
            // still act on it.
            args->Handled(true);
        }
        return;
    }
    default:
        // The view is shown before the panel event is raised, so the run panel has been asked for
        // by the time the command reaches it.
        ShowViewForCommand(args);
        if (RunHelper::IsRunPanelCommand(id)) RaisePanelEvent(id);
        return;
    }
}

// While an engine call runs (the user acts from inside one of its progress
// reports) nothing may close or write the run or call the engine again:
// such a command is refused with the guard's message and answered as
// refused, so the shell keeps its windows and records. Stop is the run
// panel's own button and never passes here.
bool frmTree::RefusedWhileEngineRuns(const std::shared_ptr<IEventArgs>& args)
{
    if (!EngineBusy::Busy()) return false;
    switch (args->EventId()) {
    case 1096:   // Close All asks each run in turn
    case 57602:  // Close, the window's close button, the program's close
        EngineBusy::RefuseWhileBusy();
        // A refused close is answered with a text and a refused save with false.
        args->RetValue(qlm::Variant(std::string("CANCELLED")));
        args->Handled(true);
        return true;
    case 57603:  // Save
    case 57604:  // Save As
    case 1097:   // Save All
        EngineBusy::RefuseWhileBusy();
        args->RetValue(qlm::Variant(false));
        args->Handled(true);
        return true;
    case 1022:  // seed change
    case 1087:  // neutral gene
    case 1138:  // conversions, which re-test and rewrite the run
    case 1140:
        EngineBusy::RefuseWhileBusy();
        args->Handled(true);
        return true;
    // Other commands, such as changing the view, still work while the engine runs.
    default:
        return false;
    }
}

bool frmTree::ShowViewForCommand(const std::shared_ptr<IEventArgs>& args)
{
    const RunPtr run = GetActiveRun();
    if (!run) return false;
    TreeNode* main = RunTreeHelper::GetRunMainNode(tree().currentItem());
    const std::int32_t id = args->EventId();
    std::string view;
    int position = 0;  // sub node; -1 the main node
    // Problem category 2 has its own view name: event 1042 asks for "Predictions:1042" there and
    // for "Results:1042" in the other categories.
    const auto results = [&]() { return (run->ProblemCategory() == 2 ? "Predictions:" : "Results:") + std::to_string(id); };
    // Gives each command a view name and the sub node to select, counted from 1. Several views
    // share a node: 1032 and 1033 ask for "Settings:0" and "Settings:1" but both select node 2.
    switch (id) {
    case 1023: view = "Data:1@CHANGE"; position = 1; break;
    case 1024: view = "Data:2@CHANGE"; position = 1; break;
    case 1030: view = "Data:1"; position = 1; break;
    case 1031:
    case 1111: view = "Data:2"; position = 1; break;
    case 1032: view = "Settings:0"; position = 2; break;
    case 1033: view = "Settings:1"; position = 2; break;
    case 1037: view = "Settings:2"; position = 2; break;
    case 1036: view = "Settings:3"; position = 2; break;
    case 1124: view = "Settings:11"; position = 2; break;
    case 1038: view = "Functions:0"; position = 3; break;
    case 1039: view = "Functions:1"; position = 3; break;
    case 1122: view = "Functions:10"; position = 3; break;
    case 1123: view = "Functions:11"; position = 3; break;
    case 1041: view = "History"; position = 5; break;
    case 1042:
    case 1043:
    case 1084:
    case 1085: view = results(); position = 6; break;
    case 1044: view = "Model:0"; position = 7; break;
    case 1045: view = "Model:1"; position = 7; break;
    case 1063:
    case 1064:
    case 1092:
    case 1093:
    case 1094: view = "Model:" + args->EventName(); position = 7; break;
    case 1091: view = "Model"; position = 7; break;
    case 1046: view = "Scoring"; position = 8; break;
    case 1125: view = "Scoring:0"; position = 8; break;
    case 1126: view = "Scoring:1"; position = 8; break;
    case 1079: view = "RunReport"; position = -1; break;
    default:
        // In this range the view is named after the event: 1100 with the name "X" asks for
        // "Model:X".
        if (id >= 1098 && id <= 1108) {
            view = "Model:" + args->EventName();
            position = 7;
        } else if (RunHelper::IsRunPanelCommand(id)) {
            // The panel is just brought to the front here; dispatch passes the command itself on
            // through RaisePanelEvent.
            view = "Run";
            position = 4;
        }
        break;
    }
    if (view.empty()) {
        // Ids nobody here performs go on to the other subscribers (the main
        // window's own menu checks among them).
        HandleRunCommand(args);
        return false;
    }
    TreeNode* target = position == -1 ? main : subNode(main, position);
    // A tree without that node still gets its view, just without a change of selection.
    if (target) {
        // The view is requested below, so the selection mustn't set off a request of its own.
        const QSignalBlocker quiet(&tree());
        tree().setCurrentItem(target);
        // Remembered so that SelectRunByWindow comes back to this view's node when the run's
        // window is activated again.
        if (treeRuns_.Exists(run->HashCode())) treeRuns_.Item(run->HashCode())->LastSelectedNode(target);
    }
    args->Handled(true);
    auto answer = send(-1, "Change_Run_View", "View_Name", qlm::Variant(view), run);
    if (answer && answer->RetValue().isText() && answer->RetValue().toText() == "RUN_FAILED")
        SelectRunPanelNode(tree().currentItem());
    return true;
}

void frmTree::RaisePanelEvent(std::int32_t commandId)
{
    const RunPtr run = GetActiveRun();
    if (!run) return;
    // The command's id becomes the event's id, and the hash code tells the subscribers which run
    // it is meant for.
    send(commandId, "IPanelEvent", "String", qlm::Variant(run->HashCode()));
}

}  // namespace TAL4BaseControl
