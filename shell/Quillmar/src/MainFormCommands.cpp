// The command bars, the status bar and the docking panes; the command
// dispatch and the window lock.
#include "CoreInterfaces/Printing.h"
#include "Logger.h"
#include "MainForm.h"
#include "Prompts.h"
#include "Services.h"

#include "qlm/Component.h"

#include <QAction>
#include <QDialog>
#include <QMdiArea>
#include <QPrinter>
#include <QTabBar>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace Shell {

using namespace CoreInterfaces;

namespace {

// MainBar_InitCommandsPopup compares the id of the popup being opened with this number; a match
// has its recent-file entries filled in again just before it shows.
constexpr std::int32_t kRecentFilesPopup = 16777216;
// Serves two purposes: it is the command MainBar_Execute handles to show or hide the status bar,
// and addPaneToggles uses the entry with this id to find the menu that receives the pane toggles.
constexpr std::int32_t kViewStatusBar = 59393;

// A printer handed to the document control with the print event.
class PrinterRef : public qlm::Object, public CoreInterfaces::IPrinterChoice {
public:
    // Keeps a bare pointer and takes no ownership, so the printer has to live longer than any use
    // of this object. PrintActiveChild keeps the printer on its stack for the whole print loop.
    explicit PrinterRef(QPrinter& printer) : printer_(&printer) {}
    QPrinter* printer() const override { return printer_; }

private:
    QPrinter* printer_;
};

// The kind picks both the property and the way the value is read. Kinds 5 and 6 compare the number
// with 1, so a 2 hides the control, whereas kind 2 goes by the value's own conversion to a truth
// value. A kind outside 0 to 6 changes nothing.
void applyProperty(const qlm::Variant& value, int kind, CommandBars::Control& control)
{
    switch (kind) {
    case 0: control.setCaption(QString::fromStdString(value.toText())); break;
    case 1: control.setIconId(value.toInt32()); break;
    case 2: control.setEnabled(value.toBool()); break;
    case 3: control.setTooltipText(QString::fromStdString(value.toText())); break;
    case 4: control.setDescriptionText(QString::fromStdString(value.toText())); break;
    case 5: control.setVisible(value.toInt32() == 1); break;
    case 6: control.setBeginGroup(value.toInt32() == 1); break;
    default: break;
    }
}

}  // namespace

CommandBars::CommandBar* MainForm::activeMenuBar() const { return bars_ ? bars_->activeMenuBar() : nullptr; }

// Searches the active menu bar alone and gives null when there is no such bar or no such entry, so
// callers must test the result. Execute falls back to the other bars when this finds nothing.
CommandBars::Control* MainForm::findControl(std::int32_t id) const
{
    CommandBars::CommandBar* bar = activeMenuBar();
    return bar ? bar->findControl(id, true) : nullptr;
}

// A command can sit on several bars at once, so the property goes to each control found, which
// keeps a menu entry and its toolbar button in step. Before the bars exist the call does nothing.
void MainForm::SetControlProperty(std::int32_t id, int kind, const qlm::Variant& value)
{
    if (!bars_) return;
    for (CommandBars::Control* control : bars_->findFirstInEachBar(id)) applyProperty(value, kind, *control);
}

// ---- building the frame ----------------------------------------------------------

