/*
 * Holds the services the library's host supplies and passes them on to objects, settings lookups,
 * error reports, the log, help and the mouse pointer. The setters fill one shared set of
 * references, and InitObject offers each service to an object that implements the matching
 * interface, so services must be set before objects are created. Error reporting and help swallow
 * their own failures, so they do not disturb the work that called them. File and location helpers
 * are created on first use and are independent of that shared set.
 */
#include "TAL4BaseControl/shared/Services.h"

#include "CoreInterfaces/HelpPages.h"
#include "CoreInterfaces/LogFile.h"

#include "CoreUtility/CoreUtility.h"
#include "TAL4Utilities/ErrorsShared.h"
#include "TAL4Utilities/Prompt.h"
#include "qlm/Component.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>
#include <QString>

#include <cstdio>
#include <filesystem>

namespace TAL4BaseControl {

namespace {

struct References {
    std::shared_ptr<CoreInterfaces::IHub> hub;
    std::shared_ptr<CoreInterfaces::IConfigurationSettings> configuration;
    std::shared_ptr<CoreInterfaces::IResources> resources;
    std::shared_ptr<CoreInterfaces::IStateManager> stateManager;
    std::shared_ptr<CoreInterfaces::IErrorHandler> errorHandler;
    qlm::ObjectPtr navigator;
};

References& refs()
{
    static References value;
    return value;
}

// Lets the new cursor appear before long work blocks the event loop. Other pending events run too,
// so code that shows the hourglass must expect handlers to be called at this point.
void letMessagesRun()
{
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

}  // namespace

namespace Library {
std::shared_ptr<CoreInterfaces::IHub> hub() { return refs().hub; }
void setHub(std::shared_ptr<CoreInterfaces::IHub> RHS) { refs().hub = std::move(RHS); }
std::shared_ptr<CoreInterfaces::IConfigurationSettings> configuration() { return refs().configuration; }
void setConfiguration(std::shared_ptr<CoreInterfaces::IConfigurationSettings> RHS)
{
    refs().configuration = std::move(RHS);
}
std::shared_ptr<CoreInterfaces::IResources> resources() { return refs().resources; }
void setResources(std::shared_ptr<CoreInterfaces::IResources> RHS) { refs().resources = std::move(RHS); }
std::shared_ptr<CoreInterfaces::IStateManager> stateManager() { return refs().stateManager; }
void setStateManager(std::shared_ptr<CoreInterfaces::IStateManager> RHS) { refs().stateManager = std::move(RHS); }
std::shared_ptr<CoreInterfaces::IErrorHandler> errorHandler() { return refs().errorHandler; }
void setErrorHandler(std::shared_ptr<CoreInterfaces::IErrorHandler> RHS) { refs().errorHandler = std::move(RHS); }
qlm::ObjectPtr navigator() { return refs().navigator; }
void setNavigator(qlm::ObjectPtr RHS) { refs().navigator = std::move(RHS); }
// Drops all references at once. Objects already initialised are not told and keep whatever they
// took.
void reset() { refs() = References{}; }

// A missing configuration, missing settings and an unknown key raise the same error, with the key
// in its text. There is no default, so every key asked for has to be configured.
std::string appSetting(const std::string& key, const char* source)
{
    const auto config = configuration();
    const auto settings = config ? config->AppSettings() : nullptr;
    if (!settings || !settings->contains(key))
        qlm::raise(qlm::errc::InvalidProcedureCall, source, "Invalid procedure call or argument: " + key);
    return settings->item(key).toText();
}

// Reads one colour component and accepts 0 to 255, both ends included. Text that cannot be
// converted raises in the conversion, before the range check.
int appSettingColour(const std::string& key, const char* source)
{
    const std::int16_t value = qlm::Variant(appSetting(key, source)).toInt16();
    if (value < 0 || value > 255) qlm::raise(380, source, "Invalid property value: " + key);
    return value;
}
}  // namespace Library

std::string ErrorContext(const std::string& objectName, const std::string& procedure)
{
    return "Curvewright_" + objectName + "_" + procedure;
}

// Returns false, and does not throw, if there is no handler or the handler itself fails. An
// ErrorsShared handler receives the whole error object; any other gets number, source and
// description separately.
bool ReportError(const qlm::Error& error, const std::string& objectName, const std::string& procedure)
{
    try {
        const auto handler = Library::errorHandler();
        if (!handler) return false;
        const std::string context = ErrorContext(objectName, procedure);
        if (auto* shared = dynamic_cast<TAL4Utilities::ErrorsShared*>(handler.get()))
            return shared->HandleError(error, context, false);
        return handler->Handle(error.number(), error.source(), error.description(), context, false);
    } catch (...) {
        return false;
    }
}

// Call it only inside a catch block: the bare throw raises the current exception again to find its
// type, and with none active it ends the program. Exceptions other than qlm errors are wrapped as
// error 5 with objectName as source, so the handler sees a single kind.
void ReportCurrentException(const std::string& objectName, const std::string& procedure) noexcept
{
    try {
        throw;
    } catch (const qlm::Error& error) {
        ReportError(error, objectName, procedure);
    } catch (const std::exception& error) {
        ReportError(qlm::Error(5, objectName, error.what()), objectName, procedure);
    } catch (...) {
        ReportError(qlm::Error(5, objectName, "Unexpected failure"), objectName, procedure);
    }
}

namespace InterfaceHelpers {

// Each service is handed over only if the object implements the consumer interface and the service
// is set at that moment. One set later does not reach the object unless this runs again, which
// would also subscribe an event sink a second time.
void InitObject(const qlm::ObjectPtr& obj)
{
    if (!obj) return;
    const References& r = refs();
    if (auto sink = qlm::query<CoreInterfaces::IEventSink>(obj); sink && r.hub) r.hub->Subscribe(sink);
    if (auto c = qlm::query<CoreInterfaces::IConfigurationConsumer>(obj); c && r.configuration) c->Init(r.configuration);
    if (auto c = qlm::query<CoreInterfaces::IResourceConsumer>(obj); c && r.resources) c->SetResources(r.resources);
    if (auto c = qlm::query<CoreInterfaces::IStateConsumer>(obj); c && r.stateManager) c->Init(r.stateManager);
    if (auto c = qlm::query<CoreInterfaces::IErrorHandlerConsumer>(obj); c && r.errorHandler)
        c->SetErrorHandler(r.errorHandler);
}

qlm::ObjectPtr CreateAndInitObject(const std::string& progId)
{
    qlm::ObjectPtr obj = qlm::createObject(progId);
    InitObject(obj);
    return obj;
}

// Counts nested suspensions and returns whether one is still open. Suspend, suspend, resume leaves
// 1 and returns true; the next resume returns false. An extra resume stays at 0, so it cannot
// cancel a later suspend.
bool UpdateSuspendCount(bool suspend, std::int32_t& count)
{
    if (suspend) ++count;
    else if (count > 0) --count;
    return count >= 1;
}

// False means either that the object cannot be loaded this way or that its Load refused.
bool LoadPersistable(const qlm::ObjectPtr& obj, qlm::Variant& a, qlm::Variant& b)
{
    auto persistable = qlm::query<TALInterfaces::IPersistable>(obj);
    return persistable && persistable->Load(a, b);
}

bool SavePersistable(const qlm::ObjectPtr& obj, qlm::Variant& a, qlm::Variant& b)
{
    auto persistable = qlm::query<TALInterfaces::IPersistable>(obj);
    return persistable && persistable->Save(a, b);
}

// Takes at most five values; six or more are refused without calling Init. False also covers an
// object without the constructor interface.
bool ConstructObject(const qlm::ObjectPtr& obj, const qlm::VariantArray& values)
{
    auto constructor = qlm::query<TALInterfaces::IConstructor>(obj);
    if (!constructor || values.size() >= 6) return false;
    return constructor->Init(values).toBool();
}

// An object without the interface is simply left alone, so callers need not check first;
// DisconnectObject follows the same rule.
void DisposeObject(const qlm::ObjectPtr& obj, bool isDisposing)
{
    if (auto disposable = qlm::query<TALInterfaces::IDisposable>(obj)) disposable->Dispose(isDisposing);
}

void DisconnectObject(const qlm::ObjectPtr& obj, const qlm::Variant& argument)
{
    if (auto connectable = qlm::query<TALInterfaces::IConnectable>(obj)) connectable->Disconnect(argument);
}

}  // namespace InterfaceHelpers

namespace Utility {

// Created on the first call and kept until the program ends. If creation throws, the static stays
// unset and the next call tries again.
CoreUtility::IFileHelper& FileHelper()
{
    static const auto helper = qlm::createObjectAs<CoreUtility::IFileHelper>("CoreUtility.FileHelper");
    return *helper;
}

CoreUtility::ILocationsHelper& LocationsHelper()
{
    static const auto helper = qlm::createObjectAs<CoreUtility::ILocationsHelper>("CoreUtility.LocationsHelper");
    return *helper;
}

// The name is appended directly, so DataPath has to end with a separator of its own. The result
// ends with one too.
std::string ApplicationFolder(const std::string& name) { return LocationsHelper().DataPath() + name + "/"; }

// Codes 0 to 3 match the categories of ProblemCategoryToString; 4 and 10000 have a suffix here but
// no name there. Unknown codes give an empty string.
std::string CategorySuffix(std::int32_t category)
{
    switch (category) {
    case 0: return "FF";
    case 1: return "CL";
    case 2: return "TS";
    case 3: return "LS";
    case 4: return "LG";
    case 10000: return "UK";
    default: return {};
    }
}

}  // namespace Utility

namespace Help {

void attach(QWidget* dialog, const char* topic)
{
    CoreInterfaces::help::setHelpTopic(dialog, QString::fromLatin1(topic));
    // The key handler looks the topic up when it is pressed, so a topic set on the dialog later is
    // the one shown.
    CoreInterfaces::help::addHelpKey(dialog, [dialog] { showFor(dialog); });
}

namespace {

// An empty address shows nothing and exceptions are dropped, so missing help never interrupts the
// dialog. The help window belongs to the owner's top-level window, or to none if owner is null.
void showTopic(QWidget* owner, const QString& topic)
{
    try {
        const QUrl page = CoreInterfaces::help::topicUrl(Utility::LocationsHelper().ResourcePath(), topic);
        if (!page.isEmpty())
            CoreInterfaces::help::showHelpWindow(owner ? owner->window() : nullptr, page,
                                                 QString::fromStdString(TAL4Utilities::LibraryAppTitle));
    } catch (...) {
    }
}

}  // namespace

void showFor(QWidget* widget) { showTopic(widget, CoreInterfaces::help::helpTopicOf(widget)); }

void show(QWidget* owner, const char* topic) { showTopic(owner, QString::fromLatin1(topic)); }

}  // namespace Help

namespace Logger {

namespace {

// Off unless the configuration switches it on.
CoreInterfaces::LogFile& logFile()
{
    static CoreInterfaces::LogFile file(false, "\n");
    return file;
}

}  // namespace

// Configures the file on first use, not at startup, because the configuration may be set later.
// While the file does not count as configured, each call tries again. A failure there is swallowed
// and the message is still passed to write.
void Log(const std::string& context, const std::string& message)
{
    CoreInterfaces::LogFile& file = logFile();
    if (!file.configured()) {
        try {
            const auto configuration = Library::configuration();
            // The path is passed as a function, so the locations helper is asked only if configure
            // calls it.
            file.configure(configuration ? configuration->AppSettings() : nullptr,
                           [] { return Utility::LocationsHelper().LogPath() + "TAL4BaseControl.log"; });
        } catch (...) {
        }
    }
    file.write(context, message);
}

void Reset() { logFile().reset(); }

std::string CurrentPath() { return logFile().path(); }

}  // namespace Logger

namespace Screen {

namespace {
// Remembers the pointer number last set, where 0 is the default. setMousePointer uses it to know
// whether an override cursor is in place.
std::int32_t& current()
{
    static std::int32_t pointer = 0;
    return pointer;
}
}  // namespace

// Keeps at most one cursor on Qt's override stack: the first nonzero pointer pushes one, later
// ones replace it, and 0 pops it. Pushing every time would need as many restores. Without a GUI
// application only the number is recorded.
void setMousePointer(std::int32_t pointer)
{
    std::int32_t& now = current();
    const bool app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (pointer == 0) {
        if (app && now != 0) QGuiApplication::restoreOverrideCursor();
        now = 0;
        return;
    }
    // 13 shows the busy cursor, which still has an arrow; every other nonzero number shows the
    // plain wait cursor.
    const QCursor cursor(pointer == 13 ? Qt::BusyCursor : Qt::WaitCursor);
    if (app) {
        if (now == 0) QGuiApplication::setOverrideCursor(cursor);
        else QGuiApplication::changeOverrideCursor(cursor);
    }
    now = pointer;
}

std::int32_t mousePointer() { return current(); }

}  // namespace Screen

Hourglass::Hourglass() { Wait(); }

// Restores the default pointer however the scope is left, by return or exception. Pointer state is
// a single value, not a count, so the first hourglass to end brings the default back, even if
// another is still alive.
Hourglass::~Hourglass() { Screen::setMousePointer(0); }

void Hourglass::Default() { Screen::setMousePointer(0); }

void Hourglass::Wait()
{
    Screen::setMousePointer(11);
    letMessagesRun();
}

// Uses the busy cursor instead of the wait cursor, for work the user can stop.
void Hourglass::WaitStoppable()
{
    Screen::setMousePointer(13);
    letMessagesRun();
}

}  // namespace TAL4BaseControl
