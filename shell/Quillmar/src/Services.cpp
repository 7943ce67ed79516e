/*
 * Keeps one shared set of services for the process and hands them to objects the shell creates.
 * The public members are assigned from outside, while the file, location, prompt and dialog
 * helpers are made on first use. Setup passes on whatever the members hold at that moment, so they
 * need to be assigned before it runs. The setting helpers read through the configuration, and the
 * user settings store takes its name from the application title.
 */
#include "Services.h"

#include "CoreInterfaces/Window.h"
#include "Hub.h"
#include "Logger.h"
#include "Prompts.h"

#include "qlm/Component.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QSettings>

namespace Shell {

using namespace CoreInterfaces;

namespace {

class QtDialogs : public IDialogs {
public:
    std::optional<std::string> OpenFile(QWidget* parent, const QString& title, const QString& filter,
                                        const QString& initialPath) override
    {
        const QString path = QFileDialog::getOpenFileName(parent, title, initialPath, filter);
        // Qt reports a cancelled dialog as an empty path; turning it into nullopt keeps callers
        // from using it as a file name.
        if (path.isEmpty()) return std::nullopt;
        return path.toStdString();
    }
    std::optional<std::string> SaveFile(QWidget* parent, const QString& title, const QString& filter,
                                        const QString& initialPath) override
    {
        const QString path = QFileDialog::getSaveFileName(parent, title, initialPath, filter);
        if (path.isEmpty()) return std::nullopt;
        return path.toStdString();
    }
    bool Print(QWidget* parent, QPrinter& printer) override
    {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    }
};

}  // namespace

Services& Services::instance()
{
    static Services services;
    return services;
}

// Created on the first call and then kept: clear() leaves this helper, the file helper and the Qt
// dialogs in place.
CoreUtility::ILocationsHelper& Services::locations()
{
    if (!locations_) locations_ = qlm::createObjectAs<CoreUtility::ILocationsHelper>("CoreUtility.LocationsHelper");
    return *locations_;
}

CoreUtility::IFileHelper& Services::files()
{
    if (!files_) files_ = qlm::createObjectAs<CoreUtility::IFileHelper>("CoreUtility.FileHelper");
    return *files_;
}

DefaultPrompt& Services::defaultPrompt()
{
    // DefaultPrompt takes the application title when it is built, so the title must be set before
    // the first call. clear() drops the object, and references to it end there.
    if (!defaultPrompt_) defaultPrompt_ = std::make_shared<DefaultPrompt>();
    return *defaultPrompt_;
}

IDialogs& Services::dialogsOrDefault()
{
    // Checked on each call, so dialogs assigned later still take over from the Qt ones.
    if (dialogs) return *dialogs;
    if (!qtDialogs_) qtDialogs_ = std::make_shared<QtDialogs>();
    return *qtDialogs_;
}

KeyedCollectionPtr Services::appSettings() const
{
    return configuration ? configuration->AppSettings() : nullptr;
}

std::string Services::setting(const std::string& key) const
{
    auto settings = appSettings();
    // Raised here only when there are no settings at all; a missing key is left to item().
    if (!settings) qlm::raise(qlm::errc::InvalidProcedureCall, "Shell", "Invalid procedure call or argument: no setting " + key);
    return settings->item(key).toText();
}

std::string Services::settingOr(const std::string& key, const std::string& fallback) const
{
    auto settings = appSettings();
    // A key that is present with empty text gives that empty text, not the fallback.
    if (!settings || !settings->contains(key)) return fallback;
    return settings->item(key).toText();
}

std::string Services::resourceText(const std::string& key) const
{
    return resources ? resources->GetString(key) : std::string("UNINITIALIZED");
}

void Services::clear()
{
    // The main form goes first: if this was its last reference, it is destroyed while the other
    // services are still set.
    mainForm.reset();
    mru.reset();
    errorHandler.reset();
    stateManager.reset();
    resources.reset();
    // Resetting the pointer gives up only this reference, and others may still hold the hub, so
    // its own clear() runs first. The cast is needed because the member is typed as the interface.
    if (auto own = std::dynamic_pointer_cast<Hub>(hub)) own->clear();
    hub.reset();
    configuration.reset();
    applicationTitle.clear();
    prompt.reset();
    dialogs.reset();
    defaultPrompt_.reset();
}

namespace PipelineModule {

// The checks are independent, so one object can be connected to several services. Only the hub is
// tested for null; the other consumers are handed an empty pointer when their service is not set.
void Setup(const qlm::ObjectPtr& obj)
{
    if (!obj) return;
    Services& s = Services::instance();
    if (auto sink = qlm::query<IEventSink>(obj)) {
        Logger::Log("Pipeline", "Subscribe to Hub");
        if (s.hub) s.hub->Subscribe(sink);
    }
    if (auto consumer = qlm::query<IMRUConsumer>(obj)) {
        Logger::Log("Pipeline", "Setup IMRUConsumer");
        consumer->Init(s.mru);
    }
    if (auto consumer = qlm::query<IConfigurationConsumer>(obj)) {
        Logger::Log("Pipeline", "Setup IConfigurationConsumer");
        consumer->Init(s.configuration);
    }
    if (auto consumer = qlm::query<IResourceConsumer>(obj)) {
        Logger::Log("Pipeline", "Setup IResourceConsumer");
        consumer->SetResources(s.resources);
    }
    if (auto consumer = qlm::query<IStateConsumer>(obj)) {
        Logger::Log("Pipeline", "Setup IStateConsumer");
        consumer->Init(s.stateManager);
    }
    if (auto consumer = qlm::query<IErrorHandlerConsumer>(obj)) {
        Logger::Log("Pipeline", "Setup IErrorHandlerConsumer");
        consumer->SetErrorHandler(s.errorHandler);
    }
}

}  // namespace PipelineModule

namespace InterfaceHelpers {

void DisposeObject(const qlm::ObjectPtr& obj)
{
    if (auto disposable = qlm::query<IDisposable>(obj)) disposable->Dispose();
}

void ForwardEvent(const std::shared_ptr<IEventSink>& sink, const qlm::ObjectPtr& sender,
                  const std::shared_ptr<IEventArgs>& args)
{
    if (sink) sink->Handle(sender, args);
}

qlm::ObjectPtr CreateFormFromSetting(const std::string& key, const qlm::ObjectPtr& owner, bool show,
                                     const std::string& loaderProgId)
{
    try {
        const std::string className = Services::instance().settingOr(key, {});
        // A missing key and an empty setting both end here, as no window is wanted.
        if (className.empty()) return nullptr;
        return CreateForm(className, loaderProgId, owner, show);
    } catch (...) {
        // Also takes in what CreateForm lets through, such as an error from Load, so the caller
        // cannot tell a failure from an unset key.
        return nullptr;
    }
}

qlm::ObjectPtr CreateForm(const std::string& className, const std::string& loaderProgId, const qlm::ObjectPtr& owner,
                          bool show)
{
    std::shared_ptr<IFormLoader> loader;
    try {
        loader = qlm::createObjectAs<IFormLoader>(loaderProgId);
    } catch (const qlm::Error&) {
        return nullptr;
    }
    // Stays outside the try so that only a failed creation of the loader turns into null.
    return loader->Load(className, owner, show);
}

}  // namespace InterfaceHelpers

// Nothing is trimmed: "true" and "True" pass, "1" and "TRUE " with a space do not.
bool IsTrue(const std::string& value) { return QString::fromStdString(value).toUpper() == QLatin1String("TRUE"); }

bool IsTrue(const qlm::Variant& value)
{
    try {
        return IsTrue(value.toText());
    } catch (const qlm::Error&) {
        return false;
    }
}

bool CollectionContains(const qlm::Variant& value, const qlm::KeyedCollection& collection)
{
    for (const auto& entry : collection) {
        try {
            const qlm::Variant& element = entry.value;
            // Objects match by identity only, and an object never matches a plain value.
            if (element.isObject() || value.isObject()) {
                if (element.isObject() && value.isObject() && element.toObject() == value.toObject()) return true;
                continue;
            }
            // Comparing texts lets values of different types match when they read the same.
            if (element.toText() == value.toText()) return true;
        } catch (const qlm::Error&) {
        }
    }
    return false;
}

std::int32_t wholeNumber(const std::string& text) { return qlm::Variant(text).toInt32(); }

namespace {
QSettings userStore()
{
    // QSettings cannot be copied; returning it unnamed builds it directly in the caller's
    // variable.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quillmar"),
                     QString::fromStdString(Services::instance().applicationTitle));
}
}  // namespace

QString userSetting(const QString& section, const QString& key, const QString& fallback)
{
    QSettings settings = userStore();
    // Section and key form one path, such as "CheckedMenus/59393".
    return settings.value(section + QLatin1Char('/') + key, fallback).toString();
}

void setUserSetting(const QString& section, const QString& key, const QString& value)
{
    QSettings settings = userStore();
    settings.setValue(section + QLatin1Char('/') + key, value);
    // Writes the change out before returning instead of leaving it for later.
    settings.sync();
}

QWidget* widgetOf(const qlm::ObjectPtr& object)
{
    auto window = qlm::query<IWindow>(object);
    return window ? window->widget() : nullptr;
}

}  // namespace Shell