void MainForm::LoadCommandBars()
{
    auto& s = Services::instance();
    bars_->setApplication(QCoreApplication::instance());
    bars_->loadDesignerBars(s.locations().ResourcePath() + s.setting("MainBar.LoadDesignerBars"));
    bars_->setVisualTheme(wholeNumber(s.setting("MainBar.DefaultVisualTheme")));
    // The text "NULL" stands for no saved layout. The layout is restored after the designer bars
    // are loaded, because it rearranges bars that must already be there.
    const QString layout = userSetting(QStringLiteral("Controls.State"), QStringLiteral("MainBar"), QStringLiteral("NULL"));
    if (layout != QLatin1String("NULL")) bars_->restoreLayout(layout);
    mruMaxItems_ = wholeNumber(s.setting("MRU.MaxItems"));
    CommandBars::CommandBar* menuBar = activeMenuBar();
    // The next statements dereference the popup of the first menu entry, so a menu bar without one
    // stops the loading here with a clear error. Controls are counted from 1.
    if (!menuBar || menuBar->controls().count() < 1 || !menuBar->controls().item(1).commandBar())
        qlm::raise(qlm::errc::TypeMismatch, "MainForm", "Type mismatch: the menu bar's first entry is no popup");
    CommandBars::CommandBar& file = *menuBar->controls().item(1).commandBar();
    CommandBars::addRecentFileEntries(file, mruMaxItems_);
    s.mru = qlm::createObjectAs<IMRUManager>("CoreObjects.BaseMRU");
    s.mru->Init(mruMaxItems_);
    // Added after the recent-file entries and set off as its own group. Its id is the one
    // MainBar_Execute answers by closing the window.
    auto& exitEntry = file.controls().add(CommandBars::ControlType::Button, 57665,
                                          QString::fromStdString(s.resourceText("EXIT")));
    exitEntry.setBeginGroup(true);
    LoadWorkspaceTabs();
    // The setting is compared without regard to case, and any value other than HIDE leaves the
    // flags as they are. The new flags are combined with the present ones so that no other flag of
    // the bar is lost.
    if (QString::fromStdString(s.setting("MainBar.MDIControlBox")).toUpper() == QLatin1String("HIDE"))
        bars_->item(1).setFlags(bars_->item(1).flags() | CommandBars::BarFlagHideClose |
                                CommandBars::BarFlagHideMaximizeBox | CommandBars::BarFlagHideMinimizeBox);
    if (QString::fromStdString(s.setting("MainBar.ActiveMenuBar.Dock")).toUpper() == QLatin1String("FALSE"))
        menuBar->setStyleBits(menuBar->styleBits() & ~CommandBars::BarStyleGripper);

    // The handlers log an error under the name of the method instead of letting it travel back
    // into the command bars. Execute calls MainBar_Execute directly, so its callers do receive the
    // error. The handlers capture this, so the form must outlive the bars' use of them.
    bars_->setExecuteHandler([this](CommandBars::Control& control) {
        try {
            MainBar_Execute(control);
        } catch (const qlm::Error& error) {
            Logger::Log("MainBar_Execute", error.description());
        } catch (const std::exception& error) {
            Logger::Log("MainBar_Execute", error.what());
        }
    });
    bars_->setInitCommandsPopupHandler([this](CommandBars::CommandBar& popup) {
        try {
            MainBar_InitCommandsPopup(popup);
        } catch (const std::exception& error) {
            Logger::Log("MainBar_InitCommandsPopup", error.what());
        }
    });
    bars_->setUpdateHandler([this] {
        try {
            RefreshMenuStates();
        } catch (const std::exception& error) {
            Logger::Log("MainBar_Update", error.what());
        }
    });
}

void MainForm::LoadWorkspaceTabs()
{
    auto& s = Services::instance();
    CommandBars::TabWorkspace& workspace = bars_->showTabWorkspace();
    workspace.setDocumentMode(false);
    // A tab is matched to its child window by window handle. Its close button follows the document
    // type's CanClose, the same test the close command 57602 makes; a tab without a known child or
    // type keeps its default.
    workspace.setNewItemHandler([this](CommandBars::Tab& tab) {
        BaseChildPtr child = FindChildByHandle(tab.handle());
        if (child && child->DocType()) tab.setClosable(child->DocType()->CanClose());
    });
    auto& paint = workspace.paintManager();
    paint.setAppearance(wholeNumber(s.setting("Workspace.Appearance")));
    paint.setColor(wholeNumber(s.setting("Workspace.Color")));
    paint.setBoldSelected(IsTrue(s.setting("Workspace.BoldSelected")));
    paint.setDisableLunaColors(IsTrue(s.setting("Workspace.DisableLunaColors")));
    paint.setOneNoteColors(IsTrue(s.setting("Workspace.OneNoteColors")));
    paint.setShowIcons(IsTrue(s.setting("Workspace.ShowIcons")));
}

