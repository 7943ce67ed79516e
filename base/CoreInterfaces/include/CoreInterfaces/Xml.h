#pragma once
// XML nodes as object references: what IConfigurationSettings::GetConfig
// answers for formats 1 and 2. Each keeps its document alive, so a node stays
// valid after the configuration is loaded again. The node handles are
// pugixml's; changes made through them change the document in memory.

#include "qlm/Error.h"
#include "qlm/Object.h"

#include <cstdint>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace CoreInterfaces {

// The number raised for an XPath expression that does not parse.
inline constexpr std::int32_t XmlQueryError = -2147467259;

using XmlDocumentPtr = std::shared_ptr<pugi::xml_document>;

class XmlNode : public qlm::Object {
public:
    XmlNode(XmlDocumentPtr document, pugi::xml_node node) : document_(std::move(document)), node_(node) {}
    pugi::xml_node node() const { return node_; }
    const XmlDocumentPtr& document() const { return document_; }

private:
    XmlDocumentPtr document_;
    pugi::xml_node node_;
};

class XmlNodeList : public qlm::Object {
public:
    XmlNodeList(XmlDocumentPtr document, std::vector<pugi::xml_node> nodes)
        : document_(std::move(document)), nodes_(std::move(nodes))
    {
    }
    std::size_t length() const { return nodes_.size(); }
    pugi::xml_node item(std::size_t index) const { return nodes_.at(index); }
    auto begin() const { return nodes_.begin(); }
    auto end() const { return nodes_.end(); }
    const XmlDocumentPtr& document() const { return document_; }

private:
    XmlDocumentPtr document_;
    std::vector<pugi::xml_node> nodes_;
};

// The nodes that an XPath expression selects from context, in document order.
// Variables ($name) come from variables. A bad expression raises XmlQueryError.
inline std::vector<pugi::xml_node> selectNodes(pugi::xml_node context, const std::string& path,
                                               pugi::xpath_variable_set* variables = nullptr)
{
    std::vector<pugi::xml_node> result;
    try {
        pugi::xpath_query query(path.c_str(), variables);
        pugi::xpath_node_set set = query.evaluate_node_set(context);
        set.sort();
        for (const auto& item : set)
            if (item.node()) result.push_back(item.node());
    } catch (const pugi::xpath_exception& e) {
        qlm::raise(XmlQueryError, "XPath", std::string("Invalid path \"") + path + "\": " + e.what());
    }
    return result;
}

inline pugi::xml_node selectNode(pugi::xml_node context, const std::string& path,
                                 pugi::xpath_variable_set* variables = nullptr)
{
    const auto nodes = selectNodes(context, path, variables);
    return nodes.empty() ? pugi::xml_node() : nodes.front();
}

// The text of a node as the document object model gives it: for an element,
// all the text below it joined in document order.
inline std::string nodeText(pugi::xml_node node)
{
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) return node.value();
    std::string text;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) text += nodeText(child);
    return text;
}

}  // namespace CoreInterfaces
