/*
 * Keeps subscribed sinks in order of subscription, under keys it hands out itself, and passes
 * events to them from the newest back to the oldest. SendEvent stamps the event with a running
 * number, then walks a copy of the list while checking the live one, so sinks may come and go
 * during a delivery. CreateArgs builds the event objects that travel through it.
 */
#include "Hub.h"

#include "qlm/Component.h"
#include "qlm/KeyedCollection.h"

#include <algorithm>
#include <limits>

namespace Shell {

using namespace CoreInterfaces;

namespace {
constexpr const char* kSource = "Hub";

// The object behind a sink, to compare it with the sender.
const void* identity(const qlm::ObjectPtr& object) { return object.get(); }
const void* identity(const std::shared_ptr<IEventSink>& sink)
{
    // A sink interface and the object behind it can have different addresses, so the cast brings
    // both sides to qlm::Object before they are compared. A sink that is no qlm::Object gives null
    // and is never taken for the sender.
    return dynamic_cast<const qlm::Object*>(sink.get());
}
}  // namespace

void Hub::increment(std::int32_t& counter)
{
    // Tested before adding, because overflowing a signed integer is undefined.
    if (counter == std::numeric_limits<std::int32_t>::max()) qlm::raise(qlm::errc::Overflow, kSource, "Overflow");
    ++counter;
}

bool Hub::isSubscribed(const IEventSink* sink) const
{
    return std::any_of(subscribers_.begin(), subscribers_.end(),
                       [sink](const auto& entry) { return entry.second.get() == sink; });
}

void Hub::Subscribe(const std::shared_ptr<IEventSink>& subscriber)
{
    if (!subscriber) qlm::raise(91, kSource, "Object variable not set");
    if (isSubscribed(subscriber.get())) return;
    // The next number is worked out first, so an overflow raises before the sink or the counter
    // has changed. The first sink gets "subs0", the second "subs1", and a number is not reused
    // after an Unsubscribe.
    std::int32_t next = subscriptions_;
    increment(next);
    subscriber->key("subs" + std::to_string(subscriptions_));
    subscriptions_ = next;
    // Read back from the sink because Unsubscribe looks it up by what key() returns.
    const std::string key = subscriber->key();
    const std::string folded = qlm::KeyedCollection::foldKey(key);
    for (const auto& entry : subscribers_)
        if (qlm::KeyedCollection::foldKey(entry.first) == folded)
            qlm::raise(qlm::errc::KeyAlreadyExists, kSource, "This key is already associated with an element of this collection");
    subscribers_.emplace_back(key, subscriber);
    // shared_from_this needs the hub itself to be held by a shared_ptr.
    subscriber->SetHub(std::static_pointer_cast<IHub>(shared_from_this()));
}

void Hub::Unsubscribe(const std::shared_ptr<IEventSink>& subscriber)
{
    if (!subscriber) qlm::raise(91, kSource, "Object variable not set");
    const std::string folded = qlm::KeyedCollection::foldKey(subscriber->key());
    auto it = std::find_if(subscribers_.begin(), subscribers_.end(), [&](const auto& entry) {
        return qlm::KeyedCollection::foldKey(entry.first) == folded;
    });
    if (it == subscribers_.end())
        qlm::raise(qlm::errc::InvalidProcedureCall, kSource, "Invalid procedure call or argument");
    subscribers_.erase(it);
}

void Hub::SendEvent(const qlm::ObjectPtr& sender, const std::shared_ptr<IEventArgs>& args)
{
    if (!args) qlm::raise(91, kSource, "Object variable not set");
    increment(events_);
    args->Index(events_);
    // The subscribers as they stand now; the snapshot keeps them alive.
    const auto snapshot = subscribers_;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        const auto& sink = it->second;
        if (!sink || !isSubscribed(sink.get())) continue;
        if (sender && identity(sink) == identity(sender)) continue;
        sink->Handle(sender, args);
        if (args->Handled()) break;
    }
}

std::shared_ptr<IEventArgs> Hub::CreateArgs(std::int32_t pEventId, const std::string& pEventName,
                                            const std::string& pValueType, const std::optional<qlm::Variant>& pValue,
                                            const qlm::ObjectPtr& pRefValue, const qlm::ObjectPtr& pExt)
{
    auto args = qlm::createObjectAs<IEventArgs>("CoreObjects.EventArgs");
    args->EventId(pEventId);
    args->EventName(pEventName);
    // Without a value the new object keeps its own initial one.
    if (pValue) args->value(*pValue);
    args->ValueType(pValueType);
    args->RefValue(pRefValue);
    args->Ext(pExt);
    return args;
}

}  // namespace Shell