// Builds the list of commands that ApplyCheckedMenu may toggle. An id whose control is not in the
// menu bar is left out of the list, so it is never toggled through it.
void MainForm::LoadCheckedMenus()
{
    auto& s = Services::instance();
    checkedMenus_.clear();
    const std::int32_t count = wholeNumber(s.setting("Menu.Check.Quantity"));
    for (std::int32_t i = 1; i <= count; ++i) {
        const std::int32_t id = wholeNumber(s.setting("Menu.Check.Index." + std::to_string(i)));
        CommandBars::Control* control = findControl(id);
        if (!control) continue;
        bool checked = s.setting("Menu.Check.Value." + std::to_string(i)) == "1";
        const QString stored = userSetting(QStringLiteral("CheckedMenus"), QString::number(id));
        // The user's stored choice wins over the configured one: with a configured value of 1 and
        // a stored "0" the entry starts unchecked. An empty stored text means the user has not
        // changed it yet.
        if (!stored.isEmpty()) checked = qlm::Variant(stored.toStdString()).toBool();
        control->setChecked(checked);
        checkedMenus_.push_back(id);
    }
}

// Each group is read in two stages: the numbered setting gives the group's id, and that id forms
// the keys of its members. If Menu.Group.ID.1 is 12, the members come from Menu.Group.12.Index.1,
// Menu.Group.12.Index.2 and so on, up to Menu.Group.12.Quantity.
void MainForm::LoadMenuGroups()
{
    auto& s = Services::instance();
    menuGroups_.clear();
    const std::int32_t count = wholeNumber(s.setting("Menu.Groups.Quantity"));
    for (std::int32_t j = 1; j <= count; ++j) {
        const std::string id = s.setting("Menu.Group.ID." + std::to_string(j));
        const std::string prefix = "Menu.Group." + std::to_string(wholeNumber(id));
        const std::int32_t quantity = wholeNumber(s.setting(prefix + ".Quantity"));
        const std::int32_t defaultIndex = wholeNumber(s.setting(prefix + ".Default"));
        auto group = std::make_unique<CommandBars::MenuGroup>();
        group->Init(wholeNumber(id), quantity, defaultIndex, activeMenuBar());
        for (std::int32_t k = 1; k <= quantity; ++k) {
            const std::string key = prefix + ".Index." + std::to_string(k);
            CommandBars::Control* control = findControl(wholeNumber(s.setting(key)));
            if (!control) continue;
            // The default is a position within the group, not a command id: a default of 2 checks
            // the command listed under Index.2. A member without a control is skipped, but the
            // positions of those after it do not shift.
            control->setChecked(k == defaultIndex);
            group->AddMenu(QString::fromStdString(key), *control);
        }
        menuGroups_.push_back(std::move(group));
    }
}

// Panes are first added by id and then filled by ApplyStatusBarPanes, which looks them up by that
// id. Any failure is logged and swallowed here, so a faulty status bar section does not stop the
// form from loading.
void MainForm::LoadStatusBar()
{
    auto& s = Services::instance();
    try {
        auto general = std::dynamic_pointer_cast<qlm::KeyedCollection>(
            s.configuration->GetConfig("//configuration/MainForm/StatusBar/add", 0));
        if (general && general->count() > 0) {
            bars_->statusBar().setIdleText(QString::fromStdString(general->item("IdleText").toText()));
            bars_->statusBar().setVisible(IsTrue(general->item("Visible")));
        }
        auto panes = s.configuration->GetSection("//configuration/MainForm/StatusBar/Panes/Pane");
        for (const auto& entry : *panes)
            if (auto pane = entry.value.as<qlm::KeyedCollection>()) bars_->statusBar().addPane(pane->item("Id").toInt32());
        ApplyStatusBarPanes();
    } catch (const std::exception& error) {
        Logger::Log("MDIForm_Load", std::string("Status bar: ") + error.what());
    }
}

// Puts the panes back to their configured width, style and text. It runs at load time and again
// whenever SetStatusText receives "DEFAULT", so it must stay repeatable and add no panes itself.
void MainForm::ApplyStatusBarPanes()
{
    auto& s = Services::instance();
    if (!s.configuration) return;
    auto panes = s.configuration->GetSection("//configuration/MainForm/StatusBar/Panes/Pane");
    for (const auto& entry : *panes) {
        auto settings = entry.value.as<qlm::KeyedCollection>();
        if (!settings) continue;
        auto& pane = bars_->statusBar().pane(settings->item("Id").toInt32());
        // A negative width or style means the pane keeps what it has: -1 is skipped, while 0 is
        // applied.
        if (const std::int32_t width = settings->item("Width").toInt32(); width >= 0) pane.setWidth(width);
        if (const std::int32_t style = settings->item("Style").toInt32(); style >= 0) pane.setStyle(style);
        pane.setText(QString::fromStdString(settings->item("Text").toText()));
    }
}

