/*
 * Builds and runs the main window: an MDI area with command bars and docking panes around it, and
 * one list of child windows that the methods share. Load fills the frame from the configuration in
 * a fixed order; Unload stores layout and placement before it disposes of children and panes. In
 * between, Handle turns hub events into calls on the document manager, the command router and the
 * locks, while a timer keeps the titles current. Two separate lock counters, lockedDepth_ and
 * uiLocks_, decide when commands come back on.
 */
#include "MainForm.h"

#include "ActionProcessor.h"
#include "CommandRouter.h"
#include "DocumentManager.h"
#include "Hub.h"
#include "Logger.h"
#include "Prompts.h"
#include "Services.h"

#include "qlm/Component.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QScreen>
#include <QSettings>
#include <QTimer>

namespace Shell {

using namespace CoreInterfaces;

namespace {
constexpr const char* kSource = "MainForm";
constexpr std::int32_t kCommonDialogCancel = 32755;

// The run panel's Stop: it stays on its menu while a run holds the window.
constexpr std::int32_t kStopCommand = 1076;
}  // namespace

MainForm::MainForm()
{
    // The window comes first because the MDI area, both managers and the timer are built on it.
    // Area and timer are its Qt children, so it deletes them.
    window_ = new MainWindow(*this);
    handle_ = windowHandle(window_.data());
    auto* area = new QMdiArea(window_);
    area->setObjectName(QStringLiteral("MDIClient"));
    window_->setCentralWidget(area);
    bars_ = std::make_unique<CommandBars::CommandBarsManager>(*window_);
    panes_ = std::make_unique<CommandBars::DockingPaneManager>(*window_);
    commands_ = std::make_unique<CommandRouter>(*this);
    documents_ = std::make_unique<DocumentManager>(*this);
    // Naming window_ as the context ends this connection together with the window, so the lambda
    // cannot run after the window is gone.
    QObject::connect(area, &QMdiArea::subWindowActivated, window_, [this](QMdiSubWindow* sub) {
        for (const auto& child : childForms_)
            if (child->window() == sub) {
                // An exception must not escape from a slot into Qt's event handling, so an error
                // from activated() is logged here.
                try {
                    child->activated();
                } catch (const qlm::Error& error) {
                    Logger::Log("BaseChild::Activate", error.description());
                }
            }
        RefreshTitles();
    });
    // A run changes in its panels without telling the frame: the titles
    // look at the runs a few times a second.
    auto* titles = new QTimer(window_);
    titles->setInterval(250);
    QObject::connect(titles, &QTimer::timeout, window_, [this] { RefreshTitles(); });
    titles->start();
}

MainForm::~MainForm()
{
    // The managers were built on *window_, so they are released before it is deleted. The child
    // list is emptied while documents_ still exists, because a closing child reports to it through
    // childWindowClosed.
    childForms_.clear();
    paneList_.clear();
    documents_.reset();
    commands_.reset();
    panes_.reset();
    bars_.reset();
    if (window_) {
        window_->detach();
        delete window_.data();
    }
}

QWidget* MainForm::widget() const { return window_.data(); }

QMdiArea* MainForm::mdiArea() const { return window_ ? qobject_cast<QMdiArea*>(window_->centralWidget()) : nullptr; }

BaseChildPtr MainForm::activeChild() const
{
    QMdiArea* area = mdiArea();
    if (!area) return nullptr;
    // currentSubWindow still answers while the application is in the background, where
    // activeSubWindow gives null.
    QMdiSubWindow* current = area->currentSubWindow();
    // Without the second test, a child that has no window would match when there is no current
    // one.
    for (const auto& child : childForms_)
        if (child->window() == current && current) return child;
    return nullptr;
}

void MainForm::activateChild(const BaseChildPtr& child)
{
    if (QMdiArea* area = mdiArea(); area && child && child->window()) area->setActiveSubWindow(child->window());
}

BaseChildPtr MainForm::FindChildByHandle(std::int32_t hWnd) const
{
    for (const auto& child : childForms_)
        if (child->hWnd() == hWnd) return child;
    return nullptr;
}

BaseChildPtr MainForm::FindChildByCaption(const std::string& caption) const
{
    for (const auto& child : childForms_)
        if (child->Caption() == caption) return child;
    return nullptr;
}

void MainForm::addChildWindow(BaseChild& child)
{
    // shared_from_this requires the child to be held by a shared_ptr already, so this cannot be
    // called from its constructor. A child that is listed already is left as it is.
    auto self = child.shared_from_this();
    for (const auto& known : childForms_)
        if (known == self) return;
    // The child is listed before its tab is made, because the tab handler in LoadWorkspaceTabs
    // looks it up here by handle.
    childForms_.push_back(self);
    if (QMdiArea* area = mdiArea()) {
        if (child.window()->mdiArea() != area) area->addSubWindow(child.window());
        if (auto* workspace = bars_->tabWorkspace()) {
            if (!workspace->findByHandle(child.hWnd())) workspace->addWindow(child.window(), child.hWnd());
        }
    }
}

void MainForm::childWindowClosed(BaseChild& child)
{
    const BaseChild* gone = &child;
    std::erase_if(childForms_, [gone](const BaseChildPtr& known) { return known.get() == gone; });
    // The destructor releases documents_, and a child that closes after that has nothing to report
    // to.
    if (documents_) documents_->windowClosed(child);
}

void MainForm::Busy(bool RHS)
{
    // Calls nest, and a surplus Busy(false) stops at zero; a negative count would swallow the next
    // Busy(true).
    if (RHS)
        ++busy_;
    else if (busy_ > 0)
        --busy_;
}

std::shared_ptr<IEventArgs> MainForm::createArgs(std::int32_t id, const std::string& name, const std::string& valueType,
                                                 const std::optional<qlm::Variant>& value)
{
    // The form's own hub goes before the shared one. With neither this raises, since the caller
    // needs the args, whereas send() quietly does nothing.
    auto hub = hub_ ? hub_ : Services::instance().hub;
    if (!hub) qlm::raise(91, kSource, "Object variable not set: no hub");
    return hub->CreateArgs(id, name, valueType, value);
}

void MainForm::send(const std::shared_ptr<IEventArgs>& args)
{
    auto hub = hub_ ? hub_ : Services::instance().hub;
    if (hub) hub->SendEvent(shared_from_this(), args);
}

bool MainForm::connected() const { return hub_ || Services::instance().hub; }

std::string answerText(const std::shared_ptr<IEventArgs>& args)
{
    // An answer that cannot be read as text counts as empty.
    try {
        return args->RetValue().toText();
    } catch (const qlm::Error&) {
        return {};
    }
}

bool answerTrue(const std::shared_ptr<IEventArgs>& args)
{
    // An answer that cannot be read as true or false counts as false.
    try {
        return args->RetValue().toBool();
    } catch (const qlm::Error&) {
        return false;
    }
}

// ---- hub events --------------------------------------------------------

void MainForm::Handle(const qlm::ObjectPtr& sender, const std::shared_ptr<IEventArgs>& args)
{
    // Events the form sent itself are ignored. The cast picks the qlm::Object base, so that the
    // address can be compared with the sender's.
    if (sender.get() == static_cast<qlm::Object*>(this) || !args) return;
    Hourglass busyCursor;
    // The hub numbers each sending anew, so the same number again means the same event arriving
    // twice. It is stored before the work starts, so a repeat that arrives during the work is
    // dropped too.
    if (args->Index() == lastIndex_) return;
    lastIndex_ = args->Index();
    auto& s = Services::instance();
    try {
        switch (args->EventId()) {
        case events::NewChildWindow.id: documents_->NewChildWindow(args, sender); break;
        case events::Prompt.id: {
            // The prompt's style travels as number text in ValueType and the answer goes back as
            // text in RetType, so an answer of 6 becomes "6".
            const std::int32_t style = qlm::Variant(args->ValueType()).toInt32();
            const std::int32_t answer = s.defaultPrompt().PromptShow(args->value().toText(), style);
            args->RetType(std::to_string(answer));
            break;
        }
        case events::StatusText.id:
            commands_->SetStatusText(args);
            args->Handled(true);
            break;
        case events::ProcessAction.id:
            if (ActionProcessor::RunContext(args->value().toText(), *this)) args->Handled(true);
            break;
        // Handled is not set for the two lock events, so the hub goes on to the older subscribers.
        case events::Unlock.id: EnableUserInterface(1); break;
        case events::LockAll.id: EnableUserInterface(0); break;
        case events::RequestOpenPath.id:
            documents_->openPath(args->value().toText(), OpenOrigin::Request);
            args->Handled(true);
            break;
        case events::RequestOpenDialog.id: documents_->ShowFileOpenDialog(); break;
        case events::RequestNew.id:
            // The value is a menu id; an id that no type carries does nothing.
            if (auto type = documents_->Types().GetByMenuNewId(args->value().toInt32())) documents_->CreateChild(type);
            break;
        case events::ChangeFocus.id: changeFocus(args); break;
        // Ids without a case of their own are tried as checked-menu commands, and the router's
        // result decides whether the delivery stops here.
        default: args->Handled(commands_->ApplyCheckedMenu(args, args->value())); break;
        }
    } catch (const qlm::Error& error) {
        // A dialog ended with Cancel arrives as this error and is a normal outcome. Other errors
        // travel on through the hub to the sender of the event.
        if (error.number() == kCommonDialogCancel) return;
        throw;
    }
}

void MainForm::changeFocus(const std::shared_ptr<IEventArgs>& args)
{
    // The kind is read in any letter case. One that is neither CAPTION nor HWND finds nothing and
    // ends without an error.
    const QString kind = QString::fromStdString(args->ValueType()).toUpper();
    BaseChildPtr found;
    if (kind == QLatin1String("CAPTION"))
        found = FindChildByCaption(args->value().toText());
    else if (kind == QLatin1String("HWND"))
        found = FindChildByHandle(args->value().toInt32());
    if (!found) {
        // A window that is there but no child window (this one, the splash,
        // a dialog) is refused; a name that is nobody's answers nothing.
        bool other = false;
        if (kind == QLatin1String("HWND")) {
            other = args->value().toInt32() == hWnd();
        } else if (kind == QLatin1String("CAPTION")) {
            const QString caption = QString::fromStdString(args->value().toText());
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && top->windowTitle() == caption) other = true;
            if (window_ && window_->windowTitle() == caption) other = true;
        }
        if (other) qlm::raise(qlm::errc::TypeMismatch, kSource, "Type mismatch: the window is not a child window");
        return;
    }
    activateChild(found);
    // Set only when a child was found, so that other sinks can still answer a request this form
    // could not meet.
    args->Handled(true);
}

