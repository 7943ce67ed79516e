#pragma once
// The application-base interfaces: the event system, the shared services and
// their consumers, windows and documents, and the life cycle. They carry no
// code; every deliverable implements or calls them. An object offers an
// interface by deriving from it (next to qlm::Object); callers ask for it with
// qlm::query / qlm::require.
//
// Types: text is UTF-8 std::string (empty = no value); variant values are
// qlm::Variant; object references are qlm::ObjectPtr (null = none); keyed
// collections are qlm::KeyedCollection. A property is a getter and a setter of
// the same name (the setter takes RHS). Every member raises qlm::Error.

#include "CoreInterfaces/Xml.h"
#include "qlm/KeyedCollection.h"
#include "qlm/Object.h"
#include "qlm/Variant.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace CoreInterfaces {

class IEventArgs;
class IEventSink;
class IConfigurationSettings;
class IResources;
class IStateManager;
class IMRUManager;
class IErrorHandler;

using KeyedCollectionPtr = std::shared_ptr<qlm::KeyedCollection>;

// Late-bound call kinds of IBaseSetter.
namespace CallKind {
inline constexpr std::int32_t Method = 1;
inline constexpr std::int32_t PropertyGet = 2;
inline constexpr std::int32_t PropertyLet = 4;
inline constexpr std::int32_t PropertySet = 8;
}  // namespace CallKind

// ---- the event system ----------------------------------------------------

// The event hub: numbers each event and delivers it to its sinks.
class IHub {
public:
    virtual ~IHub() = default;
    // Delivers args to the subscribed sinks (newest first, the sender skipped,
    // stopping at the first that sets Handled); the answer travels back in args.
    virtual void SendEvent(const qlm::ObjectPtr& sender, const std::shared_ptr<IEventArgs>& args) = 0;
    // Writes the sink's key, files the sink under it, then calls its SetHub.
    virtual void Subscribe(const std::shared_ptr<IEventSink>& subscriber) = 0;
    // Removes the sink filed under the sink's key.
    virtual void Unsubscribe(const std::shared_ptr<IEventSink>& subscriber) = 0;
    // A new event-arguments object; value is set only when pValue is given.
    virtual std::shared_ptr<IEventArgs> CreateArgs(std::int32_t pEventId, const std::string& pEventName,
                                                   const std::string& pValueType = {},
                                                   const std::optional<qlm::Variant>& pValue = std::nullopt,
                                                   const qlm::ObjectPtr& pRefValue = nullptr,
                                                   const qlm::ObjectPtr& pExt = nullptr) = 0;
};

// A subscriber of the hub.
class IEventSink {
public:
    virtual ~IEventSink() = default;
    virtual void SetHub(const std::shared_ptr<IHub>& pHub) = 0;
    // A sink that answers writes RetType, RetValue (and RefValue where asked)
    // and sets Handled, which ends the delivery.
    virtual void Handle(const qlm::ObjectPtr& sender, const std::shared_ptr<IEventArgs>& args) = 0;
    virtual std::string key() const = 0;
    virtual void key(const std::string& RHS) = 0;  // written only by the hub
};

// The property bag of one event; every member is a plain accessor.
class IEventArgs {
public:
    virtual ~IEventArgs() = default;
    virtual std::int32_t EventId() const = 0;
    virtual void EventId(std::int32_t RHS) = 0;
    virtual std::string EventName() const = 0;
    virtual void EventName(const std::string& RHS) = 0;
    virtual std::string ValueType() const = 0;
    virtual void ValueType(const std::string& RHS) = 0;
    virtual void value(const qlm::Variant& RHS) = 0;
    virtual qlm::Variant value() const = 0;
    virtual void RetType(const std::string& RHS) = 0;
    virtual std::string RetType() const = 0;
    virtual void RetValue(const qlm::Variant& RHS) = 0;
    virtual qlm::Variant RetValue() const = 0;
    virtual qlm::ObjectPtr RefValue() const = 0;
    virtual void RefValue(const qlm::ObjectPtr& RHS) = 0;
    virtual void Handled(bool RHS) = 0;
    virtual bool Handled() const = 0;
    virtual std::int32_t Index() const = 0;
    virtual void Index(std::int32_t RHS) = 0;
    virtual qlm::ObjectPtr Ext() const = 0;
    virtual void Ext(const qlm::ObjectPtr& RHS) = 0;
};

// A switch with which a hosted document suspends its event handling.
class IEventSuspend {
public:
    virtual ~IEventSuspend() = default;
    virtual bool SuspendEvents() const = 0;
    virtual void SuspendEvents(bool RHS) = 0;
};