// The event name carries the pane's id as text and the value carries the new text. The word
// "DEFAULT" resets all configured panes, whichever pane the event names.
void MainForm::SetStatusText(const std::shared_ptr<IEventArgs>& args)
{
    const std::string text = args->value().toText();
    if (text == "DEFAULT") return ApplyStatusBarPanes();
    bars_->statusBar().pane(qlm::Variant(args->EventName()).toInt32()).setText(QString::fromStdString(text));
}

void MainForm::LoadDockingPanes()
{
    auto& s = Services::instance();
    panes_->attachTo(*bars_);
    paneList_.clear();
    const QString layout =
        userSetting(QStringLiteral("Controls.State"), QStringLiteral("DockingPaneManager"), QStringLiteral("NULL"));
    panes_->setAnimatedDocking(true);
    auto entries = s.configuration->GetSection("//configuration/MainForm/DockingPaneManager/Panes/Pane");
    for (const auto& entry : *entries) {
        auto settings = entry.value.as<qlm::KeyedCollection>();
        if (!settings) continue;
        CommandBars::Pane* neighbour = nullptr;
        // Neighbour counts from 1 through the panes created so far, with 0 for none: a value of 3
        // picks paneList_[2]. A pane can therefore refer only to one that stands before it in the
        // configuration, and entries skipped above do not count.
        if (const std::int32_t n = settings->item("Neighbour").toInt32(); n != 0) {
            if (n < 1 || n > static_cast<std::int32_t>(paneList_.size()))
                qlm::raise(qlm::errc::SubscriptOutOfRange, "MainForm", "Subscript out of range: neighbour pane " + std::to_string(n));
            neighbour = paneList_[static_cast<std::size_t>(n - 1)].pane;
        }
        CommandBars::Pane& pane = panes_->createPane(settings->item("Id").toInt32(), settings->item("Cx").toInt32(),
                                                     settings->item("Cy").toInt32(),
                                                     settings->item("Direction").toInt32(), neighbour);
        pane.setTitle(QString::fromStdString(settings->item("Title").toText()));
        pane.setOptions(settings->item("Options").toInt32());
        BasePane item;
        item.pane = &pane;
        item.typeName = settings->item("Form").toText();
        item.loaderClass = settings->item("LoaderClass").toText();
        item.form = InterfaceHelpers::CreateForm(item.typeName, item.loaderClass, shared_from_this(), false);
        // A pane needs a real window to host, so a form that yields no widget ends the loading
        // with an error rather than leaving an empty pane.
        QWidget* form = widgetOf(item.form);
        if (!form) qlm::raise(qlm::errc::CannotCreateObject, "MainForm", "ActiveX component can't create object: " + item.loaderClass);
        pane.setHandle(windowHandle(form), form);
        PipelineModule::Setup(item.form);
        // The entry joins the list once its form is created and set up. The list order matters,
        // because the Neighbour numbers of later panes index into it.
        paneList_.push_back(std::move(item));
    }
    // Restored only now, after the loop, because a saved layout moves panes that must already
    // exist. Without one, the configured sizes and directions stand.
    if (layout != QLatin1String("NULL")) panes_->restoreLayout(layout);
    panes_->setVisualTheme(wholeNumber(s.setting("DockingPaneManager.DefaultVisualTheme")));
    addPaneToggles();
}

void MainForm::addPaneToggles()
{
    // Each pane has its toggle in the View menu (the popup that holds the
    // status-bar command), so that a pane the user closed can come back.
    CommandBars::Control* statusBarEntry = findControl(kViewStatusBar);
    // The View menu is found through its status-bar entry. If that entry is missing or there are
    // no panes, no separator is added, so the menu does not end in a bare line.
    QWidget* view = statusBarEntry ? statusBarEntry->parent().widget() : nullptr;
    if (!view || paneList_.empty()) return;
    auto* separator = new QAction(view);
    separator->setSeparator(true);
    view->addAction(separator);
    for (const BasePane& item : paneList_)
        if (QAction* toggle = item.pane->toggleAction()) view->addAction(toggle);
}

// ---- commands ----------------------------------------------------------------------

