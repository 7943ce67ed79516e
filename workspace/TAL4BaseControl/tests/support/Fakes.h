/*
 * Supplies in-memory doubles for the shell's interfaces, which keep what they are told in public
 * vectors for a test to inspect. RecordingHub makes Args objects and flattens each one sent into a
 * Sent record, RecordingStates lists applied states, and ErrorRecorder lists handled errors.
 * Members that the doubles do not model are empty or return a neutral value. Two helpers stand
 * beside them: one turns a raised qlm::Error into its number, the other builds a run from XML
 * text.
 */
#pragma once
// Recording stand-ins for the shell's hub and state manager, runs built in
// memory, and the error number of a call.

#include "CoreInterfaces/CoreInterfaces.h"
#include "TAL4objs/Run.h"
#include "qlm/Error.h"

#include <pugixml.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fakes {

// The error number a call raises; 0 when it raises none.
inline std::int32_t errorOf(const std::function<void()>& f)
{
    // Other exception types are not caught and reach the test.
    try {
        f();
    } catch (const qlm::Error& e) {
        return e.number();
    }
    return 0;
}

// Stores id, name, value type and value. The remaining setters discard what they get, so their
// getters return the same default whatever was set.
class Args : public qlm::Object, public CoreInterfaces::IEventArgs {
public:
    std::int32_t EventId() const override { return id; }
    void EventId(std::int32_t RHS) override { id = RHS; }
    std::string EventName() const override { return name; }
    void EventName(const std::string& RHS) override { name = RHS; }
    std::string ValueType() const override { return valueType; }
    void ValueType(const std::string& RHS) override { valueType = RHS; }
    void value(const qlm::Variant& RHS) override { val = RHS; }
    qlm::Variant value() const override { return val; }
    void RetType(const std::string&) override {}
    std::string RetType() const override { return {}; }
    void RetValue(const qlm::Variant&) override {}
    qlm::Variant RetValue() const override { return {}; }
    qlm::ObjectPtr RefValue() const override { return {}; }
    void RefValue(const qlm::ObjectPtr&) override {}
    void Handled(bool) override {}
    bool Handled() const override { return false; }
    std::int32_t Index() const override { return 0; }
    void Index(std::int32_t) override {}
    qlm::ObjectPtr Ext() const override { return {}; }
    void Ext(const qlm::ObjectPtr&) override {}

    std::int32_t id = 0;
    std::string name, valueType;
    qlm::Variant val;
};

// Text taken at the moment of sending, so later changes to the event arguments do not show here.
struct Sent {
    qlm::ObjectPtr sender;
    std::int32_t id;
    std::string name, valueType, value;
};

// Logs events without passing them on: a sink that subscribes is not called by SendEvent.
class RecordingHub : public qlm::Object, public CoreInterfaces::IHub {
public:
    void SendEvent(const qlm::ObjectPtr& sender, const std::shared_ptr<CoreInterfaces::IEventArgs>& args) override
    {
        // The braces fill Sent by position, so this order must match its fields. The arguments
        // must not be null.
        sent.push_back({sender, args->EventId(), args->EventName(), args->ValueType(), args->value().toText()});
    }
    // Holds a shared pointer, which keeps the sink alive as long as the hub; Unsubscribe does not
    // take it out again.
    void Subscribe(const std::shared_ptr<CoreInterfaces::IEventSink>& s) override { subscribed.push_back(s); }
    void Unsubscribe(const std::shared_ptr<CoreInterfaces::IEventSink>&) override {}
    std::shared_ptr<CoreInterfaces::IEventArgs> CreateArgs(std::int32_t id, const std::string& name,
                                                           const std::string& valueType,
                                                           const std::optional<qlm::Variant>& value,
                                                           const qlm::ObjectPtr&, const qlm::ObjectPtr&) override
    {
        auto args = std::make_shared<Args>();
        args->id = id;
        args->name = name;
        args->valueType = valueType;
        // Without a value the arguments keep a default Variant. The two object parameters are
        // dropped.
        if (value) args->val = *value;
        return args;
    }
    // The sent values alone, in sending order with duplicates kept, for comparing against an
    // expected list in one step.
    std::vector<std::string> values() const
    {
        std::vector<std::string> out;
        for (const auto& s : sent) out.push_back(s.value);
        return out;
    }
    std::vector<Sent> sent;
    std::vector<std::shared_ptr<CoreInterfaces::IEventSink>> subscribed;
};

class RecordingStates : public qlm::Object, public CoreInterfaces::IStateManager {
public:
    void Init(const qlm::ObjectPtr&) override {}
    void SetBaseMenuState(std::int32_t, bool) override {}
    bool GetBaseMenuState(std::int32_t) override { return false; }
    void SetMenuState(const std::string&, bool) override {}
    bool GetMenuState(const std::string&) override { return false; }
    void Subscribe(const std::shared_ptr<CoreInterfaces::IStateConsumer>&) override {}
    void Unsubscribe(const std::shared_ptr<CoreInterfaces::IStateConsumer>&) override {}
    // Repeated keys are kept, so the list shows how often and in what order states were applied.
    void ApplyState(const std::string& key) override { applied.push_back(key); }
    // The last applied key, or an empty string before the first one.
    std::string CurrentState() const override { return applied.empty() ? std::string() : applied.back(); }
    std::vector<std::string> applied;
};

// A run in memory with the given function items (arity, selected, weight).
inline std::shared_ptr<TAL4objs::Run> makeRun(const std::string& items =
                                                  "<item idx='0' name='a' arity='2' selected='1' editable='0' "
                                                  "shortdef='' symbol='+' weight='1' itemtype='0' paramlst=''/>")
{
    auto run = std::make_shared<TAL4objs::Run>();
    pugi::xml_document doc;
    // The items are spliced in as raw XML, so they must be well-formed elements. They land under
    // Dynamic, and Static stays empty.
    doc.load_string(("<Run><FunctionSet><Dynamic>" + items + "</Dynamic><Static/></FunctionSet></Run>").c_str());
    run->FunctionSet()->Init(doc);
    return run;
}

// An error handler that records each error's context and number and knows them all.
class ErrorRecorder : public qlm::Object, public CoreInterfaces::IErrorHandler {
public:
    bool Handle(std::int32_t number, const std::string&, const std::string&, const std::string& context,
                bool) override
    {
        // Context "Load" with number 53 is kept as "Load 53".
        handled.push_back(context + " " + std::to_string(number));
        // Answering true reports the error as handled to the caller.
        return true;
    }
    std::string ErrorListPath() const override { return {}; }
    void ErrorListPath(const std::string&) override {}
    std::string MessageTitle() const override { return {}; }
    void MessageTitle(const std::string&) override {}
    std::string LogPath() const override { return {}; }
    void LogPath(const std::string&) override {}
    std::vector<std::string> handled;
};

}  // namespace fakes