// ---- shared services and their consumers ---------------------------------

// The loaded configuration file.
class IConfigurationSettings {
public:
    virtual ~IConfigurationSettings() = default;
    virtual void Init(const std::string& configFilePath) = 0;
    // sectionPath is an XPath expression on the whole document. format 0: a
    // KeyedCollection of the matching elements' values keyed by their keys
    // (null when it cannot be built); 1: an XmlNodeList of the matching
    // elements; 2: the first matching element as an XmlNode (null when none);
    // any other format: null.
    virtual qlm::ObjectPtr GetConfig(const std::string& sectionPath, std::int32_t format) = 0;
    // One keyed collection of values per ordered subsection, in @order sequence.
    virtual KeyedCollectionPtr GetSection(const std::string& sectionPath) = 0;
    virtual KeyedCollectionPtr AppSettings() const = 0;
};

class IConfigurationConsumer {
public:
    virtual ~IConfigurationConsumer() = default;
    virtual void Init(const std::shared_ptr<IConfigurationSettings>& pConfig) = 0;
};

// The user texts of one language.
class IResources {
public:
    virtual ~IResources() = default;
    virtual bool Ready() const = 0;
    virtual void Init(const std::string& language) = 0;
    // The text, or "UNINITIALIZED" / "RESOURCE NOT FOUND".
    virtual std::string GetString(const std::string& key) const = 0;
    // The text with "{0}".."{n}" filled from arguments.
    virtual std::string GetStringFormat(const std::string& key, const qlm::VariantArray& arguments) const = 0;
};

class IResourceConsumer {
public:
    virtual ~IResourceConsumer() = default;
    virtual void SetResources(const std::shared_ptr<IResources>& pResources) = 0;
};

// An object whose commands follow the menu states.
class IStateConsumer {
public:
    virtual ~IStateConsumer() = default;
    virtual void Init(const std::shared_ptr<IStateManager>& pStateManager) = 0;
    // Command pItemId is now on (pNewState 1) or off (0); pPreviousState is the
    // former state, or StateApplied when a whole state is being applied.
    virtual void StateChanged(std::int32_t pItemId, std::int32_t pPreviousState, std::int32_t pNewState) = 0;
    static constexpr std::int32_t StateApplied = -100;
};

// The menu-state manager.
class IStateManager {
public:
    virtual ~IStateManager() = default;
    // pStateDefinition: an IConfigurationSettings (none changes nothing).
    virtual void Init(const qlm::ObjectPtr& pStateDefinition) = 0;
    virtual void SetBaseMenuState(std::int32_t pMenuEvent, bool pState) = 0;
    virtual bool GetBaseMenuState(std::int32_t pMenuEvent) = 0;
    virtual void SetMenuState(const std::string& pMenuId, bool pState) = 0;
    virtual bool GetMenuState(const std::string& pMenuId) = 0;
    virtual void Subscribe(const std::shared_ptr<IStateConsumer>& subscriber) = 0;
    virtual void Unsubscribe(const std::shared_ptr<IStateConsumer>& subscriber) = 0;
    virtual void ApplyState(const std::string& pKey) = 0;
    virtual std::string CurrentState() const = 0;
};

// A hosted document that tells which named states hold for it.
class IStateProvider {
public:
    virtual ~IStateProvider() = default;
    virtual KeyedCollectionPtr GetStatus() = 0;
};

// The recent-files list. An item has a name (what the user sees) and a value
// (the full path).
class IMRUManager {
public:
    virtual ~IMRUManager() = default;
    virtual void Init(std::int32_t pMaxItems) = 0;
    virtual void Add(const std::string& pName, const std::string& pValue) = 0;
    virtual void Remove(const std::string& pName) = 0;
    virtual void RemoveByValue(const std::string& pValue) = 0;
    virtual void RemoveByMenuIndex(std::int32_t pIndex) = 0;  // 1-based menu position
    virtual std::string GetValue(const std::string& pName) = 0;
    virtual void SetValue(const std::string& pName, const std::string& pValue) = 0;
    virtual bool GetNext(std::string& pName, std::string& pValue) = 0;
    virtual void Reset() = 0;
    virtual std::string ToHtml() = 0;
    virtual void Promote(const std::string& pName) = 0;
};

class IMRUConsumer {
public:
    virtual ~IMRUConsumer() = default;
    virtual void Init(const std::shared_ptr<IMRUManager>& pMRU) = 0;
    virtual void Update() = 0;  // the list has changed; redraw it
};

