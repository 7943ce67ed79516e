/*
 * Carries commands from the command bars to the program and states back to the bars. attach
 * installs the callbacks: an executed control goes to MainBar_Execute, which handles the command
 * itself or sends it out as an event, while popups and updates run RefreshMenuStates. That applies
 * the named states and then asks the view in front, through query events, whether it can print or
 * copy. The loaders for check marks and groups look controls up in the active menu bar, so the
 * menus must exist before they run. ApplyCheckedMenu later works from the lists they filled.
 */
#include "CommandRouter.h"

#include "CoreInterfaces/EventIds.h"
#include "CoreInterfaces/HelpPages.h"
#include "CoreInterfaces/Printing.h"
#include "DocumentManager.h"
#include "Logger.h"
#include "MainForm.h"
#include "Prompts.h"
#include "Services.h"

#include "qlm/Component.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QPrinter>
#include <QTabBar>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace Shell {

using namespace CoreInterfaces;
using CommandBars::StatusPane;

namespace {

// A printer handed to the document control with the print event.
class PrinterRef : public qlm::Object, public CoreInterfaces::IPrinterChoice {
public:
    // Keeps only the printer's address. PrintActiveChild passes a local object, so a receiver must
    // not use the printer after that method has returned.
    PrinterRef(QPrinter& printer, int copies) : printer_(&printer), copies_(copies) {}
    QPrinter* printer() const override { return printer_; }
    int copies() const override { return copies_; }

private:
    QPrinter* printer_;
    int copies_;
};

// The kind numbers are shared with the actions in ActionProcessor.cpp. Kinds 5 and 6 take only the
// number 1 as true, so 2 hides a control, while kind 2 goes by the value's own conversion to bool.
// An unknown kind is ignored.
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

CommandRouter::CommandRouter(MainForm& form) : form_(form) {}

CommandRouter::~CommandRouter() = default;

void CommandRouter::attach(CommandBars::CommandBarsManager& bars)
{
    // The callbacks hold this object's address, so the router has to live as long as the bars can
    // call them. Errors end in the log, so a failing command does not throw into the command-bar
    // code.
    bars.setExecuteHandler([this](CommandBars::Control& control) {
        try {
            MainBar_Execute(control);
        } catch (const qlm::Error& error) {
            Logger::Log("MainBar_Execute", error.description());
        } catch (const std::exception& error) {
            Logger::Log("MainBar_Execute", error.what());
        }
    });
    bars.setInitCommandsPopupHandler([this](CommandBars::CommandBar& popup) {
        try {
            MainBar_InitCommandsPopup(popup);
        } catch (const std::exception& error) {
            Logger::Log("MainBar_InitCommandsPopup", error.what());
        }
    });
    bars.setUpdateHandler([this] {
        try {
            RefreshMenuStates();
        } catch (const std::exception& error) {
            Logger::Log("MainBar_Update", error.what());
        }
    });
}

void CommandRouter::clear() { checkedMenus_.clear(); }

CommandBars::CommandBar* CommandRouter::activeMenuBar() const
{
    auto* bars = form_.commandBars();
    return bars ? bars->activeMenuBar() : nullptr;
}

CommandBars::Control* CommandRouter::findControl(std::int32_t id) const
{
    CommandBars::CommandBar* bar = activeMenuBar();
    return bar ? bar->findControl(id, true) : nullptr;
}

void CommandRouter::SetControlProperty(std::int32_t id, int kind, const qlm::Variant& value)
{
    auto* bars = form_.commandBars();
    if (!bars) return;
    // Changes one control per bar, the first with this id. For kind 2 the form is asked first, and
    // a control it holds off because of a lock keeps its present state here.
    for (CommandBars::Control* control : bars->findFirstInEachBar(id))
        if (kind != 2 || !form_.heldOffByLock(*control, value.toBool())) applyProperty(value, kind, *control);
}

// ---- control states and the status bar ---------------------------------------

void CommandRouter::LoadCheckedMenus()
{
    auto& s = Services::instance();
    checkedMenus_.clear();
    const std::int32_t count = wholeNumber(s.setting("Menu.Check.Quantity"));
    for (std::int32_t i = 1; i <= count; ++i) {
        const std::int32_t id = wholeNumber(s.setting("Menu.Check.Index." + std::to_string(i)));
        CommandBars::Control* control = findControl(id);
        // An id that is not in the menu bar is also left out of checkedMenus_, so ApplyCheckedMenu
        // will not treat that command as a toggle.
        if (!control) continue;
        bool checked = s.setting("Menu.Check.Value." + std::to_string(i)) == "1";
        const QString stored = userSetting(QStringLiteral("CheckedMenus"), QString::number(id));
        // The user's stored choice wins over the configured one, which counts only while nothing
        // is stored. ApplyCheckedMenu writes this value.
        if (!stored.isEmpty()) checked = qlm::Variant(stored.toStdString()).toBool();
        control->setChecked(checked);
        checkedMenus_.push_back(id);
    }
}

void CommandRouter::LoadMenuGroups()
{
    auto& s = Services::instance();
    menuGroups_.clear();
    const std::int32_t count = wholeNumber(s.setting("Menu.Groups.Quantity"));
    for (std::int32_t j = 1; j <= count; ++j) {
        // The list position leads to an id, and the id to the group's own settings. If
        // Menu.Group.ID.1 is 40, the size comes from Menu.Group.40.Quantity and the members from
        // Menu.Group.40.Index.1 onwards.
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
            // The default is a position counted from 1, not a command id: with 2, the control
            // named by Index.2 is checked. A default of 0 checks none.
            control->setChecked(k == defaultIndex);
            group->AddMenu(QString::fromStdString(key), *control);
        }
        menuGroups_.push_back(std::move(group));
    }
}

