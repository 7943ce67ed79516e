#pragma once
// The few XML operations the libraries repeat, over pugixml documents. A bad
// XPath expression raises CoreInterfaces::XmlQueryError.

#include "qlm/Object.h"

#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace TAL4Utilities {

enum class XmlNodeType : int {
    xtNode = 1,
    xtAttribute = 2,
    xtNodeText = 3,
    xtNodeCDataSection = 4,
    xtNodeEntityReference = 5,
    xtNodeEntity = 6,
    xtNodeProcessingInstruction = 7,
    xtNodeComment = 8,
    xtNodeDocument = 9,
    xtNodeDocumentType = 10,
    xtFragment = 11,
    xtNodeNotation = 12,
};

class XMLShared : public qlm::Object {
public:
    // Sets attribute `pName` on `pNode` (an existing one keeps its position,
    // a new one goes last) and returns it.
    pugi::xml_attribute AddAttribute(pugi::xml_document& pDoc, pugi::xml_node pNode, const std::string& pName,
                                     const std::string& pText, const std::string& pNamespace = {});
    // A new node of the document that is not yet part of its tree of elements:
    // it waits at the document's end until the caller moves it into place
    // (xml_node::append_move). Element, text, CDATA, processing instruction
    // and comment types; others raise 5.
    pugi::xml_node CreateNode(pugi::xml_document& pDoc, const std::string& pName, const std::string& pText,
                              XmlNodeType pType = XmlNodeType::xtNode, const std::string& pNamespace = {});
    // CreateNode and move it under `pParent` in one step.
    pugi::xml_node AppendNode(pugi::xml_node pParent, const std::string& pName, const std::string& pText,
                              XmlNodeType pType = XmlNodeType::xtNode);
    // Lone line feeds become CR LF unless the text already holds a CR LF pair.
    std::string XmlTextToVbStr(const std::string& pStr);
    // The node's text (all text below it); 91 for a missing node.
    std::string GetNodeText(const pugi::xml_node& pNode);
    std::string Escape(const std::string& p_str);
    // One pass: Unescape(Escape(x)) == x.
    std::string Unescape(const std::string& p_str);
    // The first node of `path`, or with both texts given the first whose
    // attribute `attributeName` equals `attributeValue` (compared as a value,
    // never spliced into the expression). A null node when there is none.
    pugi::xml_node FindNode(const pugi::xml_node& dom, const std::string& path, const std::string& attributeName = {},
                            const std::string& attributeValue = {});
    std::vector<pugi::xml_node> FindNodes(const pugi::xml_node& dom, const std::string& path);
    // A new document from text; null when the text does not parse or has no root.
    std::unique_ptr<pugi::xml_document> GetDomFromString(const std::string& xmlText);
    // The document (or node) as XML text.
    std::string ToXmlText(const pugi::xml_node& node);
};

}  // namespace TAL4Utilities
