// Faults the fuzzers found, each with the input that showed it.
#include "TAL4Utilities/ControlsShared.h"
#include "TAL4Utilities/XMLShared.h"

#include "qlm/Error.h"
#include "qlmtest/Errors.h"
#include "qlmtest/TestSupport.h"

#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace TAL4Utilities;

// A number of a saved list or tree state beyond the range of int is refused
// with an overflow.
TEST(FuzzFindings, ListStateNumberBeyondTheRangeOfInt)
{
    ControlsShared controls;
    // A column position and a column width, as the list target found them.
    for (const char* name : {"list-alignment-overflow.xml", "list-width-overflow.xml"}) {
        SCOPED_TRACE(name);
        const std::string text = qlmtest::readFile(qlmtest::sourceDir() / "base/TAL4Utilities/tests/fuzz-findings" / name);
        QTreeWidget list;
        EXPECT_EQ(qlmtest::errorNumber([&] { controls.DeSerializeListView(text, list); }), qlm::errc::Overflow);
    }

    QTreeWidget tree;
    const std::string treeText = "<TreeView type=\"TreeView\"><node key=\"a\" text=\"A\" image=\"1e300\" selimage=\"\" "
                                 "expimage=\"\"/></TreeView>";
    EXPECT_EQ(qlmtest::errorNumber([&] { controls.DeSerializeTreeView(treeText, tree); }), qlm::errc::Overflow);
}

namespace {

// A tree node with every attribute, as the tree saves it.
std::string node(const std::string& key, const std::string& inner = {})
{
    return "<node key=\"" + key + "\" text=\"t\" image=\"\" selimage=\"\" expimage=\"\" sorted=\"0\" "
           "bkcolor=\"16777215\" frcolor=\"0\" bold=\"0\" checked=\"0\" tag=\"\" selected=\"0\" expanded=\"0\">" +
           inner + "</node>";
}

std::string tree(const std::string& nodes) { return "<TreeView type=\"TreeView\">" + nodes + "</TreeView>"; }

}  // namespace

// Keys that are no valid UTF-8 are held with their bad bytes replaced. Two
// keys that differ only in such bytes were both taken, and the state the
// tree then saved was refused on the next read ("Key is not unique"). They
// are now the same key on the first read already, in trees and lists.
TEST(FuzzFindings, KeysThatDifferOnlyInBadBytesAreOneKey)
{
    ControlsShared controls;
    const std::string trees[] = {
        qlmtest::readFile(qlmtest::sourceDir() / "base/TAL4Utilities/tests/fuzz-findings/tree-keys-same-once-held.xml"),
        tree(node("k\xff") + node("k\xfe")),
        tree(node("k\xff", node("k\xef\xbf\xbd"))),
    };
    for (const std::string& text : trees) {
        SCOPED_TRACE(text.substr(0, 60));
        QTreeWidget widget;
        EXPECT_EQ(qlmtest::errorNumber([&] { controls.DeSerializeTreeView(text, widget); }), 35602);
    }
    const std::string item = "<Item Bold=\"0\" Checked=\"0\" ForeColor=\"0\" Ghosted=\"0\" Icon=\"0\" Key=\"k%\" "
                             "Left=\"0\" Selected=\"0\" SmallIcon=\"0\" Tag=\"\" Text=\"t\" ToolTipText=\"\" Top=\"0\"/>";
    std::string items = item + item;
    items.replace(items.find('%'), 1, "\xff");
    items.replace(items.find('%'), 1, "\xfe");
    const std::string list = "<ListView type=\"ListView\" BackColor=\"16777215\" Checkboxes=\"0\" ForeColor=\"0\" "
                             "Sorted=\"0\" SortKey=\"0\" SortOrder=\"0\" Tag=\"\" TextBackground=\"0\" ToolTipText=\"\" "
                             "View=\"3\"><Headers/><Items>" + items + "</Items></ListView>";
    QTreeWidget listView;
    EXPECT_EQ(qlmtest::errorNumber([&] { controls.DeSerializeListView(list, listView); }), 35602);

    // One such key beside one that differs elsewhere: read, saved and read
    // again, the state stays as the tree saved it.
    QTreeWidget first, second;
    controls.DeSerializeTreeView(tree(node("k\xff") + node("j\xff")), first);
    ASSERT_EQ(first.topLevelItemCount(), 2);
    const std::string saved = XMLShared().ToXmlText(*controls.SerializeTreeView(first, "TreeView"));
    controls.DeSerializeTreeView(saved, second);
    EXPECT_EQ(XMLShared().ToXmlText(*controls.SerializeTreeView(second, "TreeView")), saved);
}