void CommandRouter::LoadStatusBar()
{
    auto& s = Services::instance();
    try {
        auto general = std::dynamic_pointer_cast<qlm::KeyedCollection>(
            s.configuration->GetConfig("//configuration/MainForm/StatusBar/add", 0));
        if (general && general->count() > 0) {
            form_.commandBars()->statusBar().setIdleText(QString::fromStdString(general->item("IdleText").toText()));
            form_.commandBars()->statusBar().setVisible(IsTrue(general->item("Visible")));
        }
        // All panes are added before ApplyStatusBarPanes fills them, because that method looks
        // each one up by its id. An error on the way is logged and leaves the status bar partly
        // set up.
        auto panes = s.configuration->GetSection("//configuration/MainForm/StatusBar/Panes/Pane");
        for (const auto& entry : *panes)
            if (auto pane = entry.value.as<qlm::KeyedCollection>()) form_.commandBars()->statusBar().addPane(pane->item("Id").toInt32());
        ApplyStatusBarPanes();
    } catch (const std::exception& error) {
        Logger::Log("MDIForm_Load", std::string("Status bar: ") + error.what());
    }
}

void CommandRouter::ApplyStatusBarPanes()
{
    auto& s = Services::instance();
    if (!s.configuration) return;
    auto panes = s.configuration->GetSection("//configuration/MainForm/StatusBar/Panes/Pane");
    for (const auto& entry : *panes) {
        auto settings = entry.value.as<qlm::KeyedCollection>();
        if (!settings) continue;
        auto& pane = form_.commandBars()->statusBar().pane(settings->item("Id").toInt32());
        // A negative width or style means "leave as it is".
        if (const std::int32_t width = settings->item("Width").toInt32(); width >= 0) pane.setWidth(width);
        if (const std::int32_t style = settings->item("Style").toInt32(); style >= 0) pane.setStyle(style);
        pane.setText(QString::fromStdString(settings->item("Text").toText()));
        // Pane 0 shows the run status. Its configured text is remembered so that
        // ShowStartPageStatus can tell whether something else has been written there since.
        if (pane.id() == 0) defaultRunStatus_ = pane.text();
    }
}

// The event's name carries the pane id as text, and its value the text to show: name "0" writes to
// the run pane. The value "DEFAULT" resets all configured panes instead.
void CommandRouter::SetStatusText(const std::shared_ptr<IEventArgs>& args)
{
    const std::string text = args->value().toText();
    if (text == "DEFAULT") {
        // This puts the default text back into pane 0, which ShowStartPageStatus needs to find
        // there. The timer is bound to the main window, so the delayed call is dropped if that
        // window is destroyed first.
        ApplyStatusBarPanes();
        // Asked while a run closes, the run is still counted: the start
        // page's text waits for the close to end.
        QTimer::singleShot(0, form_.window(), [this] { ShowStartPageStatus(); });
        return;
    }
    form_.commandBars()->statusBar().pane(qlm::Variant(args->EventName()).toInt32()).setText(QString::fromStdString(text));
}

