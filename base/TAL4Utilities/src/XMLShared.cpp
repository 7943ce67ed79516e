#include "TAL4Utilities/XMLShared.h"

#include "Utility.h"

#include "CoreInterfaces/Xml.h"

#include "qlm/Error.h"

#include <cctype>
#include <sstream>

namespace TAL4Utilities {

namespace {

bool isXmlName(const std::string& name)
{
    if (name.empty()) return false;
    const auto first = static_cast<unsigned char>(name.front());
    if (!(std::isalpha(first) || first == '_' || first == ':' || first >= 0x80)) return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (!(std::isalnum(c) || c == '_' || c == ':' || c == '-' || c == '.' || c >= 0x80)) return false;
    }
    return true;
}

}  // namespace

pugi::xml_attribute XMLShared::AddAttribute(pugi::xml_document& /*pDoc*/, pugi::xml_node pNode, const std::string& pName,
                                            const std::string& pText, const std::string& /*pNamespace*/)
{
    if (!pNode) qlm::raise(91, "XMLShared", "Object variable or With block variable not set");
    if (!isXmlName(pName)) qlm::raise(qlm::errc::InvalidProcedureCall, "XMLShared", "Invalid attribute name: " + pName);
    pugi::xml_attribute attribute = pNode.attribute(pName.c_str());
    if (!attribute) attribute = pNode.append_attribute(pName.c_str());
    attribute.set_value(pText.c_str());
    return attribute;
}

pugi::xml_node XMLShared::CreateNode(pugi::xml_document& pDoc, const std::string& pName, const std::string& pText,
                                     XmlNodeType pType, const std::string& /*pNamespace*/)
{
    return AppendNode(pDoc, pName, pText, pType);
}

pugi::xml_node XMLShared::AppendNode(pugi::xml_node pParent, const std::string& pName, const std::string& pText,
                                     XmlNodeType pType)
{
    if (!pParent) qlm::raise(91, "XMLShared", "Object variable or With block variable not set");
    pugi::xml_node node;
    switch (pType) {
    case XmlNodeType::xtNode:
        if (!isXmlName(pName)) qlm::raise(qlm::errc::InvalidProcedureCall, "XMLShared", "Invalid node name: " + pName);
        node = pParent.append_child(pName.c_str());
        if (node && !pText.empty()) node.append_child(pugi::node_pcdata).set_value(pText.c_str());
        break;
    case XmlNodeType::xtNodeText:
        node = pParent.append_child(pugi::node_pcdata);
        node.set_value(pText.c_str());
        break;
    case XmlNodeType::xtNodeCDataSection:
        node = pParent.append_child(pugi::node_cdata);
        node.set_value(pText.c_str());
        break;
    case XmlNodeType::xtNodeComment:
        node = pParent.append_child(pugi::node_comment);
        node.set_value(pText.c_str());
        break;
    case XmlNodeType::xtNodeProcessingInstruction:
        if (!isXmlName(pName)) qlm::raise(qlm::errc::InvalidProcedureCall, "XMLShared", "Invalid node name: " + pName);
        node = pParent.append_child(pugi::node_pi);
        node.set_name(pName.c_str());
        node.set_value(pText.c_str());
        break;
    default:
        qlm::raise(qlm::errc::InvalidProcedureCall, "XMLShared",
                   "Unsupported node type " + std::to_string(static_cast<int>(pType)));
    }
    if (!node) qlm::raise(qlm::errc::InvalidProcedureCall, "XMLShared", "The node cannot be placed here: " + pName);
    return node;
}

std::string XMLShared::XmlTextToVbStr(const std::string& pStr)
{
    if (pStr.find("\r\n") != std::string::npos) return pStr;
    return detail::replaceAll(pStr, "\n", "\r\n");
}

std::string XMLShared::GetNodeText(const pugi::xml_node& pNode)
{
    if (!pNode) qlm::raise(91, "XMLShared", "Object variable or With block variable not set");
    return XmlTextToVbStr(CoreInterfaces::nodeText(pNode));
}

std::string XMLShared::Escape(const std::string& p_str)
{
    std::string out;
    out.reserve(p_str.size());
    for (const char c : p_str) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\'': out += "&apos;"; break;
        case '"': out += "&quot;"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string XMLShared::Unescape(const std::string& p_str)
{
    static const std::pair<const char*, char> Entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}, {"&quot;", '"'}};
    std::string out;
    out.reserve(p_str.size());
    for (std::size_t i = 0; i < p_str.size();) {
        bool matched = false;
        if (p_str[i] == '&') {
            for (const auto& [entity, ch] : Entities) {
                if (p_str.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
                    out += ch;
                    i += std::char_traits<char>::length(entity);
                    matched = true;
                    break;
                }
            }
        }
        if (!matched) out += p_str[i++];
    }
    return out;
}

pugi::xml_node XMLShared::FindNode(const pugi::xml_node& dom, const std::string& path, const std::string& attributeName,
                                   const std::string& attributeValue)
{
    if (!dom) qlm::raise(91, "XMLShared", "Object variable or With block variable not set");
    if (attributeName.empty() || attributeValue.empty()) return CoreInterfaces::selectNode(dom, path);
    if (!isXmlName(attributeName))
        qlm::raise(qlm::errc::InvalidProcedureCall, "XMLShared", "Invalid attribute name: " + attributeName);
    pugi::xpath_variable_set vars;
    vars.set("value", attributeValue.c_str());
    return CoreInterfaces::selectNode(dom, path + "[@" + attributeName + "=$value]", &vars);
}

std::vector<pugi::xml_node> XMLShared::FindNodes(const pugi::xml_node& dom, const std::string& path)
{
    if (!dom) qlm::raise(91, "XMLShared", "Object variable or With block variable not set");
    return CoreInterfaces::selectNodes(dom, path);
}

std::unique_ptr<pugi::xml_document> XMLShared::GetDomFromString(const std::string& xmlText)
{
    auto doc = std::make_unique<pugi::xml_document>();
    if (!doc->load_string(xmlText.c_str()) || !doc->document_element()) return nullptr;
    return doc;
}

std::string XMLShared::ToXmlText(const pugi::xml_node& node)
{
    std::ostringstream out;
    node.print(out, "", pugi::format_raw);
    return out.str();
}

}  // namespace TAL4Utilities