void MainForm::StateChanged(std::int32_t pItemId, std::int32_t pPreviousState, std::int32_t pNewState)
{
    if (pPreviousState == pNewState) return;
    commands_->SetMenuState(pItemId, pNewState);
}

// ---- load and unload -----------------------------------------------------

void MainForm::Load()
{
    Hourglass busyCursor;
    try {
        // The docking panes attach to the bars and look for a View command in them, so the bars
        // must be loaded before the panes.
        LoadCommandBars();
        commands_->LoadCheckedMenus();
        commands_->LoadMenuGroups();
        commands_->LoadStatusBar();
        LoadDockingPanes();
        // The minimum is set before the placement is restored, so Qt holds a smaller stored size
        // to it.
        ApplyMinimumSize();
        if (!LoadPlacement()) {
            // First start: maximised (the whole work area, also where no
            // window manager maximises it).
            if (QScreen* screen = window_->screen()) window_->setGeometry(screen->availableGeometry());
            window_->setWindowState(Qt::WindowMaximized);
        }
        documents_->LoadDocumentTypes();
        ActionProcessor::RunContext("OnApplicationLoad", *this);
    } catch (const qlm::Error& error) {
        // An error skips the remaining steps, but it is only logged and the form still counts as
        // loaded.
        Logger::Log("MDIForm_Load", error.description());
    } catch (const std::exception& error) {
        Logger::Log("MDIForm_Load", error.what());
    }
    loaded_ = true;
}