void MainForm::Execute(std::int32_t id)
{
    CommandBars::Control* control = findControl(id);
    // The menu bar is preferred; otherwise the first match on any bar will do. An id found nowhere
    // raises an error, so a caller learns that the command does not exist.
    if (!control && bars_)
        for (CommandBars::Control* found : bars_->findFirstInEachBar(id)) {
            control = found;
            break;
        }
    if (!control) qlm::raise(qlm::errc::InvalidProcedureCall, "MainForm", "No command " + std::to_string(id));
    MainBar_Execute(*control);
}

void MainForm::MainBar_Execute(CommandBars::Control& control)
{
    auto& s = Services::instance();
    // A command that arrives while the form is busy, or before there is a hub to send to, is
    // dropped without a message.
    if (Busy() || !(hub_ || s.hub)) return;
    const std::int32_t id = control.id();
    // One event object serves the whole command. A receiver writes its answer into it, which is
    // how saveAs reads the result straight after sending.
    auto args = createArgs(id, "MainBar_Execute");
    Logger::Log("MainBar_Execute", std::to_string(id) + " - " + args->EventName());
    // Shared by the plain save-as and the two conversion commands. The child is remembered before
    // the path is asked for, and the steps after the send work on that same child. An empty path
    // or a refused conversion ends the command before anything is sent.
    auto saveAs = [&](bool conversion) {
        if (conversion && !ConfirmConversion(id)) return;
        BaseChildPtr child = activeChild();
        const std::string path = SaveActiveDocumentAs();
        if (path.empty() || !child) return;
        args->ValueType("NEWPATH");
        args->value(path);
        send(args);
        // The record follows only when the document control saved the file.
        if (!answerTrue(args) || !documents_.ContainsHandle(child->hWnd())) return;
        auto document = documents_.Item(std::to_string(child->hWnd()));
        document->Path(path);
        document->Name(s.files().GetFileName(path));
        // The document record, the child window and the recent-file list all take the new path
        // together, and the MRU event follows last, once the list already holds the new entry.
        child->Path(path);
        if (s.mru) s.mru->Add(document->Name(), path);
        sendSimple(-17, "MRU");
    };
    switch (id) {
    case 57600:
        // The event goes out only after the child window exists, so the receiver has a window to
        // fill. If none was created, a cancel event goes out instead; with no document type for
        // this id nothing happens at all.
        if (auto type = types_.GetByMenuNewId(57600)) {
            if (CreateChild(type))
                send(args);
            else
                sendSimple(-16, "FileNewCancelled");
        }
        return;
    case 57601: ShowFileOpenDialog(); return;
    case 57602:
        if (BaseChildPtr child = activeChild(); child && child->DocType() && child->DocType()->CanClose())
            CloseChild(std::to_string(child->hWnd()), false, CloseReason::Program);
        return;
    case 57603: send(args); return;
    case 57604: saveAs(false); return;
    case 57607: PrintActiveChild(); return;
    case 57665:
        if (window_) window_->close();
        return;
    case kViewStatusBar:
        // The bar flips from its own visible state, while the tick flips from the control's
        // checked state, and ApplyCheckedMenu also stores the tick for the next start.
        bars_->statusBar().setVisible(!bars_->statusBar().visible());
        ApplyCheckedMenu(args, control.checked() ? 1 : 0);
        return;
    case 1047: ShowHelp(); return;
    case 1086: {
        // An empty class name means the program has no about box. An error while creating or
        // showing the box is swallowed, so the command then simply ends.
        const std::string about = s.settingOr("App.About", {});
        if (about.empty()) return;
        try {
            if (QWidget* box = widgetOf(qlm::createObject(about))) {
                box->setParent(window_, Qt::Dialog);
                if (auto* dialog = qobject_cast<QDialog*>(box))
                    dialog->exec();
                else
                    box->show();
            }
        } catch (...) {
        }
        return;
    }
    case 1096: CloseAllChildren(); return;
    case 1097: SaveAllChildren(); return;
    case 1138:
    case 1140: saveAs(true); return;
    case 1141: showHelpPage(s.locations().ResourcePath() + s.settingOr("App.Help.LogisticRegression", {})); return;
    default: break;
    }
    // The recent-file list gets the first chance to claim the id. An unclaimed command goes to the
    // hub with the caption as its event name, so receivers see the text the user clicked. The tick
    // is updated in both cases, but not for the commands above that return early.
    if (!OpenRecentFile(id, &control)) {
        args->EventName(control.caption().toStdString());
        send(args);
    }
    ApplyCheckedMenu(args, control.checked() ? 1 : 0);
}