void CommandRouter::ShowStartPageStatus()
{
    // The start page in front of open runs says so, not "No run open".
    StatusPane* runPane = form_.commandBars()->statusBar().findPane(0);
    // Only the untouched default is replaced; a text set by a view stays.
    if (!runPane || runPane->text() != defaultRunStatus_) return;
    const std::int32_t open = form_.documents().Documents().Count();
    const BaseChildPtr front = form_.activeChild();
    // A front window that is not in the document list is taken as the start page. With no run
    // open, the default text is already right.
    if (open == 0 || !front || form_.documents().Documents().ContainsHandle(front->hWnd())) return;
    auto& s = Services::instance();
    if (!s.resources) return;
    runPane->setText(QString::fromStdString(
        open == 1 ? s.resources->GetString("STATUS_START_PAGE_ONE_RUN")
                  : s.resources->GetStringFormat("STATUS_START_PAGE_RUNS", {qlm::Variant(open)})));
}

// ---- commands ----------------------------------------------------------------------

void CommandRouter::Execute(std::int32_t id)
{
    CommandBars::Control* control = findControl(id);
    // The menu bar is searched first; a command found only in another bar still runs, with the
    // first control found there.
    if (!control && form_.commandBars())
        for (CommandBars::Control* found : form_.commandBars()->findFirstInEachBar(id)) {
            control = found;
            break;
        }
    if (!control) qlm::raise(qlm::errc::InvalidProcedureCall, "MainForm", "No command " + std::to_string(id));
    MainBar_Execute(*control);
}

void CommandRouter::MainBar_Execute(CommandBars::Control& control)
{
    auto& s = Services::instance();
    // Commands are dropped without a message while the form is busy or not connected, also when
    // they come through Execute.
    if (form_.Busy() || !form_.connected()) return;
    DocumentManager& documents = form_.documents();
    const std::int32_t id = control.id();
    auto args = form_.createArgs(id, events::MainBarExecute);
    Logger::Log("MainBar_Execute", std::to_string(id) + " - " + args->EventName());
    switch (id) {
    case commands::FileNew:
        // The event goes out only after the document exists, and a creation that fails sends
        // FileNewCancelled instead. Without a type for this command nothing is sent.
        if (auto type = documents.Types().GetByMenuNewId(commands::FileNew)) {
            if (documents.CreateChild(type))
                form_.send(args);
            else
                form_.sendSimple(events::FileNewCancelled);
        }
        return;
    case commands::FileOpen: documents.ShowFileOpenDialog(); return;
    case commands::FileClose:
        // A window whose type cannot close is passed over without a message.
        if (BaseChildPtr child = form_.activeChild(); child && child->DocType() && child->DocType()->CanClose())
            documents.CloseChild(std::to_string(child->hWnd()), false, CloseReason::Program);
        return;
    case commands::FileSave: form_.send(args); return;
    case commands::FileSaveAs: documents.SaveActiveAs(args, false); return;
    case commands::FilePrint: PrintActiveChild(); return;
    case commands::EditCopy:
        // Reached while the view in front cannot copy (its state changed
        // since the command was last shown): say so rather than nothing.
        if (!queryStatus(events::QueryCopyStatus)) {
            // Brings the command's enabled state up to date, so that it no longer offers a copy
            // the view has just refused.
            UpdateCopyCommand();
            s.defaultPrompt().PromptInfoRes("NOTHING_TO_COPY");
            return;
        }
        // Copy itself is done by the view: the code after the switch sends the event.
        break;
    case commands::AppExit:
        if (form_.window()) form_.window()->close();
        return;
    case commands::ViewStatusBar: {
        auto& statusBar = form_.commandBars()->statusBar();
        statusBar.setVisible(!statusBar.visible());
        // ApplyCheckedMenu expects the state before the click and sets the opposite: a checked
        // control passes 1 and ends unchecked.
        ApplyCheckedMenu(args, control.checked() ? 1 : 0);
        return;
    }
    case commands::Help: ShowHelp(); return;
    case commands::HelpOnView: ShowHelpOnView(); return;
    case commands::About: showAbout(); return;
    case commands::CloseAll: documents.CloseAllChildren(); return;
    case commands::SaveAll: documents.SaveAllChildren(); return;
    case commands::ConvertToLogisticRegression:
    case commands::ConvertToClassification: documents.SaveActiveAs(args, true); return;
    case commands::LogisticRegressionHelp:
        showHelpPage(s.locations().ResourcePath() + s.settingOr("App.Help.LogisticRegression", {}));
        return;
    default: break;
    }
    // Commands without a case of their own arrive here. If the id is not a recent file, the event
    // takes the control's caption as its name and is sent for others to handle. Toggles and groups
    // are updated in both cases, after the event.
    if (!documents.OpenRecentFile(id, &control)) {
        args->EventName(control.caption().toStdString());
        form_.send(args);
    }
    ApplyCheckedMenu(args, control.checked() ? 1 : 0);
}