bool MainForm::queryUnload()
{
    // The documents are asked first: a "save changes?" answered with Cancel
    // keeps every window, the start page too, as it was.
    const auto closable = [](const BaseChildPtr& child) { return child->DocType() && child->DocType()->CanClose(); };
    // The first pass asks the children whose type can be closed, the second the rest, including
    // those without a type. A refusal in the first pass returns before any of the second group is
    // asked.
    for (bool documents : {true, false})
        for (const auto& child : ChildForms())
            if (closable(child) == documents && child->loaded() && !child->closeFor(CloseReason::MainWindow))
                return false;
    return true;
}

// Sends a close request to the first loaded child that is locked and drops its answer; further
// locked children are not asked.
void MainForm::tellBusyChild()
{
    for (const auto& child : ChildForms())
        if (child->loaded() && child->Locked()) {
            (void)child->closeFor(CloseReason::MainWindow);
            return;
        }
}

void MainForm::Unload()
{
    if (unloaded_) return;
    // Set before the work, so a second call made while children are closing returns at once, and
    // RefreshTitles stops touching the window.
    unloaded_ = true;
    try {
        // The layouts are stored while the panes are still whole; their forms are closed further
        // down.
        setUserSetting(QStringLiteral("Controls.State"), QStringLiteral("MainBar"), bars_->saveLayout());
        setUserSetting(QStringLiteral("Controls.State"), QStringLiteral("DockingPaneManager"), panes_->saveLayout());
    } catch (const std::exception& error) {
        Logger::Log("MDIForm_Unload", error.what());
    }
    // The placement and the windows are independent: a property that cannot
    // be read or stored never keeps the windows from being disposed.
    try {
        SavePlacement();
    } catch (const std::exception& error) {
        Logger::Log("MDIForm_Unload", error.what());
    }
    for (const auto& child : ChildForms()) {
        // One try for each child, so that a failing one does not keep the rest from being closed.
        try {
            InterfaceHelpers::DisposeObject(child);
            // If disposing did not unload the child already, its lock and lock count are cleared
            // before it is told to close.
            if (child->loaded()) {
                child->Locked(false);
                child->lockCount_ = 0;
                child->closeFor(CloseReason::Program);
            }
        } catch (const std::exception& error) {
            Logger::Log("MDIForm_Unload", error.what());
        }
    }
    for (auto& pane : paneList_) {
        try {
            InterfaceHelpers::DisposeObject(pane.form);
            if (QWidget* form = widgetOf(pane.form)) form->close();
        } catch (const std::exception& error) {
            Logger::Log("MDIForm_Unload", error.what());
        }
    }
    childForms_.clear();
    hub_.reset();
    commands_->clear();
    // The log is closed last because the steps above still write to it.
    Logger::CloseLog();
}

