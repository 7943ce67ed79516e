/*
 * Holds one chart line as a flat array of slots, fed either point by point as a ring or as a whole
 * array, and turns it into a state text and back. Init fixes the slot count and, for a drip feed,
 * builds the buffer that AddPoint then fills without growing it. lastPoint_ is the next slot to
 * write, and with wrapped_ it lets SlotOf turn drawing order into slot order. dataReady_ gates
 * reading: until data arrives, GetValue gives 0 and ToString an empty text.
 */
#include "qlmtCharts/Series.h"

#include "Numbers.h"
#include "Xml.h"

#include "qlm/Error.h"

#include <string_view>

namespace qlmtCharts {

namespace {

// Shared by the checks in Init, AddPoint and GetValue; it never returns, so the code after a
// failed check is not reached.
[[noreturn]] void outOfRange() { qlm::raise(qlm::errc::SubscriptOutOfRange, "Series", "Subscript out of range"); }

}  // namespace

void Series::Init(std::int32_t pCount, double pMinimum, double pMaximum, DataSettingType pSetType,
                  bool pDrawOnSecondaryAxis)
{
    if (pCount < 0) outOfRange();
    count_ = pCount;
    maximum_ = pMaximum;
    minimum_ = pMinimum;
    drawOnSecondary_ = pDrawOnSecondaryAxis;
    setType_ = pSetType;
    lastPoint_ = 0;
    wrapped_ = false;
    // Only a drip feed gets its buffer here. Other set types keep the values they had, hidden by
    // dataReady_ until the next SetData.
    if (setType_ == DripFeed) {
        values_.assign(static_cast<std::size_t>(count_), 0.0);
        hasValues_ = true;
    }
    dataReady_ = false;
}

void Series::AddPoint(double pValue)
{
    // The bound is the real buffer size and not count_, since a bulk array may be shorter or
    // longer than the count. The check comes before any change, so a raise leaves the series as it
    // was.
    if (!hasValues_ || lastPoint_ < 0 || static_cast<std::size_t>(lastPoint_) >= values_.size()) outOfRange();
    values_[static_cast<std::size_t>(lastPoint_)] = pValue;
    // With count 5, the fifth point moves lastPoint_ from 4 back to 0 and marks the wrap; the
    // sixth then overwrites the oldest value.
    if (++lastPoint_ >= count_) {
        lastPoint_ = 0;
        wrapped_ = true;
    }
    dataReady_ = true;
}

// Maps drawing position j, oldest first, to a slot. After a wrap the oldest value sits where the
// next one will be written: count 3 and lastPoint_ 2 give slots 2, 0, 1. The sum is taken in 64
// bits so that it cannot overflow.
std::int32_t Series::SlotOf(std::int32_t j) const
{
    if (!wrapped_ || setType_ != DripFeed || count_ <= 0) return j;
    return static_cast<std::int32_t>((static_cast<std::int64_t>(lastPoint_) + j) % count_);
}

void Series::SetData(const std::vector<double>& pData) { SetData(pData.data(), pData.size()); }

void Series::SetData(const double* pData, std::size_t n)
{
    values_.assign(pData, pData + n);
    hasValues_ = true;
    dataReady_ = true;
    wrapped_ = false;  // a whole array is no ring's turn
}

// Leaves count_ and lastPoint_ alone, so AddPoint raises until Init or SetData supplies a buffer
// again.
void Series::ClearData()
{
    values_.clear();
    values_.shrink_to_fit();
    hasValues_ = false;
    dataReady_ = false;
    wrapped_ = false;
}

double Series::GetValue(std::int32_t pIndex) const
{
    // Comes before the range check: without ready data even a wild index reads 0 instead of
    // raising.
    if (!dataReady_) return 0;
    if (!hasValues_ || pIndex < 0 || static_cast<std::size_t>(pIndex) >= values_.size()) outOfRange();
    return values_[static_cast<std::size_t>(pIndex)];
}

std::string Series::ToString() const
{
    if (!dataReady_) return {};
    pugi::xml_document doc;
    // The order of the attributes is part of the format, because FromString reads them by
    // position.
    pugi::xml_node series = doc.append_child("series");
    series.append_attribute("name") = name_.c_str();
    series.append_attribute("min") = numbers::toStored(minimum_).c_str();
    series.append_attribute("max") = numbers::toStored(maximum_).c_str();
    series.append_attribute("settype") = static_cast<int>(setType_);
    series.append_attribute("drawsec") = drawOnSecondary_ ? "1" : "0";
    series.append_attribute("point") = static_cast<int>(point_);
    series.append_attribute("colour") = colour_;
    series.append_attribute("count") = count_;
    series.append_attribute("datatype") = static_cast<int>(dataType_);
    series.append_attribute("lastpoint") = lastPoint_;
    // Written only for a wrapped ring, so other texts keep ten attributes.
    if (wrapped_) series.append_attribute("wrapped") = "1";
    std::string content;
    content.reserve(values_.size() * 8);
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if (i) content += '|';
        content += numbers::toStored(values_[i]);
    }
    series.append_child(pugi::node_pcdata).set_value(content.c_str());
    return xml::text(series);
}

