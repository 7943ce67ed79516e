#pragma once
// What both data-set classes keep alike: their subscribers and their named
// properties.

#include "TALInterfaces/DataSetEvents.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace TAL4DataManager {

// The subscribers of one set; raises each event to every subscriber in the
// order they subscribed. A subscriber may unsubscribe from inside a handler.
class EventHub : public TALInterfaces::IDataSetEventSource {
public:
    void Subscribe(TALInterfaces::IDataSetEvents* sink) override;
    void Unsubscribe(TALInterfaces::IDataSetEvents* sink) override;
    bool empty() const { return sinks_.empty(); }

    template <class Call>
    void raise(Call call)
    {
        if (sinks_.empty()) return;
        const auto sinks = sinks_;
        for (auto* sink : sinks) call(*sink);
    }
    // The same, with every handler failure swallowed.
    template <class Call>
    void raiseQuietly(Call call)
    {
        try {
            raise(call);
        } catch (...) {
        }
    }

private:
    std::vector<TALInterfaces::IDataSetEvents*> sinks_;
};

// Text values by text key; keys are compared without regard to case and
// keep the order of their first insertion.
class PropertyBag {
public:
    void set(const std::string& key, const std::string& value);
    // Raises 41005 for a key that is not stored.
    const std::string& get(const std::string& key) const;
    const std::string* find(const std::string& key) const;
    void clear() { entries_.clear(); }
    const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

private:
    std::vector<std::pair<std::string, std::string>> entries_;  // key as first given, value
};

// What GetMax and GetMin answer when they walk no row (or no value): their
// start values of old. The walk itself starts at the infinities, so that
// values beyond these (up to the largest doubles) are found too.
inline constexpr double kMaxStart = -1.79769313486231e308;
inline constexpr double kMinStart = 1.69769313486232e308;

// "Training", "Testing" or "" by set type.
std::string setName(std::int32_t setType);

// A whole number kept in a property ("TestingSamples", ...), read in the
// user's number format and rounded half to even; raises 41009 when it is
// missing, no number or outside 32 bits.
std::int32_t wholeNumberProperty(const PropertyBag& properties, const std::string& key);

}  // namespace TAL4DataManager