// ---- building the frame ------------------------------------------------------

void MainForm::LoadCommandBars()
{
    auto& s = Services::instance();
    bars_->setApplication(QCoreApplication::instance());
    bars_->loadDesignerBars(s.locations().ResourcePath() + s.setting("MainBar.LoadDesignerBars"));
    bars_->setVisualTheme(wholeNumber(s.setting("MainBar.DefaultVisualTheme")));
    // "NULL" stands for no stored layout; the designer bars then stay as they were loaded.
    const QString layout = userSetting(QStringLiteral("Controls.State"), QStringLiteral("MainBar"), QStringLiteral("NULL"));
    if (layout != QLatin1String("NULL")) bars_->restoreLayout(layout);
    CommandBars::CommandBar* menuBar = commands_->activeMenuBar();
    // Bars and controls count from 1. The first menu entry must open a popup, because the recent
    // files and Exit go into it.
    if (!menuBar || menuBar->controls().count() < 1 || !menuBar->controls().item(1).commandBar())
        qlm::raise(qlm::errc::TypeMismatch, "MainForm", "Type mismatch: the menu bar's first entry is no popup");
    CommandBars::CommandBar& file = *menuBar->controls().item(1).commandBar();
    documents_->LoadRecentFiles(file);
    // Exit is added once LoadRecentFiles has worked on the same popup, and it starts a group of
    // its own.
    auto& exitEntry = file.controls().add(CommandBars::ControlType::Button, commands::AppExit,
                                          QString::fromStdString(s.resourceText("EXIT")));
    exitEntry.setBeginGroup(true);
    exitEntry.action()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    LoadWorkspaceTabs();
    // HIDE, in any letter case, adds three flags and keeps those already set; other values leave
    // the bar as it is.
    if (QString::fromStdString(s.setting("MainBar.MDIControlBox")).toUpper() == QLatin1String("HIDE"))
        bars_->item(1).setFlags(bars_->item(1).flags() | CommandBars::BarFlagHideClose |
                                CommandBars::BarFlagHideMaximizeBox | CommandBars::BarFlagHideMinimizeBox);
    // FALSE clears the gripper bit alone; the other style bits stay.
    if (QString::fromStdString(s.setting("MainBar.ActiveMenuBar.Dock")).toUpper() == QLatin1String("FALSE"))
        menuBar->setStyleBits(menuBar->styleBits() & ~CommandBars::BarStyleGripper);

    commands_->attach(*bars_);
}

