#include "MainForm.h"

#include "ActionProcessor.h"
#include "Hub.h"
#include "Logger.h"
#include "Prompts.h"
#include "Services.h"

#include "qlm/Component.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QScreen>
#include <QSettings>

namespace Shell {

using namespace CoreInterfaces;

namespace {
constexpr const char* kSource = "MainForm";
constexpr std::int32_t kCommonDialogCancel = 32755;
}  // namespace

MainWindow::MainWindow(MainForm& owner) : owner_(&owner) { setObjectName(QStringLiteral("MainForm")); }

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (owner_ && !owner_->unloaded_) {
        // While locked the window cannot be closed (its close button is
        // refused, as the system menu's Close would be greyed).
        if (owner_->isLocked() || owner_->userInterfaceLocks() > 0 || !owner_->queryUnload()) {
            event->ignore();
            return;
        }
        owner_->Unload();
    }
    event->accept();
}

MainForm::MainForm()
{
    window_ = new MainWindow(*this);
    handle_ = windowHandle(window_.data());
    auto* area = new QMdiArea(window_);
    area->setObjectName(QStringLiteral("MDIClient"));
    window_->setCentralWidget(area);
    bars_ = std::make_unique<CommandBars::CommandBarsManager>(*window_);
    panes_ = std::make_unique<CommandBars::DockingPaneManager>(*window_);
    QObject::connect(area, &QMdiArea::subWindowActivated, window_, [this](QMdiSubWindow* sub) {
        for (const auto& child : childForms_)
            if (child->window() == sub) {
                try {
                    child->activated();
                } catch (const qlm::Error& error) {
                    Logger::Log("BaseChild::Activate", error.description());
                }
            }
    });
}

MainForm::~MainForm()
{
    childForms_.clear();
    paneList_.clear();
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
    QMdiSubWindow* current = area->currentSubWindow();
    for (const auto& child : childForms_)
        if (child->window() == current && current) return child;
    return nullptr;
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
    auto self = child.shared_from_this();
    for (const auto& known : childForms_)
        if (known == self) return;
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
    const std::string key = std::to_string(child.hWnd());
    // A document whose window went without its control's consent (an
    // unload by the program) leaves the records too.
    for (const auto& document : documents_.items())
        if (document->Window().get() == gone) documents_.Remove(key);
}

void MainForm::Busy(bool RHS)
{
    if (RHS)
        ++busy_;
    else if (busy_ > 0)
        --busy_;
}

std::shared_ptr<IEventArgs> MainForm::createArgs(std::int32_t id, const std::string& name, const std::string& valueType,
                                                 const std::optional<qlm::Variant>& value)
{
    auto hub = hub_ ? hub_ : Services::instance().hub;
    if (!hub) qlm::raise(91, kSource, "Object variable not set: no hub");
    return hub->CreateArgs(id, name, valueType, value);
}

void MainForm::send(const std::shared_ptr<IEventArgs>& args)
{
    auto hub = hub_ ? hub_ : Services::instance().hub;
    if (hub) hub->SendEvent(shared_from_this(), args);
}

void MainForm::sendSimple(std::int32_t id, const std::string& name) { send(createArgs(id, name)); }

// ---- hub events --------------------------------------------------------

void MainForm::Handle(const qlm::ObjectPtr& sender, const std::shared_ptr<IEventArgs>& args)
{
    if (sender.get() == static_cast<qlm::Object*>(this) || !args) return;
    Hourglass busyCursor;
    if (args->Index() == lastIndex_) return;
    lastIndex_ = args->Index();
    auto& s = Services::instance();
    try {
        switch (args->EventId()) {
        case -10: newChildWindow(args, sender); break;
        case -1010: {
            const std::int32_t style = qlm::Variant(args->ValueType()).toInt32();
            const std::int32_t answer = s.defaultPrompt().PromptShow(args->value().toText(), style);
            args->RetType(std::to_string(answer));
            break;
        }
        case -1009:
            SetStatusText(args);
            args->Handled(true);
            break;
        case -1008:
            if (ActionProcessor::RunContext(args->value().toText(), *this)) args->Handled(true);
            break;
        case -1007: EnableUserInterface(1); break;
        case -1006: EnableUserInterface(0); break;
        case -1003:
            openRequest(args->value().toText());
            args->Handled(true);
            break;
        case -1002: ShowFileOpenDialog(); break;
        case -1001:
            if (auto type = types_.GetByMenuNewId(args->value().toInt32())) CreateChild(type);
            break;
        case -1000: changeFocus(args); break;
        default: args->Handled(ApplyCheckedMenu(args, args->value())); break;
        }
    } catch (const qlm::Error& error) {
        if (error.number() == kCommonDialogCancel) return;
        throw;
    }
}

void MainForm::openRequest(const std::string& path)
{
    auto& s = Services::instance();
    if (documents_.ContainsPath(path)) {
        s.defaultPrompt().PromptInfoRes("FILE_ALREADY_OPEN");
        return;
    }
    OpenDocument(path, types_.GetByExtension(s.files().GetExtension(path)));
}

void MainForm::newChildWindow(const std::shared_ptr<IEventArgs>& args, const qlm::ObjectPtr& sender)
{
    auto type = std::make_shared<DocumentType>();
    type->Init2(args->EventName(), args->ValueType());
    type->CanClose(true);
    BaseChildPtr child = CreateChild(type);
    if (!child) return;
    args->RetType("hwnd");
    args->RetValue(child->hWnd());
    InterfaceHelpers::ForwardEvent(std::static_pointer_cast<IEventSink>(child), sender, args);
}

