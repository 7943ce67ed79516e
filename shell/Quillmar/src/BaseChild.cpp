/*
 * Ties one document control to its window in the document area and to the rest of the shell. Init
 * creates the control and places it in the ChildWindow, show adds that window to the main window,
 * and hub, recent-file, state and suspend calls go on to the control if it offers the matching
 * interface. Closing starts at the window: closeEvent asks queryClose and, if allowed, calls
 * closed, which unsubscribes and releases the control. From then on loaded() is false, and
 * DataSource and the calls built on it raise 91.
 */
#include "BaseChild.h"

#include "Hub.h"
#include "Logger.h"
#include "DocumentManager.h"
#include "MainForm.h"
#include "Prompts.h"
#include "Services.h"

#include "qlm/Component.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMetaObject>

namespace Shell {

using namespace CoreInterfaces;

namespace {
constexpr const char* kSource = "BaseChild";
}

// Qt deletes the window itself after an accepted close, so BaseChild holds it through a QPointer
// and not as an owner.
ChildWindow::ChildWindow(BaseChild& owner) : owner_(&owner) { setAttribute(Qt::WA_DeleteOnClose); }

bool ChildWindow::closeFor(int reason)
{
    QPointer<ChildWindow> self(this);
    reason_ = reason;
    const bool closedNow = close();
    // An accepted close may have destroyed this window, hence the check through the QPointer.
    // After a refused one the reason returns to User, so that the next click on the close button
    // does not carry the old reason.
    if (self) reason_ = CloseReason::User;
    return closedNow;
}

void ChildWindow::closeEvent(QCloseEvent* event)
{
    const int reason = reason_;
    reason_ = CloseReason::User;
    if (owner_ && !owner_->queryClose(reason)) {
        event->ignore();
        return;
    }
    event->accept();
    // closed() may release the last reference to the owner, so the owner must not be used after
    // this call.
    if (owner_) owner_->closed();
    owner_ = nullptr;
    QMdiSubWindow::closeEvent(event);
}

BaseChild::BaseChild()
{
    window_ = new ChildWindow(*this);
    // Kept as a number so that hWnd() still answers after the window has gone.
    handle_ = windowHandle(window_.data());
}

BaseChild::~BaseChild()
{
    // Reached with a window only if it never closed. Detaching first keeps the window from calling
    // back into an object that is being destroyed.
    if (window_) {
        window_->detach();
        delete window_.data();
    }
}

std::int32_t BaseChild::hWnd() const { return handle_; }

std::string BaseChild::Caption() const { return window_ ? window_->windowTitle().toStdString() : std::string(); }

QWidget* BaseChild::widget() const { return window_.data(); }

qlm::ObjectPtr BaseChild::DataSource() const
{
    if (!control_) qlm::raise(91, kSource, "Object variable not set: the window hosts no control");
    return control_;
}

// Sets only the window's own lock. The count of LockAll events is separate: after Locked(false)
// the window still reports itself locked while that count is above zero.
void BaseChild::Locked(bool RHS)
{
    if (control_)
        if (QWidget* hosted = widgetOf(control_)) hosted->setEnabled(!RHS);
    locked_ = RHS;
}

KeyedCollectionPtr BaseChild::CurrentStates() const
{
    if (auto provider = qlm::query<IStateProvider>(DataSource()))
        if (auto states = provider->GetStatus()) return states;
    return std::make_shared<qlm::KeyedCollection>();
}

// The object must already be held by a shared_ptr, since shared_from_this is used below. A null
// pDocCreator gives a window titled with the type's name and loads nothing.
void BaseChild::Init(const DocumentTypePtr& pType, const std::shared_ptr<IDocumentCreator>& pDocCreator)
{
    type_ = pType;
    if (!type_) qlm::raise(91, kSource, "Object variable not set: no document type");
    const std::string caption = pDocCreator ? pDocCreator->Name() : type_->Name();
    window_->setWindowTitle(QString::fromStdString(caption));
    Logger::Log("BaseChild::Init", "Adding new control: " + type_->TypeName());
    control_ = qlm::createObject(type_->TypeName());
    QWidget* hosted = widgetOf(control_);
    if (hosted) {
        hosted->setObjectName(QStringLiteral("ctl1"));
        window_->setWidget(hosted);
    }
    // The event host is set before Load, so that events the control raises while loading already
    // have a way to the hub.
    if (auto source = qlm::query<IEventSource>(control_))
        source->SetEventHost(std::static_pointer_cast<IEventHost>(shared_from_this()));
    PipelineModule::Setup(control_);
    if (auto persist = qlm::query<IDocumentPersist>(control_); persist && pDocCreator) {
        Logger::Log("BaseChild::Init", "Load the object... " + pDocCreator->Path());
        (void)persist->Load(pDocCreator->Path());
    }
    if (type_->HasInitMethod()) {
        Logger::Log("BaseChild::Init", "Call a method to initialize the object");
        // The init method is called by name, through IBaseSetter if the control has it, else
        // through Qt's meta-object system, which finds only slots and invokable methods. If
        // neither works, 438 is raised.
        if (auto setter = qlm::query<IBaseSetter>(control_))
            setter->GetValue(type_->InitMethod(), CallKind::Method);
        else if (!hosted || !QMetaObject::invokeMethod(hosted, type_->InitMethod().c_str()))
            qlm::raise(438, kSource, "Object doesn't support this property or method: " + type_->InitMethod());
    }
    if (hosted) hosted->setVisible(true);
}

void BaseChild::show()
{
    if (!window_) return;
    MainForm* main = Services::instance().mainForm.get();
    // Must come before the mdiArea() query below, which finds an area only once the window has
    // been added to one.
    if (main) main->addChildWindow(*this);
    // A tab's window fills the work area from the start.
    QMdiArea* area = window_->mdiArea();
    if (area && area->viewMode() == QMdiArea::TabbedView)
        window_->showMaximized();
    else
        window_->show();
    // A new window comes to the front as the tab in use.
    if (main) main->activateChild(shared_from_this());
}

bool BaseChild::closeFor(int reason)
{
    if (!window_) return true;
    return window_->closeFor(reason);
}

void BaseChild::reportError(const qlm::Error& error, const std::string& context) const
{
    auto& s = Services::instance();
    try {
        if (s.errorHandler) {
            s.errorHandler->Handle(error.number(), error.source(), error.description(), context, true);
            return;
        }
        s.defaultPrompt().PromptWarn(error.description());
    } catch (...) {
    }
}

// Decides whether the window may go. For a type that can close, User and MainWindow ask the
// document manager and respect a no, SystemEnd and TaskManager ask but ignore the answer, and
// Program closes without asking. A type that cannot close goes only with the main window, the
// session or the process. So unload() on such a window returns false.
bool BaseChild::queryClose(int reason)
{
    auto& s = Services::instance();
    // A lock refuses every reason, the end of the session included. A message that cannot be shown
    // does not change the answer.
    if (Locked()) {
        try {
            s.defaultPrompt().PromptShow(s.resourceText("ChildIsBusy"), MessageBoxStyle::Information);
        } catch (...) {
        }
        return false;
    }
    bool refuse = false;
    try {
        const std::string handleText = std::to_string(hWnd());
        MainForm* main = s.mainForm.get();
        if (reason == CloseReason::SystemEnd || reason == CloseReason::TaskManager) {
            if (type_ && type_->CanClose() && main) (void)main->documents().CloseChild(handleText, true, reason);
        } else if (type_ && type_->CanClose()) {
            if ((reason == CloseReason::User || reason == CloseReason::MainWindow) && main &&
                !main->documents().CloseChild(handleText, true, reason))
                refuse = true;
        } else if (reason != CloseReason::MainWindow) {
            refuse = true;
        }
    } catch (const qlm::Error& error) {
        // The document may hold unsaved changes: an error never closes it.
        reportError(error, "BaseChild_QueryUnload");
        refuse = true;
    } catch (const std::exception& error) {
        reportError(qlm::Error(-1, kSource, error.what()), "BaseChild_QueryUnload");
        refuse = true;
    }
    // Done while the window is still in the area, since its place in the stacking order is needed.
    if (!refuse && window_) activateWindowBehind();
    return !refuse;
}

void BaseChild::activateWindowBehind()
{
    // The window in front before this one comes forward again (the windows'
    // stacking is their activation history), never the next tab in the row,
    // which from the last tab is the start page. A window closed behind the
    // one in front leaves that one in front.
    QMdiArea* area = window_ ? window_->mdiArea() : nullptr;
    if (!area || area->activeSubWindow() != window_) return;
    const auto stacked = area->subWindowList(QMdiArea::StackingOrder);
    // Qt lists the stacking order from bottom to top, so the walk starts at the end. With start
    // page, B, A in that order and A closing, B is the first visible window found.
    for (auto it = stacked.rbegin(); it != stacked.rend(); ++it)
        if (*it != window_ && (*it)->isVisible()) {
            area->setActiveSubWindow(*it);
            return;
        }
}

void BaseChild::closed()
{
    // Keeps this object alive to the end of the method, although the hub and the main window may
    // drop their references on the way.
    auto self = shared_from_this();
    auto& s = Services::instance();
    if (auto hub = std::dynamic_pointer_cast<Hub>(s.hub); hub && hub->isSubscribed(this)) {
        try {
            hub->Unsubscribe(std::static_pointer_cast<IEventSink>(self));
        } catch (...) {
        }
    }
    // Takes the widget out of the window, because Qt deletes child widgets together with their
    // parent and the control is released separately below.
    if (QWidget* hosted = widgetOf(control_)) hosted->setParent(nullptr);
    // Called while window, control and type are still set, so the main window can still ask this
    // child about them.
    if (MainForm* main = s.mainForm.get()) main->childWindowClosed(*this);
    window_.clear();
    InterfaceHelpers::DisposeObject(control_);
    control_.reset();
    type_.reset();
}

void BaseChild::activated()
{
    auto& s = Services::instance();
    if (!s.hub) return;
    auto args = s.hub->CreateArgs(events::ChildActivated.id, events::ChildActivated.name, "HWND", qlm::Variant(hWnd()));
    s.hub->SendEvent(shared_from_this(), args);
}

void BaseChild::RaiseEvent(const qlm::ObjectPtr& sender, const std::shared_ptr<IEventArgs>& args)
{
    if (auto hub = Services::instance().hub) hub->SendEvent(sender, args);
}

void BaseChild::Handle(const qlm::ObjectPtr& sender, const std::shared_ptr<IEventArgs>& args)
{
    // Drops an event that arrives twice in a row with the same index. Only the latest index is
    // remembered, and as it starts at 0, a first event with index 0 is dropped as well.
    if (!args || args->Index() == lastIndex_) return;
    lastIndex_ = args->Index();
    // The control sees the event before the lock count changes, so during LockAll this child does
    // not yet count that lock.
    if (auto sink = qlm::query<IEventSink>(control_)) sink->Handle(sender, args);
    if (args->EventId() == events::LockAll.id) ++lockCount_;
    // Locks nest: two LockAll and one Unlock leave a count of 1, still locked. A surplus Unlock is
    // ignored, so the count never falls below 0.
    if (args->EventId() == events::Unlock.id && lockCount_ > 0) --lockCount_;
}

void BaseChild::Init(const std::shared_ptr<IMRUManager>& pMRU)
{
    if (auto consumer = qlm::query<IMRUConsumer>(DataSource())) consumer->Init(pMRU);
}

void BaseChild::Update()
{
    if (auto consumer = qlm::query<IMRUConsumer>(control_)) consumer->Update();
}

void BaseChild::Init(const std::shared_ptr<IStateManager>& pStateManager)
{
    if (auto consumer = qlm::query<IStateConsumer>(DataSource())) consumer->Init(pStateManager);
}

void BaseChild::StateChanged(std::int32_t pItemId, std::int32_t pPreviousState, std::int32_t pNewState)
{
    if (auto consumer = qlm::query<IStateConsumer>(DataSource())) consumer->StateChanged(pItemId, pPreviousState, pNewState);
}

bool BaseChild::SuspendEvents() const
{
    auto suspend = qlm::query<IEventSuspend>(control_);
    return suspend ? suspend->SuspendEvents() : false;
}

void BaseChild::SuspendEvents(bool RHS)
{
    if (auto suspend = qlm::query<IEventSuspend>(control_)) suspend->SuspendEvents(RHS);
}

// Names are compared without regard to case. hWnd and DataSource can be read through GetValue but
// not set here, so they raise 438 like an unknown name. A call type of 0 does nothing.
void BaseChild::SetValue(const std::string& key, const qlm::Variant& value, std::int32_t CallType, const qlm::Variant&)
{
    if (CallType == 0) return;
    const QString name = QString::fromStdString(key);
    if (name.compare(QLatin1String("Path"), Qt::CaseInsensitive) == 0) return Path(value.toText());
    if (name.compare(QLatin1String("Locked"), Qt::CaseInsensitive) == 0) return Locked(value.toBool());
    if (name.compare(QLatin1String("Caption"), Qt::CaseInsensitive) == 0) {
        if (window_) window_->setWindowTitle(QString::fromStdString(value.toText()));
        return;
    }
    qlm::raise(438, kSource, "Object doesn't support this property or method: " + key);
}

qlm::Variant BaseChild::GetValue(const std::string& key, std::int32_t CallType, const qlm::Variant&)
{
    // Other call types get an empty value, even for an unknown name; only a get or a method call
    // reaches the 438 below.
    if (CallType != CallKind::PropertyGet && CallType != CallKind::Method) return {};
    const QString name = QString::fromStdString(key);
    if (name.compare(QLatin1String("hWnd"), Qt::CaseInsensitive) == 0) return hWnd();
    if (name.compare(QLatin1String("Caption"), Qt::CaseInsensitive) == 0) return Caption();
    if (name.compare(QLatin1String("DataSource"), Qt::CaseInsensitive) == 0) return DataSource();
    if (name.compare(QLatin1String("Path"), Qt::CaseInsensitive) == 0) return Path();
    if (name.compare(QLatin1String("Locked"), Qt::CaseInsensitive) == 0) return Locked();
    qlm::raise(438, kSource, "Object doesn't support this property or method: " + key);
}

// Answers for the name alone: any call type except 0 gives the same result, so true for hWnd does
// not mean that SetValue accepts it.
bool BaseChild::Exists(const std::string& key, std::int32_t CallType)
{
    if (CallType == 0) return false;
    for (const char* name : {"hWnd", "Caption", "DataSource", "Path", "Locked"})
        if (QString::fromStdString(key).compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace Shell