void CommandRouter::showAbout()
{
    const std::string about = Services::instance().settingOr("App.About", {});
    if (about.empty()) return;
    try {
        const qlm::ObjectPtr object = qlm::createObject(about);
        // A class with a Show of its own shows itself, owned by the main window.
        if (auto setter = qlm::query<IBaseSetter>(object); setter && setter->Exists("Show", CallKind::Method)) {
            setter->GetValue("Show", CallKind::Method,
                             qlm::Variant(qlm::VariantArray{qlm::Variant(1), qlm::Variant(form_.shared_from_this())}));
            return;
        }
        if (QWidget* box = widgetOf(object)) {
            // The Qt::Dialog flag keeps the box a window of its own; with a parent alone it would
            // be drawn inside the main window.
            box->setParent(form_.window(), Qt::Dialog);
            if (auto* dialog = qobject_cast<QDialog*>(box))
                dialog->exec();
            else
                box->show();
        }
    } catch (...) {
    }
}

void CommandRouter::MainBar_InitCommandsPopup(CommandBars::CommandBar& popup)
{
    // Runs before the popup is shown, so its entries appear with current states.
    RefreshMenuStates();
    if (popup.id() == commands::RecentFilesPopup) form_.documents().FillRecentFilesMenu(popup);
}

// The query counts as answered only if a receiver has put the kind's own name into RetType.
// Without an answer the result is false, so Print and Copy are off when no view responds.
bool CommandRouter::queryStatus(const EventKind& kind)
{
    auto query = form_.createArgs(kind);
    form_.send(query);
    return query->RetType() == kind.name && answerTrue(query);
}

void CommandRouter::UpdatePrintCommand()
{
    SetControlProperty(commands::FilePrint, 2, queryStatus(events::QueryPrintStatus));
    auto caption = form_.createArgs(events::QueryPrintCaption);
    form_.send(caption);
    // A view may supply its own caption for Print; if none answers, the standard text is put back,
    // so a caption from an earlier view does not remain.
    const std::string text = caption->RetType() == events::QueryPrintCaption.name
                                 ? caption->RetValue().toText()
                                 : Services::instance().resourceText("FILE_MENU_PRINT");
    SetControlProperty(commands::FilePrint, 0, text);
}

void CommandRouter::UpdateCopyCommand()
{
    SetControlProperty(commands::EditCopy, 2, queryStatus(events::QueryCopyStatus));
}