// The order matters: RefreshMenuStates sets the general states first, and the print and copy
// queries then have the last word on their own two commands.
void MainForm::MainBar_InitCommandsPopup(CommandBars::CommandBar& popup)
{
    RefreshMenuStates();
    if (popup.id() == kRecentFilesPopup) FillRecentFilesMenu(popup);
    UpdatePrintCommand();
    UpdateCopyCommand();
}

// Asks the receivers a yes-or-no question through the hub. An answer counts only if the receiver
// put the query's name in RetType, so an unanswered query yields false and the command is greyed
// out.
bool MainForm::queryStatus(std::int32_t id, const std::string& name)
{
    auto query = createArgs(id, name);
    send(query);
    return query->RetType() == name && answerTrue(query);
}

// The active document may supply its own caption for the print command. Without an answer the text
// falls back to the FILE_MENU_PRINT resource, so a caption left by an earlier document does not
// stay behind.
void MainForm::UpdatePrintCommand()
{
    SetControlProperty(57607, 2, queryStatus(-11, "BM_QUERY_PRINT_STATUS"));
    auto caption = createArgs(-12, "BM_QUERY_PRINT_CAPTION");
    send(caption);
    const std::string text = caption->RetType() == "BM_QUERY_PRINT_CAPTION" ? caption->RetValue().toText()
                                                                            : Services::instance().resourceText("FILE_MENU_PRINT");
    SetControlProperty(57607, 0, text);
}

void MainForm::UpdateCopyCommand() { SetControlProperty(57634, 2, queryStatus(-18, "BM_QUERY_COPY_STATUS")); }

// The caller passes the state before the click, and the new state is its opposite: a 1 unchecks
// the control and stores "0", which LoadCheckedMenus reads at the next start. Returns whether the
// id belonged to a checked entry or a group.
bool MainForm::ApplyCheckedMenu(const std::shared_ptr<IEventArgs>& args, const qlm::Variant& previousState)
{
    const std::int32_t id = args->EventId();
    if (std::find(checkedMenus_.begin(), checkedMenus_.end(), id) != checkedMenus_.end()) {
        if (CommandBars::Control* control = findControl(id)) {
            bool wasChecked = false;
            // A previous state that cannot be read as a number counts as unchecked, so the entry
            // becomes checked.
            try {
                wasChecked = previousState.toInt32() == 1;
            } catch (const qlm::Error&) {
            }
            control->setChecked(!wasChecked);
            setUserSetting(QStringLiteral("CheckedMenus"), QString::number(id), wasChecked ? QStringLiteral("0") : QStringLiteral("1"));
            return true;
        }
    }
    bool inGroup = false;
    // The loop does not stop at the first hit, so a command that belongs to several groups is
    // selected in each of them.
    for (const auto& group : menuGroups_)
        if (group->Contains(id)) {
            group->SelectMenu(id);
            inGroup = true;
        }
    return inGroup;
}

void MainForm::ShowHelp()
{
    auto& s = Services::instance();
    // The configured help file is looked for once per run and the outcome is kept in helpFile_. If
    // it was absent at the first call, later calls go straight to the ShellPath page.
    if (!helpChecked_) {
        helpChecked_ = true;
        const std::string file = s.locations().ResourcePath() + s.settingOr("App.HelpFile", {});
        // The setting is tested for being empty separately, because the joined path would then be
        // just the resource folder.
        if (!s.settingOr("App.HelpFile", {}).empty() && s.files().FileExists(file)) helpFile_ = file;
    }
    std::string page = helpFile_;
    if (page.empty()) page = s.locations().ResourcePath() + s.settingOr("App.Help.ShellPath", {});
    showHelpPage(page);
}

