/*
 * Pins down how one XML helper class treats texts, searches and new nodes. The tests are
 * independent: each makes its own XMLShared and, where it needs a tree, parses a short literal
 * document and checks that it came out before dereferencing it. Searches that find nothing give an
 * empty node and texts that cannot be parsed give an empty document, while a broken path, an
 * invalid name and a null node have to throw qlm::Error.
 */
#include "TAL4Utilities/XMLShared.h"

#include "qlm/Error.h"

#include <gtest/gtest.h>

namespace {

using TAL4Utilities::XMLShared;
using TAL4Utilities::XmlNodeType;

TEST(XMLShared, EscapeAndUnescapeRoundTrip)
{
    XMLShared xml;
    EXPECT_EQ(xml.Escape("a&b<c>d'e\"f"), "a&amp;b&lt;c&gt;d&apos;e&quot;f");
    // Several of these already look like entities: "&lt;" is escaped to "&amp;lt;" and has to come
    // back as "&lt;", not as "<".
    for (const char* text : {"", "plain", "&lt;", "&amp;lt;", "a & b < c", "&&;;", "'\"<>&", "&quot;&apos;", "&am"}) {
        EXPECT_EQ(xml.Unescape(xml.Escape(text)), text) << text;
    }
    EXPECT_EQ(xml.Unescape("&amp;lt;"), "&lt;");  // one pass
    EXPECT_EQ(xml.Unescape("&lt;b&gt; &unknown;"), "<b> &unknown;");
}

TEST(XMLShared, LineEndsOfNodeTexts)
{
    XMLShared xml;
    EXPECT_EQ(xml.XmlTextToVbStr("a\nb"), "a\r\nb");
    // A text that already holds a \r\n comes back unchanged, even the lone \n behind it.
    EXPECT_EQ(xml.XmlTextToVbStr("a\r\nb\nc"), "a\r\nb\nc");
    auto doc = xml.GetDomFromString("<r><a>x\ny<b>z</b></a></r>");
    ASSERT_TRUE(doc);
    // The texts of nested elements are joined without a separator, and the line end is converted
    // as well.
    EXPECT_EQ(xml.GetNodeText(doc->document_element().child("a")), "x\r\nyz");
    try {
        xml.GetNodeText(pugi::xml_node());
        FAIL();
    } catch (const qlm::Error& e) {
        EXPECT_EQ(e.number(), 91);
    }
}

TEST(XMLShared, FindsNodesWithoutSplicingValues)
{
    XMLShared xml;
    auto doc = xml.GetDomFromString(
        "<t><f symbol='+' idx='0'/><f symbol=\"it's\" idx='1'/><f symbol='x' idx='2'/></t>");
    ASSERT_TRUE(doc);
    EXPECT_EQ(std::string(xml.FindNode(*doc, "//f", "symbol", "it's").attribute("idx").value()), "1");
    EXPECT_EQ(std::string(xml.FindNode(*doc, "//f", "idx", "2").attribute("symbol").value()), "x");
    // Pasted between quotes into the path this value would match every f; compared as a plain text
    // it matches none.
    EXPECT_FALSE(xml.FindNode(*doc, "//f", "symbol", "x' or '1'='1"));
    // An empty attribute value searches by the path alone.
    EXPECT_EQ(std::string(xml.FindNode(*doc, "//f", "symbol", "").attribute("idx").value()), "0");
    EXPECT_FALSE(xml.FindNode(*doc, "//g"));
    EXPECT_EQ(xml.FindNodes(*doc, "//f").size(), 3u);
    EXPECT_THROW(xml.FindNode(*doc, "//f[", "", ""), qlm::Error);
    EXPECT_THROW(xml.FindNode(*doc, "//f", "bad name]", "v"), qlm::Error);
}

TEST(XMLShared, CreatesNodesAndAttributes)
{
    XMLShared xml;
    auto doc = xml.GetDomFromString("<FunctionSet><Dynamic/></FunctionSet>");
    ASSERT_TRUE(doc);
    pugi::xml_node item = xml.CreateNode(*doc, "item", "a + b");
    xml.AddAttribute(*doc, item, "idx", "0");
    xml.AddAttribute(*doc, item, "name", "Addition");
    xml.AddAttribute(*doc, item, "idx", "5");  // replaces in place
    // pugixml moves nodes only within one document, so the item has to be created from doc;
    // afterwards it hangs under Dynamic alone.
    doc->document_element().child("Dynamic").append_move(item);
    EXPECT_EQ(xml.ToXmlText(*doc), "<FunctionSet><Dynamic><item idx=\"5\" name=\"Addition\">a + b</item></Dynamic></FunctionSet>");
    xml.AppendNode(doc->document_element(), "", "c", XmlNodeType::xtNodeComment);
    xml.AppendNode(doc->document_element(), "", "<&>", XmlNodeType::xtNodeCDataSection);
    EXPECT_EQ(xml.ToXmlText(doc->document_element()),
              "<FunctionSet><Dynamic><item idx=\"5\" name=\"Addition\">a + b</item></Dynamic><!--c--><![CDATA[<&>]]></FunctionSet>");
    EXPECT_THROW(xml.CreateNode(*doc, "bad name", ""), qlm::Error);
    EXPECT_THROW(xml.CreateNode(*doc, "x", "", XmlNodeType::xtNodeNotation), qlm::Error);
}

TEST(XMLShared, DocumentsFromText)
{
    XMLShared xml;
    EXPECT_FALSE(xml.GetDomFromString(""));
    EXPECT_FALSE(xml.GetDomFromString("<a><b></a>"));
    EXPECT_FALSE(xml.GetDomFromString("<!-- only a comment -->"));
    EXPECT_TRUE(xml.GetDomFromString("<a/>"));
}

}  // namespace