// Handles two sorts of command: a toggle is flipped and stored for the user, a group member is
// selected in its group. Returns true if either applied. Previous state 1 gives unchecked and a
// stored "0"; a value that is not a number counts as unchecked before.
bool CommandRouter::ApplyCheckedMenu(const std::shared_ptr<IEventArgs>& args, const qlm::Variant& previousState)
{
    const std::int32_t id = args->EventId();
    if (std::find(checkedMenus_.begin(), checkedMenus_.end(), id) != checkedMenus_.end()) {
        if (CommandBars::Control* control = findControl(id)) {
            bool wasChecked = false;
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
    // The loop does not stop at the first match, so a command listed in several groups is selected
    // in each.
    for (const auto& group : menuGroups_)
        if (group->Contains(id)) {
            group->SelectMenu(id);
            inGroup = true;
        }
    return inGroup;
}

void CommandRouter::ShowHelp()
{
    auto& s = Services::instance();
    // The help file is looked for only once per router. If it is not set or not there, helpFile_
    // stays empty and each call uses the App.Help.ShellPath page, so a file added later is not
    // noticed.
    if (!helpChecked_) {
        helpChecked_ = true;
        const std::string file = s.locations().ResourcePath() + s.settingOr("App.HelpFile", {});
        if (!s.settingOr("App.HelpFile", {}).empty() && s.files().FileExists(file)) helpFile_ = file;
    }
    std::string page = helpFile_;
    if (page.empty()) page = s.locations().ResourcePath() + s.settingOr("App.Help.ShellPath", {});
    showHelpPage(page);
}

void CommandRouter::ShowHelpOnView()
{
    // The page of the view in front: the one the keyboard focus is in when
    // that is inside the active document or another window (a dialog),
    // else the view the active document shows, so that F1 after a click on
    // the navigator's node opens that view's page; a pane (the navigator)
    // names its own page when no document shows a view; else the contents.
    QWidget* focus = QApplication::focusWidget();
    BaseChildPtr child = form_.activeChild();
    QWidget* document = child ? child->widget() : nullptr;
    // True when the focus is in the main window but outside the document, as in the navigator. A
    // dialog is its own window(), so focus in a dialog does not count as a pane and its topic
    // comes first.
    const bool inPane = focus && focus->window() == form_.window() && !(document && document->isAncestorOf(focus));
    QString topic = focus && !inPane ? help::helpTopicOf(focus) : QString();
    if (topic.isEmpty() && document) topic = shownTopicIn(document);
    if (topic.isEmpty()) topic = help::helpTopicOf(focus);
    const QUrl page = help::topicUrl(Services::instance().locations().ResourcePath(), topic);
    if (page.isEmpty()) {
        ShowHelp();
        return;
    }
    help::showHelpWindow(form_.window(), page, QString::fromStdString(Services::instance().applicationTitle));
}

// Takes the first visible descendant that has a topic. isVisible() is also false for a widget
// whose parent is hidden, so views inside a hidden page are passed over. If none matches, the
// window's own topic is used.
QString CommandRouter::shownTopicIn(QWidget* window)
{
    // The document window hosts its views one above the other: the one shown names the page.
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->isVisible() && !w->property(help::kTopicProperty).toString().isEmpty())
            return w->property(help::kTopicProperty).toString();
    return help::helpTopicOf(window);
}

void CommandRouter::showHelpPage(const std::string& page)
{
    auto& s = Services::instance();
    // A missing page opens nothing and gives no message.
    if (!s.files().FileExists(page)) return;
    help::showHelpWindow(form_.window(), QUrl::fromLocalFile(QString::fromStdString(page)),
                         QString::fromStdString(s.applicationTitle));
}

void CommandRouter::PrintActiveChild()
{
    // A view that cannot print is told before the print dialog opens: a
    // dialog that accepts and then prints nothing would read as printed.
    if (!queryStatus(events::QueryPrintStatus)) {
        UpdatePrintCommand();
        Services::instance().defaultPrompt().PromptInfoRes("NOTHING_TO_PRINT");
        return;
    }
    QPrinter printer;
    if (!Services::instance().dialogsOrDefault().Print(form_.window(), printer)) return;
    // The count is read before it is reset to 1 below. Otherwise the printer would repeat each
    // pass itself: 3 copies sent as 3 events would come out as 9.
    const int copies = std::max(1, printer.copyCount());
    // The chosen printer (orientation included) goes to the document
    // control; the system's own printer settings are left alone.
    printer.setCopyCount(1);
    // A PDF file is written whole by one document: its copies are pages of
    // that one file, in one event.
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
    // For 3 copies, a printer gets three events whose reference says 1, and a PDF file gets one
    // event whose reference says 3.
    auto ref = std::make_shared<PrinterRef>(printer, toFile ? copies : 1);
    for (int i = 0; i < (toFile ? 1 : copies); ++i) {
        // Each copy needs fresh arguments, because BaseChild::Handle drops an event with the same
        // index as the last one.
        auto args = form_.createArgs(events::PrintActiveChild);
        args->Ext(ref);
        form_.send(args);
    }
}

void CommandRouter::RefreshMenuStates()
{
    auto& s = Services::instance();
    // Without a state manager, Print and Copy are not refreshed either.
    if (!s.stateManager) return;
    // The order goes from general to specific, so that a later state can override an earlier one:
    // first the default, then the state for an open document, then those the view reports.
    s.stateManager->ApplyState("Default");
    if (BaseChildPtr child = form_.activeChild()) {
        if (form_.documents().Documents().ContainsHandle(child->hWnd())) s.stateManager->ApplyState("FileOpen");
        try {
            // Raises 91 when the child hosts no control; the catch then leaves the states applied
            // so far and goes on to Print and Copy.
            const auto states = child->CurrentStates();
            for (const auto& entry : *states) s.stateManager->ApplyState(entry.value.toText());
        } catch (const qlm::Error&) {
        }
    }
    // Print and Copy follow the view in front, whatever the states above said.
    UpdatePrintCommand();
    // Together with the print update this sends three query events on every refresh, so receivers
    // should answer them quickly and without side effects.
    UpdateCopyCommand();
}

}  // namespace Shell
