#pragma once
// What every panel, dialog and module of the workspace library shares: the
// library-wide service references the shell hands to the navigator, the
// set-up pipeline for objects the library creates, small interface helpers,
// the folder services, the log writer, the wait-cursor scope and the error
// convention of the library's entry points.
//
// The references are plain process globals, written while the shell starts
// the navigator and read afterwards, on the user-interface thread only.

#include "CoreInterfaces/CoreInterfaces.h"
#include "TALInterfaces/Controls.h"
#include "TALInterfaces/LRServices.h"
#include "TALInterfaces/Lifecycle.h"
#include "qlm/Error.h"
#include "qlm/Object.h"
#include "qlm/Variant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

class QWidget;

namespace CoreUtility {
class IFileHelper;
class ILocationsHelper;
}  // namespace CoreUtility

namespace TAL4BaseControl {

// ---- library-wide references ----------------------------------------------
namespace Library {
std::shared_ptr<CoreInterfaces::IHub> hub();
void setHub(std::shared_ptr<CoreInterfaces::IHub> RHS);
std::shared_ptr<CoreInterfaces::IConfigurationSettings> configuration();
void setConfiguration(std::shared_ptr<CoreInterfaces::IConfigurationSettings> RHS);
std::shared_ptr<CoreInterfaces::IResources> resources();
void setResources(std::shared_ptr<CoreInterfaces::IResources> RHS);
std::shared_ptr<CoreInterfaces::IStateManager> stateManager();
void setStateManager(std::shared_ptr<CoreInterfaces::IStateManager> RHS);
// The library's own error handler: made when the navigator loads, dropped
// when it unloads.
std::shared_ptr<CoreInterfaces::IErrorHandler> errorHandler();
void setErrorHandler(std::shared_ptr<CoreInterfaces::IErrorHandler> RHS);
qlm::ObjectPtr navigator();
void setNavigator(qlm::ObjectPtr RHS);
// Forgets every reference (the navigator's unload, and tests).
void reset();
// The text of an appSettings key of the configuration, read without a
// default: a key the configuration lacks raises 5 (invalid procedure call
// or argument, naming the key) with the given source.
std::string appSetting(const std::string& key, const char* source);
// A colour component of the configuration: a 16-bit whole number from 0 to
// 255; another number raises 380.
int appSettingColour(const std::string& key, const char* source);
}  // namespace Library

// ---- error convention ------------------------------------------------------
// "Curvewright_" + object + "_" + procedure, the context the errors document
// knows the library's messages by.
std::string ErrorContext(const std::string& objectName, const std::string& procedure);
// For entry points: reports the caught error through the library's error
// handler with logging off; true when the handler knew it. Never raises.
bool ReportError(const qlm::Error& error, const std::string& objectName, const std::string& procedure);
// For the catch (...) of an entry point (the handler of a control's or a
// form's event), and only there: reports the exception being handled as
// ReportError does, under the entry point's context (an exception that is
// not one of our errors as error 5 with its text), so that it goes no
// further and no event handler ends the program.
void ReportCurrentException(const std::string& objectName, const std::string& procedure) noexcept;
// The slot of an entry point, for connecting a control's signal: runs the
// work, given the signal's arguments when it takes them, and reports what
// comes out of it.
namespace detail {
// Calls work without arguments; named with the slot's argument types so that
// the call is checked only for a slot that is called so.
template <class... Ignored, class Work>
void callWithoutArguments(Work& work)
{
    work();
}
}  // namespace detail

template <class Work>
auto GuardedSlot(std::string objectName, std::string procedure, Work work)
{
    // Callable with the arguments the work takes, or with any when it takes
    // none; the return type is given, so asking whether it can be called
    // (as Qt's connect does for each count of the signal's arguments) needs
    // no instantiation of the body.
    return [objectName = std::move(objectName), procedure = std::move(procedure),
            work = std::move(work)]<class... Args>(Args&&... args) mutable -> void
               requires(std::is_invocable_v<Work&, Args...> || std::is_invocable_v<Work&>)
    {
        try {
            if constexpr (std::is_invocable_v<Work&, Args...>) work(std::forward<Args>(args)...);
            else detail::callWithoutArguments<Args...>(work);
        } catch (...) {
            ReportCurrentException(objectName, procedure);
        }
    };
}

// ---- interface helpers -----------------------------------------------------
namespace InterfaceHelpers {
// Hands the library's services to an object in this order, each only when
// the object takes it and the library has it: hub subscription,
// configuration, resources, state manager, error handler.
void InitObject(const qlm::ObjectPtr& obj);
// Creates the object by identifier (429 when it does not exist) and runs InitObject.
qlm::ObjectPtr CreateAndInitObject(const std::string& progId);
// Nested suspensions: true adds one, false takes one off (never below 0);
// the answer is whether any suspension is left.
bool UpdateSuspendCount(bool suspend, std::int32_t& count);
bool LoadPersistable(const qlm::ObjectPtr& obj, qlm::Variant& a, qlm::Variant& b);
bool SavePersistable(const qlm::ObjectPtr& obj, qlm::Variant& a, qlm::Variant& b);
// Init with up to five values; false without calling anything for no object
// or six values and more.
bool ConstructObject(const qlm::ObjectPtr& obj, const qlm::VariantArray& values = {});
void DisposeObject(const qlm::ObjectPtr& obj, bool isDisposing);
void DisconnectObject(const qlm::ObjectPtr& obj, const qlm::Variant& argument);
inline QLMInterfaces::ILRServices* AsLRServices(const qlm::ObjectPtr& obj)
{
    return qlm::query<QLMInterfaces::ILRServices>(obj).get();
}
inline TALInterfaces::IPanel* AsPanel(const qlm::ObjectPtr& obj) { return qlm::query<TALInterfaces::IPanel>(obj).get(); }
// Suspends a panel's events for the life of the scope (every way out resumes).
class SuspendScope {
public:
    explicit SuspendScope(TALInterfaces::IPanel& panel) : panel_(panel) { panel_.setSuspendEvents(true); }
    ~SuspendScope() { panel_.setSuspendEvents(false); }
    SuspendScope(const SuspendScope&) = delete;
    SuspendScope& operator=(const SuspendScope&) = delete;

private:
    TALInterfaces::IPanel& panel_;
};
inline TALInterfaces::IConstructor* AsConstructor(const qlm::ObjectPtr& obj)
{
    return qlm::query<TALInterfaces::IConstructor>(obj).get();
}
inline TALInterfaces::IClipboard* AsClipboard(const qlm::ObjectPtr& obj)
{
    return qlm::query<TALInterfaces::IClipboard>(obj).get();
}
}  // namespace InterfaceHelpers

// ---- folder and file services ----------------------------------------------
namespace Utility {
// The library's one "CoreUtility.FileHelper" / "CoreUtility.LocationsHelper", made on first use.
CoreUtility::IFileHelper& FileHelper();
CoreUtility::ILocationsHelper& LocationsHelper();
// A named folder of the data folder ("samples"), ending with "/".
std::string ApplicationFolder(const std::string& name);
// 0 "FF", 1 "CL", 2 "TS", 3 "LS", 4 "LG", 10000 "UK", else "".
std::string CategorySuffix(std::int32_t category);
}  // namespace Utility

// ---- help ------------------------------------------------------------------
namespace Help {
// Names the guide's page of a dialog (relative to the help folder) and makes
// F1 on it show that page.
void attach(QWidget* dialog, const char* topic);
// Shows the page the widget (or its nearest parent) names; nothing when it names none.
void showFor(QWidget* widget);
// Shows the guide's page (relative to the help folder) in a help window owned by the owner's window.
void show(QWidget* owner, const char* topic);
}  // namespace Help

// ---- log -------------------------------------------------------------------
namespace Logger {
// Writes "date time - context - message" when the configuration's "Log" is
// "1", to "LogPath" ("AppPath" in any case: TAL4BaseControl.log in the log
// folder). The first write of the process deletes an old file. Never raises.
void Log(const std::string& context, const std::string& message);
// Closes the file and forgets the settings, so the next call reads them again.
void Reset();
std::string CurrentPath();
}  // namespace Logger

// ---- mouse pointer ---------------------------------------------------------
// The screen's mouse pointer as the library sets it: 0 default, 11 busy,
// 13 busy with arrow. Only the library's own override cursor is touched.
namespace Screen {
void setMousePointer(std::int32_t pointer);
std::int32_t mousePointer();
}  // namespace Screen

// A busy-cursor scope: busy while it lives, the default pointer after it.
class Hourglass {
public:
    Hourglass();
    ~Hourglass();
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
    void Default();
    void Wait();
    void WaitStoppable();
};

}  // namespace TAL4BaseControl