void MainForm::showHelpPage(const std::string& page)
{
    auto& s = Services::instance();
    // A page that does not exist is passed over silently; no empty window appears.
    if (!s.files().FileExists(page)) return;
    // Our own help pages, shown as local files without scripting.
    auto* help = new QDialog(window_);
    // The window is not modal and nothing here keeps a pointer to it, so it has to delete itself
    // when closed. Each call opens a further window.
    help->setAttribute(Qt::WA_DeleteOnClose);
    help->setObjectName(QStringLiteral("HelpWindow"));
    help->setWindowTitle(QString::fromStdString(s.applicationTitle));
    auto* browser = new QTextBrowser(help);
    browser->setOpenExternalLinks(false);
    browser->setOpenLinks(true);
    browser->setSource(QUrl::fromLocalFile(QString::fromStdString(page)));
    auto* layout = new QVBoxLayout(help);
    layout->addWidget(browser);
    help->resize(720, 560);
    help->show();
}

void MainForm::PrintActiveChild()
{
    QPrinter printer;
    if (!Services::instance().dialogsOrDefault().Print(window_, printer)) return;
    // The shell repeats the print event once per copy, and the printer itself is set back to one.
    // With 3 copies chosen, three events go out for one copy each; leaving the printer at 3 could
    // give nine. At least one event is always sent.
    const int copies = std::max(1, printer.copyCount());
    // The chosen printer (orientation included) goes to the document
    // control; the system's own printer settings are left alone.
    printer.setCopyCount(1);
    auto ref = std::make_shared<PrinterRef>(printer);
    for (int i = 0; i < copies; ++i) {
        // Each copy gets a fresh event, so an answer written into one does not carry over to the
        // next.
        auto args = createArgs(57607, "PrintActiveChild");
        args->Ext(ref);
        send(args);
    }
}

// ---- the lock -------------------------------------------------------------------------

void MainForm::Locked(bool RHS)
{
    // Locks nest: after two calls with true and one with false the depth is 1 and the window stays
    // locked. A surplus unlock at depth 0 is ignored instead of going negative.
    if (RHS)
        ++lockedDepth_;
    else if (lockedDepth_ > 0)
        --lockedDepth_;
    const bool locked = lockedDepth_ > 0;
    if (bars_)
        for (int i = 1; i <= bars_->count(); ++i) {
            // Unlocking enables every control without regard to its proper state; the
            // RefreshMenuStates call at the end then sets the states again.
            auto& controls = bars_->item(i).controls();
            for (int k = 1; k <= controls.count(); ++k) controls.item(k).setEnabled(!locked);
        }
    // Children receive the combined result, not the single request, so an inner unlock does not
    // open them while an outer lock remains.
    for (const auto& child : ChildForms()) child->Locked(locked);
    auto& s = Services::instance();
    if (s.hub) send(createArgs(-1005, "Lock_Status_Changed", "Boolean", qlm::Variant(locked)));
    // Skipped while EnableUserInterface still holds the window, because a refresh could enable
    // entries that must stay off; its last unlock does the refresh.
    if (!locked && uiLocks_ == 0) RefreshMenuStates();
}

// Mode 0 locks and mode 1 unlocks, counted in uiLocks_ apart from the depth Locked keeps. With two
// locks running, the first unlock lowers the count to 1 and returns; the second reaches 0 and
// opens the window.
void MainForm::EnableUserInterface(int mode)
{
    if (mode == 0)
        ++uiLocks_;
    else if (uiLocks_ > 0)
        --uiLocks_;
    // Overlapping operations: only the last Unlock opens the window again.
    if (mode == 1 && uiLocks_ > 0) return;
    // The first lock has already disabled everything, so a nested one only needs to be counted.
    if (mode == 0 && uiLocks_ > 1) return;
    const bool enable = mode == 1;
    if (CommandBars::CommandBar* bar = activeMenuBar()) {
        auto& controls = bar->controls();
        for (int i = 1; i <= controls.count(); ++i) SetMenuState(controls.item(i).id(), enable ? 1 : 0);
    }
    if (!enable) {
        // The second bar is switched off entry by entry here, but on unlocking it is left to
        // RefreshMenuStates to decide what becomes available.
        if (bars_ && bars_->count() >= 2) {
            auto& controls = bars_->item(2).controls();
            for (int i = 1; i <= controls.count(); ++i) SetMenuState(controls.item(i).id(), 0);
        }
    } else {
        RefreshMenuStates();
    }
    if (auto* workspace = bars_ ? bars_->tabWorkspace() : nullptr)
        for (int i = 1; i <= workspace->count(); ++i)
            if (!workspace->item(i).selected()) workspace->item(i).setEnabled(enable);
}

}  // namespace Shell