void Series::FromString(const std::string& value)
{
    if (value.empty()) return;
    pugi::xml_document doc;
    if (!xml::parse(doc, value)) return;
    const pugi::xml_node root = doc.document_element();
    pugi::xml_attribute a = root.first_attribute();

    // Positions: name, min, max, settype, drawsec, point, colour, count,
    // datatype, lastpoint. Each field is set right after its attribute is
    // read; the first missing or bad one ends the reading.
    const auto next = [&a](bool first) {
        if (!first) a = a.next_attribute();
        return static_cast<bool>(a);
    };
    const auto integer = [&a]() { return numbers::toInteger(a.value()); };
    if (!next(true)) return;
    name_ = a.value();
    if (!next(false)) return;
    const auto min = numbers::fromStored(a.value());
    if (!min) return;
    minimum_ = *min;
    if (!next(false)) return;
    const auto max = numbers::fromStored(a.value());
    if (!max) return;
    maximum_ = *max;
    if (!next(false)) return;
    const auto settype = integer();
    if (!settype) return;
    setType_ = static_cast<DataSettingType>(*settype);
    if (!next(false)) return;
    drawOnSecondary_ = std::string_view(a.value()) == "1";
    if (!next(false)) return;
    const auto point = integer();
    if (!point) return;
    point_ = static_cast<PointType>(*point);
    if (!next(false)) return;
    const auto colour = integer();
    if (!colour) return;
    colour_ = *colour;
    if (!next(false)) return;
    // The count sizes the buffer: it is checked before anything is made.
    const auto count = integer();
    if (!count || *count < 0 || *count > kMaxStoredCount) return;
    count_ = *count;
    if (!next(false)) return;
    const auto datatype = integer();
    if (!datatype) return;
    dataType_ = static_cast<SeriesDataType>(*datatype);
    if (!next(false)) return;
    const auto lastpoint = integer();
    if (!lastpoint) return;
    // The next AddPoint writes here: it must be a slot of the buffer.
    lastPoint_ = (*lastpoint >= 0 && *lastpoint < count_) ? *lastpoint : 0;
    // Texts of before the eleventh attribute tell a wrap only by a
    // lastpoint of 0 with every slot filled (checked below).
    const bool toldWrapped = next(false);
    wrapped_ = toldWrapped && std::string_view(a.value()) == "1";

    // Zeroed before the values are read, so slots that a short or damaged content does not reach
    // hold 0.
    values_.assign(static_cast<std::size_t>(count_), 0.0);
    hasValues_ = true;
    if (count_ == 0) return;
    const std::string_view content = root.text().get();
    if (content.empty()) return;
    std::size_t start = 0;
    for (std::int32_t i = 0; i < count_; ++i) {
        // For "1|2" the second part ends at the end of the text and start becomes 4, past the size
        // of 3, so a third slot finds nothing.
        if (start > content.size()) return;  // fewer parts than slots
        std::size_t bar = content.find('|', start);
        if (bar == std::string_view::npos) bar = content.size();
        const auto v = numbers::fromStored(content.substr(start, bar - start));
        if (!v) return;
        values_[static_cast<std::size_t>(i)] = *v;
        start = bar + 1;
    }
    dataReady_ = true;
    if (!toldWrapped && setType_ == DripFeed && lastPoint_ == 0) wrapped_ = true;
}

// Relies on ToString writing name first and in single quotes.
bool Series::IsTypeOf(const std::string& value) const { return numbers::startsWith(value, "<series name='"); }

}  // namespace qlmtCharts