void MainForm::changeFocus(const std::shared_ptr<IEventArgs>& args)
{
    const QString kind = QString::fromStdString(args->ValueType()).toUpper();
    BaseChildPtr found;
    if (kind == QLatin1String("CAPTION"))
        found = FindChildByCaption(args->value().toText());
    else if (kind == QLatin1String("HWND"))
        found = FindChildByHandle(args->value().toInt32());
    if (!found) {
        if (kind == QLatin1String("HWND") && args->value().toInt32() == hWnd())
            qlm::raise(qlm::errc::TypeMismatch, kSource, "Type mismatch: the window is not a child window");
        return;
    }
    if (QMdiArea* area = mdiArea(); area && found->window()) area->setActiveSubWindow(found->window());
    args->Handled(true);
}

void MainForm::StateChanged(std::int32_t pItemId, std::int32_t pPreviousState, std::int32_t pNewState)
{
    if (pPreviousState == pNewState) return;
    SetMenuState(pItemId, pNewState);
}

// ---- load and unload -----------------------------------------------------

void MainForm::Load()
{
    Hourglass busyCursor;
    try {
        LoadCommandBars();
        LoadCheckedMenus();
        LoadMenuGroups();
        LoadStatusBar();
        LoadDockingPanes();
        if (!LoadPlacement()) {
            // First start: maximised (the whole work area, also where no
            // window manager maximises it).
            if (QScreen* screen = window_->screen()) window_->setGeometry(screen->availableGeometry());
            window_->setWindowState(Qt::WindowMaximized);
        }
        LoadDocumentTypes();
        ActionProcessor::RunContext("OnApplicationLoad", *this);
    } catch (const qlm::Error& error) {
        Logger::Log("MDIForm_Load", error.description());
    } catch (const std::exception& error) {
        Logger::Log("MDIForm_Load", error.what());
    }
    loaded_ = true;
}

bool MainForm::queryUnload()
{
    for (const auto& child : ChildForms())
        if (child->loaded() && !child->closeFor(CloseReason::MainWindow)) return false;
    return true;
}

void MainForm::Unload()
{
    if (unloaded_) return;
    unloaded_ = true;
    try {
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
        try {
            InterfaceHelpers::DisposeObject(child);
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
    checkedMenus_.clear();
    Logger::CloseLog();
}

// ---- placement -------------------------------------------------------------

namespace {
const char* const kPlacementSection = "MainForm.Properties";
}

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
    auto properties = std::dynamic_pointer_cast<qlm::KeyedCollection>(
        s.configuration->GetConfig("//configuration/MainForm/Settings/add", 0));
    if (!properties) return;
    for (const auto& entry : *properties) {
        const std::string name = entry.value.toText();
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
            const int state = value.toInt32();
            window_->setWindowState(state == 2 ? Qt::WindowMaximized
                                               : state == 1 ? Qt::WindowMinimized : Qt::WindowNoState);
            return;
        } else if (name.compare(QLatin1String("Caption"), Qt::CaseInsensitive) == 0) {
            window_->setWindowTitle(QString::fromStdString(value.toText()));
            return;
        } else if (name.compare(QLatin1String("Locked"), Qt::CaseInsensitive) == 0) {
            Locked(value.toBool());
            return;
        } else {
            return;
        }
        window_->setGeometry(frame);
    } catch (...) {
    }
}

qlm::Variant MainForm::GetValue(const std::string& key, std::int32_t CallType, const qlm::Variant&)
{
    if (!window_) qlm::raise(91, kSource, "Object variable not set");
    Hourglass busyCursor;
    if (CallType != CallKind::PropertyGet && CallType != CallKind::Method) return {};
    const QString name = QString::fromStdString(key);
    const QRect frame = window_->isMaximized() || window_->isMinimized() ? window_->normalGeometry() : window_->geometry();
    auto minimum = [](const char* setting, int value) {
        const std::string text = Services::instance().settingOr(setting, {});
        try {
            if (!text.empty()) return std::max(value, wholeNumber(text));
        } catch (...) {
        }
        return value;
    };
    if (name.compare(QLatin1String("Top"), Qt::CaseInsensitive) == 0) return std::max(0, frame.top());
    if (name.compare(QLatin1String("Left"), Qt::CaseInsensitive) == 0) return std::max(0, frame.left());
    if (name.compare(QLatin1String("Height"), Qt::CaseInsensitive) == 0) return minimum("MainForm.MinHeight", frame.height());
    if (name.compare(QLatin1String("Width"), Qt::CaseInsensitive) == 0) return minimum("MainForm.MinWith", frame.width());
    if (name.compare(QLatin1String("WindowState"), Qt::CaseInsensitive) == 0)
        return window_->isMaximized() ? 2 : 0;
    if (name.compare(QLatin1String("Caption"), Qt::CaseInsensitive) == 0) return window_->windowTitle().toStdString();
    if (name.compare(QLatin1String("hWnd"), Qt::CaseInsensitive) == 0) return hWnd();
    if (name.compare(QLatin1String("ChildForms"), Qt::CaseInsensitive) == 0) {
        auto forms = std::make_shared<qlm::KeyedCollection>();
        for (const auto& child : childForms_) forms->add(qlm::Variant(child), std::to_string(child->hWnd()));
        return forms;
    }
    qlm::raise(438, kSource, "Object doesn't support this property or method: " + key);
}

bool MainForm::Exists(const std::string& key, std::int32_t CallType)
{
    if (CallType == 0) return false;
    for (const char* name : {"Top", "Left", "Height", "Width", "WindowState", "Caption", "hWnd", "ChildForms"})
        if (QString::fromStdString(key).compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace Shell
