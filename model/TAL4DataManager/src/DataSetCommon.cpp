/*
 * Holds a set's subscribers and its named text properties, and reads whole numbers from those
 * properties. Setting, getting and number reading all go through PropertyBag::find, a linear
 * search that folds both keys before comparing them.
 */
#include "DataSetCommon.h"

#include "SharedFunctions.h"
#include "UtilityStandIns.h"
#include "qlm/KeyedCollection.h"
#include "qlm/Variant.h"

#include <algorithm>

namespace TAL4DataManager {

void EventHub::Subscribe(TALInterfaces::IDataSetEvents* sink)
{
    // Null and an already listed sink are ignored, so a subscriber gets an event once however
    // often it subscribes.
    if (sink && std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) sinks_.push_back(sink);
}

void EventHub::Unsubscribe(TALInterfaces::IDataSetEvents* sink)
{
    sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
}

const std::string* PropertyBag::find(const std::string& key) const
{
    const std::string folded = qlm::KeyedCollection::foldKey(key);
    for (const auto& [k, v] : entries_)
        if (qlm::KeyedCollection::foldKey(k) == folded) return &v;
    return nullptr;
}

void PropertyBag::set(const std::string& key, const std::string& value)
{
    // An existing entry is overwritten in place and keeps its position and the spelling of its
    // first key.
    if (auto* existing = const_cast<std::string*>(find(key))) {
        *existing = value;
        return;
    }
    entries_.emplace_back(key, value);
}

const std::string& PropertyBag::get(const std::string& key) const
{
    if (const auto* value = find(key)) return *value;
    raiseBare(err::UnknownProperty);
}

std::string setName(std::int32_t setType)
{
    switch (setType) {
    case 1: return "Training";
    case 2: return "Testing";
    default: return "";
    }
}

std::int32_t wholeNumberProperty(const PropertyBag& properties, const std::string& key)
{
    const std::string* text = properties.find(key);
    double value = 0;
    if (!text || !utility::LocalSharedStandIn().read(*text, value)) raiseBare(err::FormatData);
    const double rounded = qlm::roundHalfEven(value);
    // Written as a negated range so that NaN fails too. The test follows the rounding:
    // 2147483647.5 rounds to 2147483648 and is refused, while 2.5 becomes 2.
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) raiseBare(err::FormatData);
    return static_cast<std::int32_t>(rounded);
}

}  // namespace TAL4DataManager
