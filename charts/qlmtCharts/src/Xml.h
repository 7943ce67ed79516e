#pragma once
// Building and reading the XML fragments of the chart state.

#include <pugixml.hpp>

#include <sstream>
#include <string>

namespace qlmtCharts::xml {

// The element's text as the template writes it: single quotes, no empty-
// element tags, nothing between the nodes.
inline std::string text(const pugi::xml_node& node)
{
    std::ostringstream out;
    node.print(out, "", pugi::format_raw | pugi::format_attribute_single_quote | pugi::format_no_empty_element_tags);
    return out.str();
}

// Parses a stored fragment: no DOCTYPE, no entity expansion beyond the five
// predefined ones (pugixml never reads external entities).
inline bool parse(pugi::xml_document& doc, const std::string& value)
{
    return doc.load_buffer(value.data(), value.size(), pugi::parse_default & ~pugi::parse_doctype);
}

// The n-th attribute (0-based) of an element, or an empty handle.
inline pugi::xml_attribute attributeAt(const pugi::xml_node& node, int n)
{
    pugi::xml_attribute a = node.first_attribute();
    for (int i = 0; a && i < n; ++i) a = a.next_attribute();
    return a;
}

}  // namespace qlmtCharts::xml
