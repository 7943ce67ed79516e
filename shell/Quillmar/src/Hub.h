#pragma once
// The event hub: numbers each event and delivers it to the subscribed sinks,
// newest first, skipping the sender and stopping at the first sink that marks
// the event handled.
//
// A delivery visits the subscribers as they stood when it began; a sink that
// is unsubscribed meanwhile (by itself or because its window closed) is not
// visited any more, and none is visited twice. Subscribing a sink that is
// subscribed already changes nothing.

#include "CoreInterfaces/CoreInterfaces.h"

#include <utility>
#include <vector>

namespace Shell {

class Hub : public qlm::Object, public CoreInterfaces::IHub, public std::enable_shared_from_this<Hub> {
public:
    void SendEvent(const qlm::ObjectPtr& sender, const std::shared_ptr<CoreInterfaces::IEventArgs>& args) override;
    void Subscribe(const std::shared_ptr<CoreInterfaces::IEventSink>& subscriber) override;
    void Unsubscribe(const std::shared_ptr<CoreInterfaces::IEventSink>& subscriber) override;
    std::shared_ptr<CoreInterfaces::IEventArgs> CreateArgs(std::int32_t pEventId, const std::string& pEventName,
                                                           const std::string& pValueType = {},
                                                           const std::optional<qlm::Variant>& pValue = std::nullopt,
                                                           const qlm::ObjectPtr& pRefValue = nullptr,
                                                           const qlm::ObjectPtr& pExt = nullptr) override;

    std::size_t count() const { return subscribers_.size(); }
    bool isSubscribed(const CoreInterfaces::IEventSink* sink) const;
    std::int32_t eventCount() const { return events_; }
    // Lets every subscriber go (the end of the process: sinks that keep the
    // hub would otherwise keep each other alive).
    void clear() { subscribers_.clear(); }

private:
    static void increment(std::int32_t& counter);

    std::vector<std::pair<std::string, std::shared_ptr<CoreInterfaces::IEventSink>>> subscribers_;
    std::int32_t subscriptions_ = 0;
    std::int32_t events_ = 0;
};

}  // namespace Shell