// The error handler.
class IErrorHandler {
public:
    virtual ~IErrorHandler() = default;
    virtual bool Handle(std::int32_t pErrNumber, const std::string& pSource, const std::string& pDescription,
                        const std::string& pContext, bool pLogToFile = false) = 0;
    virtual std::string ErrorListPath() const = 0;
    virtual void ErrorListPath(const std::string& RHS) = 0;
    virtual std::string MessageTitle() const = 0;
    virtual void MessageTitle(const std::string& RHS) = 0;
    virtual std::string LogPath() const = 0;
    virtual void LogPath(const std::string& RHS) = 0;
};

class IErrorHandlerConsumer {
public:
    virtual ~IErrorHandlerConsumer() = default;
    virtual void SetErrorHandler(const std::shared_ptr<IErrorHandler>& pErrorHandler) = 0;
};

// ---- windows and documents ------------------------------------------------

// Creates a window of a library by class name; Load answers an object that
// offers IWindow (Window.h).
class IFormLoader {
public:
    virtual ~IFormLoader() = default;
    virtual qlm::ObjectPtr Load(const std::string& Class, const qlm::ObjectPtr& Parent, bool Show) = 0;
    virtual std::int32_t hWnd() const = 0;  // the shell-assigned id of the loaded window
};

// Named members of a window, called late-bound (CallKind above).
class IBaseSetter {
public:
    virtual ~IBaseSetter() = default;
    virtual void SetValue(const std::string& key, const qlm::Variant& value, std::int32_t CallType,
                          const qlm::Variant& Params = {}) = 0;
    virtual qlm::Variant GetValue(const std::string& key, std::int32_t CallType, const qlm::Variant& Params = {}) = 0;
    virtual bool Exists(const std::string& key, std::int32_t CallType) = 0;
};

// A hosted document that is loaded and saved by path.
class IDocumentPersist {
public:
    virtual ~IDocumentPersist() = default;
    virtual bool Load(const std::string& path) = 0;
    virtual bool Save(const std::string& path) = 0;
    virtual bool Changed() = 0;
    virtual std::string Path() const = 0;
};

// The creator of a new document of a document type.
class IDocumentCreator {
public:
    virtual ~IDocumentCreator() = default;
    // Runs the creator over the parent window; false when the user cancelled.
    virtual bool Init(const qlm::ObjectPtr& parent) = 0;
    virtual std::string Name() const = 0;
    virtual void Name(const std::string& RHS) = 0;
    virtual std::string Path() const = 0;
    virtual void Path(const std::string& RHS) = 0;
};

// ---- life cycle -----------------------------------------------------------

// Releases what an object holds; called before its last reference goes.
class IDisposable {
public:
    virtual ~IDisposable() = default;
    virtual void Dispose() = 0;
};

// ---- message prompts --------------------------------------------------------

// Message-box style flags and answers of the platform: bits 0-3 the button
// set, 4-6 the icon, 8-9 the default button. MessageBox.h shows them.
namespace MessageBoxStyle {
inline constexpr std::int32_t OkOnly = 0;
inline constexpr std::int32_t OkCancel = 1;
inline constexpr std::int32_t AbortRetryIgnore = 2;
inline constexpr std::int32_t YesNoCancel = 3;
inline constexpr std::int32_t YesNo = 4;
inline constexpr std::int32_t RetryCancel = 5;
inline constexpr std::int32_t Critical = 16;
inline constexpr std::int32_t Question = 32;
inline constexpr std::int32_t Exclamation = 48;
inline constexpr std::int32_t Information = 64;
inline constexpr std::int32_t DefaultButton2 = 256;
inline constexpr std::int32_t DefaultButton3 = 512;
}  // namespace MessageBoxStyle
namespace MessageBoxAnswer {
inline constexpr std::int32_t Ok = 1;
inline constexpr std::int32_t Cancel = 2;
inline constexpr std::int32_t Abort = 3;
inline constexpr std::int32_t Retry = 4;
inline constexpr std::int32_t Ignore = 5;
inline constexpr std::int32_t Yes = 6;
inline constexpr std::int32_t No = 7;
}  // namespace MessageBoxAnswer

// Shows a message to the user and answers the button chosen. Objects that
// show messages take one through IPromptConsumer, so that a program (or a
// test) decides how messages appear.
class IPrompt {
public:
    virtual ~IPrompt() = default;
    // An empty title stands for the application title.
    virtual std::int32_t Show(const std::string& text, std::int32_t style, const std::string& title) = 0;
};

class IPromptConsumer {
public:
    virtual ~IPromptConsumer() = default;
    virtual void SetPrompt(const std::shared_ptr<IPrompt>& pPrompt) = 0;
};

}  // namespace CoreInterfaces