void MainForm::LoadWorkspaceTabs()
{
    auto& s = Services::instance();
    CommandBars::TabWorkspace& workspace = bars_->showTabWorkspace();
    workspace.setDocumentMode(false);
    // The tab's handle leads back to its child, whose type says whether the tab may be closed.
    // Without a child or a type the tab keeps the setting it was made with.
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

void MainForm::LoadDockingPanes()
{
    auto& s = Services::instance();
    panes_->attachTo(*bars_);
    paneList_.clear();
    const QString layout =
        userSetting(QStringLiteral("Controls.State"), QStringLiteral("DockingPaneManager"), QStringLiteral("NULL"));
    panes_->setAnimatedDocking(true);
    // The order in the configuration matters, since a pane can name as its neighbour only one that
    // was made before it.
    auto entries = s.configuration->GetSection("//configuration/MainForm/DockingPaneManager/Panes/Pane");
    for (const auto& entry : *entries) {
        auto settings = entry.value.as<qlm::KeyedCollection>();
        // An entry that is no collection is passed over and takes no number in the neighbour
        // count.
        if (!settings) continue;
        CommandBars::Pane* neighbour = nullptr;
        // 0 means no neighbour; other numbers count from 1 in paneList_. With one pane listed so
        // far, 1 picks paneList_[0] and 2 raises.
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
        // shared_from_this makes Load depend on the form being held by a shared_ptr, which is not
        // yet so in the constructor.
        item.form = InterfaceHelpers::CreateForm(item.typeName, item.loaderClass, shared_from_this(), false);
        QWidget* form = widgetOf(item.form);
        if (!form) qlm::raise(qlm::errc::CannotCreateObject, "MainForm", "ActiveX component can't create object: " + item.loaderClass);
        pane.setHandle(windowHandle(form), form);
        PipelineModule::Setup(item.form);
        // Listed at the very end, so a pane whose form could not be created never serves as a
        // neighbour or gets a toggle.
        paneList_.push_back(std::move(item));
    }
    // The stored layout is put back only now, when the panes it arranges exist.
    if (layout != QLatin1String("NULL")) panes_->restoreLayout(layout);
    panes_->setVisualTheme(wholeNumber(s.setting("DockingPaneManager.DefaultVisualTheme")));
    addPaneToggles();
}

void MainForm::addPaneToggles()
{
    // Each pane has its toggle in the View menu (the popup that holds the
    // status-bar command), so that a pane the user closed can come back.
    CommandBars::Control* statusBarEntry = commands_->findControl(commands::ViewStatusBar);
    // The popup is reached through the status-bar command; when that command is not found, no
    // toggles are added.
    QWidget* view = statusBarEntry ? statusBarEntry->parent().widget() : nullptr;
    if (!view || paneList_.empty()) return;
    auto* separator = new QAction(view);
    separator->setSeparator(true);
    view->addAction(separator);
    for (const BasePane& item : paneList_)
        if (QAction* toggle = item.pane->toggleAction()) view->addAction(toggle);
}

// ---- the locks -------------------------------------------------------------------------

void MainForm::Locked(bool RHS)
{
    // Locks nest: two locks need two unlocks, and a surplus unlock stays at zero.
    if (RHS)
        ++lockedDepth_;
    else if (lockedDepth_ > 0)
        --lockedDepth_;
    const bool locked = lockedDepth_ > 0;
    if (bars_)
        for (int i = 1; i <= bars_->count(); ++i) {
            auto& controls = bars_->item(i).controls();
            for (int k = 1; k <= controls.count(); ++k) controls.item(k).setEnabled(!locked);
        }
    for (const auto& child : ChildForms()) child->Locked(locked);
    auto& s = Services::instance();
    // createArgs raises when there is no hub, so the hub is tested first.
    if (s.hub) send(createArgs(events::LockStatusChanged, "Boolean", qlm::Variant(locked)));
    // An unlock has just switched on the controls of all bars, so the router must switch off again
    // those that belong off. While EnableUserInterface still holds a lock, this is left to its
    // last unlock.
    if (!locked && uiLocks_ == 0) commands_->RefreshMenuStates();
}

// Mode 0 locks and mode 1 unlocks, counted in uiLocks_. Lock, lock, unlock, unlock gives 1, 2, 1,
// 0, and only the first and the last of these calls get past the two returns below.
void MainForm::EnableUserInterface(int mode)
{
    if (mode == 0)
        ++uiLocks_;
    else if (uiLocks_ > 0)
        --uiLocks_;
    // Overlapping operations: only the last Unlock opens the window again.
    if (mode == 1 && uiLocks_ > 0) return;
    // A second lock must not reach the code that fills lockedEntries_. It would note entries as
    // off that the first lock had switched off, and the unlock would then leave them off.
    if (mode == 0 && uiLocks_ > 1) return;
    const bool enable = mode == 1;
    // The menu that holds Stop stays open while the window is locked, its
    // other commands off (and back as they were at the unlock), so that a
    // run can be stopped from it and by its key; the states say when Stop
    // itself is on.
    CommandBars::Control* stop = commands_->findControl(kStopCommand);
    // The popup's owner is the menu entry that opens it. The loop over the menu bar compares
    // against it to leave that entry on.
    CommandBars::Control* stopMenu = stop ? stop->parent().owner() : nullptr;
    if (enable) {
        // The noted states are put back before RefreshMenuStates runs, and emptying the list makes
        // heldOffByLock let state changes through again.
        for (auto& [control, wasEnabled] : lockedEntries_) control->setEnabled(wasEnabled);
        lockedEntries_.clear();
    } else if (stopMenu) {
        auto& entries = stop->parent().controls();
        for (int i = 1; i <= entries.count(); ++i)
            if (CommandBars::Control& entry = entries.item(i); &entry != stop) {
                // The state is noted before the entry is switched off, so an entry that was off
                // already is off again after the unlock.
                lockedEntries_.emplace_back(&entry, entry.enabled());
                entry.setEnabled(false);
            }
    }
    if (CommandBars::CommandBar* bar = commands_->activeMenuBar()) {
        auto& controls = bar->controls();
        for (int i = 1; i <= controls.count(); ++i)
            if (&controls.item(i) != stopMenu) commands_->SetMenuState(controls.item(i).id(), enable ? 1 : 0);
    }
    if (!enable) {
        // The second bar is switched off control by control. The unlock does not simply switch it
        // on but leaves its states to RefreshMenuStates.
        if (bars_ && bars_->count() >= 2) {
            auto& controls = bars_->item(2).controls();
            for (int i = 1; i <= controls.count(); ++i) commands_->SetMenuState(controls.item(i).id(), 0);
        }
    } else {
        commands_->RefreshMenuStates();
    }
    // Tabs other than the selected one are disabled during the lock, so the user cannot change
    // windows by clicking a tab.
    if (auto* workspace = bars_ ? bars_->tabWorkspace() : nullptr)
        for (int i = 1; i <= workspace->count(); ++i)
            if (!workspace->item(i).selected()) workspace->item(i).setEnabled(enable);
}

// Catches a state change for an entry the lock holds off: the new state is kept for the unlock,
// and true tells the caller that it was taken. An entry noted as on and set to off meanwhile
// therefore comes back off.
bool MainForm::heldOffByLock(CommandBars::Control& control, bool enabled)
{
    for (auto& [entry, wasEnabled] : lockedEntries_)
        if (entry == &control) {
            wasEnabled = enabled;
            return true;
        }
    return false;
}

// ---- titles ------------------------------------------------------------------------------

void MainForm::Caption(const std::string& caption)
{
    // Only the plain caption is kept; RefreshTitles puts the document's name before it.
    caption_ = QString::fromStdString(caption);
    RefreshTitles();
}

void MainForm::RefreshTitles()
{
    if (!window_ || unloaded_) return;
    // A child whose data source does not offer IDocumentPersist, or raises when asked, counts as
    // unchanged, so it cannot stop the titles of the others.
    const auto changed = [](const BaseChildPtr& child) {
        try {
            if (auto persist = qlm::query<IDocumentPersist>(child->DataSource())) return persist->Changed();
        } catch (const qlm::Error&) {
        }
        return false;
    };
    auto* tabs = bars_ ? bars_->tabWorkspace() : nullptr;
    const BaseChildPtr front = activeChild();
    QString title = caption_;
    for (const auto& child : childForms_) {
        // Children without a document record are left out; when one of them is in front, the
        // window shows the plain caption.
        if (!child->loaded() || !documents_->Documents().ContainsHandle(child->hWnd())) continue;
        const bool unsaved = changed(child);
        if (tabs)
            if (CommandBars::Tab* tab = tabs->findByHandle(child->hWnd())) tab->setModified(unsaved);
        if (child == front) {
            // "Kepler* - Quillmar": the run in front, marked while it has unsaved changes.
            title = QString::fromStdString(child->Caption()) + (unsaved ? QStringLiteral("*") : QString()) +
                    QStringLiteral(" - ") + caption_;
        }
    }
    // Set only on a difference, because the timer calls this four times a second.
    if (window_->windowTitle() != title) window_->setWindowTitle(title);
}

// ---- placement -------------------------------------------------------------

namespace {
// LoadPlacement and SavePlacement share this name; with different sections a stored placement
// would not be found again.
const char* const kPlacementSection = "MainForm.Properties";
}

// Answers whether anything was stored, not whether it could be applied. On false, Load maximises
// the window instead.
bool MainForm::LoadPlacement()
{
    QSettings probe(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quillmar"),
                    QString::fromStdString(Services::instance().applicationTitle));
    probe.beginGroup(QLatin1String(kPlacementSection));
    const QStringList keys = probe.childKeys();
    bool any = false;
    for (const QString& key : keys) {
        any = true;
        try {
            SetValue(key.toStdString(), probe.value(key).toString().toStdString(), CallKind::PropertyLet);
        } catch (...) {
        }
    }
    return any;
}

void MainForm::SavePlacement()
{
    auto& s = Services::instance();
    if (!s.configuration) return;
    // The configuration says which properties are stored: an entry's value is a name for GetValue,
    // such as "Top".
    auto properties = std::dynamic_pointer_cast<qlm::KeyedCollection>(
        s.configuration->GetConfig("//configuration/MainForm/Settings/add", 0));
    if (!properties) return;
    for (const auto& entry : *properties) {
        const std::string name = entry.value.toText();
        // A name that GetValue does not know raises 438; it is logged and the next property is
        // still stored.
        try {
            setUserSetting(QLatin1String(kPlacementSection), QString::fromStdString(name),
                           QString::fromStdString(GetValue(name, CallKind::PropertyGet).toText()));
        } catch (const qlm::Error& error) {
            Logger::Log("MDIForm_Unload", "Placement property " + name + ": " + error.description());
        }
    }
}

void MainForm::SetValue(const std::string& key, const qlm::Variant& value, std::int32_t CallType, const qlm::Variant&)
{
    if (CallType == 0 || !window_) return;
    Hourglass busyCursor;
    try {
        const QString name = QString::fromStdString(key);
        // The change starts from the present frame and alters one value. For a window 600 high at
        // top 100, setting Top to 40 moves it up and keeps the height at 600.
        QRect frame = window_->geometry();
        if (name.compare(QLatin1String("Top"), Qt::CaseInsensitive) == 0)
            frame.moveTop(value.toInt32());
        else if (name.compare(QLatin1String("Left"), Qt::CaseInsensitive) == 0)
            frame.moveLeft(value.toInt32());
        else if (name.compare(QLatin1String("Height"), Qt::CaseInsensitive) == 0)
            frame.setHeight(value.toInt32());
        else if (name.compare(QLatin1String("Width"), Qt::CaseInsensitive) == 0)
            frame.setWidth(value.toInt32());
        else if (name.compare(QLatin1String("WindowState"), Qt::CaseInsensitive) == 0) {
            // 2 is maximised, 1 minimised, and other numbers mean normal. The return skips
            // setGeometry, which only the four frame values need.
            const int state = value.toInt32();
            window_->setWindowState(state == 2 ? Qt::WindowMaximized
                                               : state == 1 ? Qt::WindowMinimized : Qt::WindowNoState);
            return;
        } else if (name.compare(QLatin1String("Caption"), Qt::CaseInsensitive) == 0) {
            Caption(value.toText());
            return;
        } else if (name.compare(QLatin1String("Locked"), Qt::CaseInsensitive) == 0) {
            Locked(value.toBool());
            return;
        } else {
            return;
        }
        // A value that does not convert never gets here: it lands in the catch and the window
        // keeps its frame.
        window_->setGeometry(frame);
    } catch (...) {
    }
}

void MainForm::ApplyMinimumSize()
{
    // The configured minimum (the smallest window the views lay out whole
    // in) holds while the window is used, not only when it is stored; on a
    // screen smaller than that, the screen is the limit.
    const auto setting = [](const char* key) {
        // A setting that is absent, unreadable or negative gives 0, which sets no minimum in that
        // direction.
        try {
            const std::string text = Services::instance().settingOr(key, {});
            return text.empty() ? 0 : std::max(0, wholeNumber(text));
        } catch (...) {
            return 0;
        }
    };
    QSize smallest(setting("MainForm.MinWith"), setting("MainForm.MinHeight"));
    // Width and height are limited separately: 1200 by 800 on a usable area of 1024 by 900 becomes
    // 1024 by 800.
    if (QScreen* screen = window_->screen()) smallest = smallest.boundedTo(screen->availableGeometry().size());
    window_->setMinimumSize(smallest);
}

qlm::Variant MainForm::GetValue(const std::string& key, std::int32_t CallType, const qlm::Variant&)
{
    if (!window_) qlm::raise(91, kSource, "Object variable not set");
    Hourglass busyCursor;
    // Other kinds of call get an empty value instead of an error.
    if (CallType != CallKind::PropertyGet && CallType != CallKind::Method) return {};
    const QString name = QString::fromStdString(key);
    // A maximised or minimised window answers with the frame it returns to, so the screen-filling
    // size is not stored as its normal one.
    const QRect frame = window_->isMaximized() || window_->isMinimized() ? window_->normalGeometry() : window_->geometry();
    // The configured minimum replaces a smaller measured size: 500 with a minimum of 600 gives
    // 600. A setting that is not a number leaves the measured size.
    auto minimum = [](const char* setting, int value) {
        const std::string text = Services::instance().settingOr(setting, {});
        try {
            if (!text.empty()) return std::max(value, wholeNumber(text));
        } catch (...) {
        }
        return value;
    };
    // A negative position is reported as 0, so a top of -8 becomes 0.
    if (name.compare(QLatin1String("Top"), Qt::CaseInsensitive) == 0) return std::max(0, frame.top());
    if (name.compare(QLatin1String("Left"), Qt::CaseInsensitive) == 0) return std::max(0, frame.left());
    if (name.compare(QLatin1String("Height"), Qt::CaseInsensitive) == 0) return minimum("MainForm.MinHeight", frame.height());
    if (name.compare(QLatin1String("Width"), Qt::CaseInsensitive) == 0) return minimum("MainForm.MinWith", frame.width());
    // A minimised window is reported as 0, so a placement stored from it does not start minimised.
    if (name.compare(QLatin1String("WindowState"), Qt::CaseInsensitive) == 0)
        return window_->isMaximized() ? 2 : 0;
    // This is the plain caption, without the document name that the window's title may carry.
    if (name.compare(QLatin1String("Caption"), Qt::CaseInsensitive) == 0) return caption_.toStdString();
    if (name.compare(QLatin1String("hWnd"), Qt::CaseInsensitive) == 0) return hWnd();
    if (name.compare(QLatin1String("ChildForms"), Qt::CaseInsensitive) == 0) {
        // The keys are the handles as decimal text, the same form DocumentCollection files its
        // documents under.
        auto forms = std::make_shared<qlm::KeyedCollection>();
        for (const auto& child : childForms_) forms->add(qlm::Variant(child), std::to_string(child->hWnd()));
        return forms;
    }
    if (name.compare(QLatin1String("ActiveForm"), Qt::CaseInsensitive) == 0) {
        if (BaseChildPtr child = activeChild()) return qlm::Variant(child);
        return qlm::Variant();
    }
    qlm::raise(438, kSource, "Object doesn't support this property or method: " + key);
}

// Lists the names GetValue answers to, in any letter case; a property added there must be added
// here as well.
bool MainForm::Exists(const std::string& key, std::int32_t CallType)
{
    if (CallType == 0) return false;
    for (const char* name : {"Top", "Left", "Height", "Width", "WindowState", "Caption", "hWnd", "ChildForms", "ActiveForm"})
        if (QString::fromStdString(key).compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace Shell
