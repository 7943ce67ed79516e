/*
 * Keeps an axis's range, its secondary flag, its name and its number format, and turns them into a
 * one-element XML text and back. ToString and FromString share an order of attributes, not their
 * names, so the two must change together. Init sets the range and the flag and leaves name and
 * format alone.
 */
#include "qlmtCharts/Axis.h"

#include "Numbers.h"
#include "Xml.h"

#include <QLocale>

#include <cmath>

namespace qlmtCharts {

std::string Axis::MaxValueFormatted() const
{
    if (format_.empty()) return numbers::display(maximum_).toStdString();
    if (QString::fromStdString(format_).compare("percent", Qt::CaseInsensitive) == 0) {
        const QLocale locale;
        // The maximum is taken as a percentage already and is not multiplied by 100: 45 gives 45
        // and the locale's percent sign, 0.45 gives 0.
        return (locale.toString(maximum_, 'f', 0) + locale.percent()).toStdString();
    }
    return {};
}

void Axis::Init(double pMinimum, double pMaximum, bool pIsSecondaryAxis)
{
    minimum_ = pMinimum;
    maximum_ = pMaximum;
    isSecondary_ = pIsSecondaryAxis;
}

std::string Axis::ToString() const
{
    pugi::xml_document doc;
    pugi::xml_node axis = doc.append_child("axis");
    // min stays the first attribute, because IsTypeOf looks for it right after the tag name.
    axis.append_attribute("min") = numbers::toStored(minimum_).c_str();
    axis.append_attribute("max") = numbers::toStored(maximum_).c_str();
    axis.append_attribute("issecax") = isSecondary_ ? "1" : "0";
    axis.append_attribute("name") = name_.c_str();
    axis.append_attribute("format") = format_.c_str();
    return xml::text(axis);
}

void Axis::FromString(const std::string& value)
{
    if (value.empty()) return;
    pugi::xml_document doc;
    if (!xml::parse(doc, value)) return;
    const pugi::xml_node root = doc.document_element();
    pugi::xml_attribute a = root.first_attribute();
    // Positions: min, max, issecax, name, format; each field is set as soon
    // as its attribute is read, and the first missing or bad one ends it.
    if (!a) return;
    const auto min = numbers::fromStored(a.value());
    if (!min) return;
    minimum_ = *min;
    if (!(a = a.next_attribute())) return;
    const auto max = numbers::fromStored(a.value());
    if (!max) return;
    maximum_ = *max;
    if (!(a = a.next_attribute())) return;
    // Any text but 1 reads as a primary axis and does not end the read.
    isSecondary_ = std::string_view(a.value()) == "1";
    if (!(a = a.next_attribute())) return;
    name_ = a.value();
    if (!(a = a.next_attribute())) return;
    format_ = a.value();
}

bool Axis::IsTypeOf(const std::string& value) const { return numbers::startsWith(value, "<axis min='"); }

}  // namespace qlmtCharts
