/*
 * Feeds Qt trees, lists and combo boxes through ControlsShared and compares what comes out with
 * what went in. The tree and list tests build a widget, serialize it to an XML document, turn that
 * into text with XMLShared and rebuild a second widget from the text. The edge-case tests hand in
 * empty, foreign or faulty documents and check what is raised and what stays in the target widget.
 * The combo box test needs no XML and works on two collections paired by position.
 */
#include "TAL4Utilities/ControlsShared.h"
#include "TreeNodes.h"

#include "TAL4Utilities/XMLShared.h"

#include "qlm/Error.h"
#include "qlmtest/TestSupport.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using namespace TAL4Utilities;

using controls_test::node;

// A stable description of a tree for comparisons.
std::string describe(const QTreeWidgetItem& item, int depth)
{
    // One line per item, indented two spaces per level. A role that was not set reads as an empty
    // string, so an item without images gives "img=|sel=|exp=" and can be told from one whose
    // image is 0.
    std::string s = std::string(static_cast<std::size_t>(depth) * 2, ' ') + item.data(0, roles::Key).toString().toStdString() +
                    "|" + item.text(0).toStdString() + "|img=" + item.data(0, roles::Image).toString().toStdString() +
                    "|sel=" + item.data(0, roles::SelectedImage).toString().toStdString() +
                    "|exp=" + item.data(0, roles::ExpandedImage).toString().toStdString() +
                    "|bold=" + std::to_string(item.font(0).bold()) + "|chk=" + std::to_string(item.checkState(0) == Qt::Checked) +
                    "|tag=" + item.data(0, roles::Tag).toString().toStdString() + "|fg=" +
                    item.foreground(0).color().name().toStdString() + "|expanded=" + std::to_string(item.isExpanded()) +
                    "|selected=" + std::to_string(item.isSelected()) + "\n";
    // Children follow directly below their parent in sibling order, so a moved or re-nested item
    // changes the text even when its own data is the same.
    for (int i = 0; i < item.childCount(); ++i) s += describe(*item.child(i), depth + 1);
    return s;
}

// Starts the recursion at depth 0 for the top-level items. A tree without items gives an empty
// string.
std::string describe(const QTreeWidget& tree)
{
    std::string s;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) s += describe(*tree.topLevelItem(i), 0);
    return s;
}

// The comparison is between two describe() texts, one taken before serializing and one from the
// rebuilt widget. A property that describe() leaves out is not covered here.
TEST(ControlsShared, TreeStateRoundTrips)
{
    QTreeWidget tree;
    tree.setHeaderHidden(true);
    tree.resize(320, 220);
    QTreeWidgetItem* runs = node(nullptr, &tree, "runs", "Runs");
    // The selected image is deliberately left unset on this item. It is the one property that does
    // not come back as it was, and the expected text is adjusted for it below.
    runs->setData(0, roles::Image, 1);
    runs->setData(0, roles::ExpandedImage, 2);
    // The angle brackets, ampersand and quotes have to be escaped inside an XML attribute and
    // unescaped again on the way back.
    QTreeWidgetItem* a = node(runs, nullptr, "run:a", "Run <A> & \"B\"");
    a->setData(0, roles::Tag, "C:\\runs\\a.evx");
    a->setCheckState(0, Qt::Checked);
    QFont bold = a->font(0);
    bold.setBold(true);
    a->setFont(0, bold);
    a->setForeground(0, QColor(200, 10, 20));
    QTreeWidgetItem* model = node(a, nullptr, "m1", "Model 1");
    // An empty key is allowed for a node and must survive as an empty key.
    node(nullptr, &tree, "", "No key");
    runs->setExpanded(true);
    a->setExpanded(true);
    model->setSelected(true);
    tree.show();
    qlmtest::screenshot(tree, "ControlsShared_tree_before");
    // Taken after the expanded and selected states are set, since both are part of the
    // description.
    const std::string before = describe(tree);

    ControlsShared controls;
    XMLShared xml;
    auto doc = controls.SerializeTreeView(tree, "TreeView");
    const std::string text = xml.ToXmlText(*doc);
    // selimage is "1" although no selected image was set: the writer falls back to the normal
    // image. The expanded image has its own value, 2, and keeps it.
    EXPECT_NE(text.find("<TreeView type=\"TreeView\"><node key=\"runs\" text=\"Runs\" image=\"1\" selimage=\"1\" expimage=\"2\""),
              std::string::npos)
        << text;
    // A node without images keeps "image" empty and so do the other two.
    EXPECT_NE(text.find("key=\"\" text=\"No key\" image=\"\" selimage=\"\" expimage=\"\""), std::string::npos) << text;

    QTreeWidget restored;
    restored.setHeaderHidden(true);
    restored.resize(320, 220);
    node(nullptr, &restored, "old", "Old entry");  // cleared by the rebuild
    controls.DeSerializeTreeView(text, restored);
    restored.show();
    qlmtest::screenshot(restored, "ControlsShared_tree_after");
    // An unset selected image comes back as the normal one.
    std::string expected = before;
    // The searched text is 11 characters long, hence the count. "runs" is the only item with image
    // 1, so the first hit is the right one. Without a hit, find gives npos and replace throws
    // std::out_of_range, which fails the test.
    expected.replace(expected.find("img=1|sel=|"), 11, "img=1|sel=1|");
    EXPECT_EQ(describe(restored), expected);
}

// The steps share one tree and build on each other: the item count checked after a refused
// document is the one left by the last successful rebuild.
TEST(ControlsShared, TreeRebuildEdgeCases)
{
    ControlsShared controls;
    QTreeWidget empty;
    XMLShared xml;
    const std::string emptyText = xml.ToXmlText(*controls.SerializeTreeView(empty, "TreeView"));
    // A tree without items still gives a valid document, a root element with its type and no
    // children.
    EXPECT_EQ(emptyText, "<TreeView type=\"TreeView\"/>");

    QTreeWidget tree;
    node(nullptr, &tree, "k", "t");
    // An empty but valid document is a real rebuild, so the item "k" is removed. This differs from
    // empty text, which leaves the tree as it is.
    controls.DeSerializeTreeView(emptyText, tree);
    EXPECT_EQ(tree.topLevelItemCount(), 0);

    // Gives the next rebuild something to clear. The document holds one node, so a count of 1
    // afterwards means the old item went; had it stayed, the count would be 2.
    node(nullptr, &tree, "k", "t");
    // Images are set only when "image" is not empty.
    controls.DeSerializeTreeView(
        "<TreeView type='TreeView'><node key='a' text='A' image='' selimage='4' expimage='5' sorted='0' bkcolor='16777215' "
        "frcolor='0' bold='0' checked='0' tag='' selected='0' expanded='0'/></TreeView>",
        tree);
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    // The document says selimage='4', yet the role stays unset because image is empty.
    EXPECT_FALSE(tree.topLevelItem(0)->data(0, roles::SelectedImage).isValid());

    // Wrong documents raise 13 and leave the control as it was.
    for (const char* bad : {"<TreeView type='TreeView' extra='1'/>", "<TreeView type='ListView'/>"}) {
        // Written as try and catch because the error number matters as well as the throw.
        // ADD_FAILURE does not leave the test, so the second document is tried even if the first
        // is wrongly accepted.
        try {
            controls.DeSerializeTreeView(bad, tree);
            ADD_FAILURE() << bad;
        } catch (const qlm::Error& e) {
            EXPECT_EQ(e.number(), 13);
        }
        // The one item is node "a" from the rebuild above. A rebuild that cleared the tree before
        // checking the root would give 0.
        EXPECT_EQ(tree.topLevelItemCount(), 1);
    }
    // Text that is empty or no XML does nothing.
    controls.DeSerializeTreeView("", tree);
    // No try block here: an exception from malformed text would fail the test.
    controls.DeSerializeTreeView("<not xml", tree);
    EXPECT_EQ(tree.topLevelItemCount(), 1);
    // A key that is already there is refused.
    EXPECT_THROW(controls.DeSerializeTreeView(
                     "<TreeView type='TreeView'><node key='a' text='A' image='' selimage='' expimage='' sorted='0' "
                     "bkcolor='0' frcolor='0' bold='0' checked='0' tag='' selected='0' expanded='0'/><node key='a' "
                     "text='B' image='' selimage='' expimage='' sorted='0' bkcolor='0' frcolor='0' bold='0' checked='0' "
                     "tag='' selected='0' expanded='0'/></TreeView>",
                     tree),
                 qlm::Error);
}

// Fills a three-column list with a mix of set and unset properties, so that the tests see both a
// value and its absence. The row and column numbers used here are relied on by the checks in the
// tests that call it.
void fillList(QTreeWidget& lv)
{
    lv.setProperty("Checkboxes", true);
    lv.setProperty("Tag", "columns");
    lv.setColumnCount(3);
    lv.setHeaderLabels({"Column", "Role", "Type"});
    // The key, image and alignment go to different columns, so a value restored to the wrong
    // column is noticed.
    lv.headerItem()->setData(0, roles::Key, "col");
    lv.headerItem()->setData(1, roles::Image, 2);
    lv.headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    lv.setColumnWidth(0, 140);
    lv.setColumnWidth(1, 90);
    lv.setColumnWidth(2, 70);
    const char* rows[][3] = {{"d0", "Input", "Double"}, {"d1", "Input", "Double"}, {"y", "Predictable", "Double"}};
    int i = 0;
    for (const auto& r : rows) {
        // Passing the list as parent appends the item and hands it over to the list, which deletes
        // it.
        auto* item = new QTreeWidgetItem(&lv);
        item->setData(0, roles::Key, QString("k%1").arg(i));
        item->setText(0, r[0]);
        item->setText(1, r[1]);
        item->setText(2, r[2]);
        item->setCheckState(0, i == 2 ? Qt::Checked : Qt::Unchecked);
        // Gives 0, 12.5 and 25. The middle value shows that fractions are kept and written with a
        // decimal point.
        item->setData(0, roles::Left, 12.5 * i);
        // Row 0 gets the valid value 0, which the document cannot tell from "no icon"; rows 1 and
        // 2 get real ones.
        item->setData(1, roles::Image, i);
        item->setToolTip(2, "type of " + QString(r[0]));
        ++i;
    }
    QFont bold = lv.topLevelItem(2)->font(0);
    bold.setBold(true);
    lv.topLevelItem(2)->setFont(0, bold);
    // Clears the enabled bit of the middle row and keeps its other flags, so one disabled row
    // stands between two enabled ones.
    lv.topLevelItem(1)->setFlags(lv.topLevelItem(1)->flags() & ~Qt::ItemIsEnabled);
}

TEST(ControlsShared, ListStateRoundTrips)
{
    QTreeWidget lv;
    lv.resize(360, 160);
    fillList(lv);
    lv.show();
    qlmtest::screenshot(lv, "ControlsShared_list_before");
    ControlsShared controls;
    XMLShared xml;
    const std::string text = xml.ToXmlText(*controls.SerializeListView(lv, "ListView"));
    // Column 0 has no image, alignment or tag, which shows how missing values are written: 0 for
    // the numbers and empty for the tag. Position counts from 1, so the first column is 1.
    EXPECT_NE(text.find("<Header Alignment=\"0\" Icon=\"0\" Key=\"col\" Position=\"1\" Tag=\"\" Text=\"Column\" Width=\"140\"/>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Left=\"12.5\""), std::string::npos) << text;

    QTreeWidget restored;
    restored.resize(360, 160);
    controls.DeSerializeListView(text, restored);
    restored.show();
    qlmtest::screenshot(restored, "ControlsShared_list_after");
    // The restored list was given no columns beforehand, so the three come from the document. The
    // assertion stops the test before the header is read by index.
    ASSERT_EQ(restored.columnCount(), 3);
    EXPECT_EQ(restored.headerItem()->text(1), "Role");
    EXPECT_EQ(restored.headerItem()->data(0, roles::Key).toString(), "col");
    EXPECT_EQ(restored.headerItem()->data(1, roles::Image).toInt(), 2);
    EXPECT_FALSE(restored.headerItem()->data(0, roles::Image).isValid());  // icon 0: none
    EXPECT_EQ(restored.columnWidth(0), 140);
    // The value also carries a vertical part, so the horizontal bit is masked out before
    // comparing.
    EXPECT_EQ(restored.headerItem()->textAlignment(2) & Qt::AlignRight, Qt::AlignRight);
    EXPECT_EQ(restored.property("Tag").toString(), "columns");
    ASSERT_EQ(restored.topLevelItemCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const QTreeWidgetItem* a = lv.topLevelItem(i);
        const QTreeWidgetItem* b = restored.topLevelItem(i);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(b->text(c), a->text(c));
            EXPECT_EQ(b->toolTip(c), a->toolTip(c));
        }
        EXPECT_EQ(b->data(0, roles::Key), a->data(0, roles::Key));
        EXPECT_EQ(b->checkState(0), a->checkState(0));
        EXPECT_EQ(b->font(0).bold(), a->font(0).bold());
        // The other flags are masked off; whether they come back is not checked.
        EXPECT_EQ(b->flags() & Qt::ItemIsEnabled, a->flags() & Qt::ItemIsEnabled);
        EXPECT_DOUBLE_EQ(b->data(0, roles::Left).toDouble(), a->data(0, roles::Left).toDouble());
        // Row 0 carried a valid 0 before and comes back unset, so this compares with the row
        // number and not with the original item.
        EXPECT_EQ(b->data(1, roles::Image).isValid(), i != 0);  // report icon 0: none
    }
}

TEST(ControlsShared, ListRebuildEdgeCases)
{
    ControlsShared controls;
    XMLShared xml;
    QTreeWidget lv;
    fillList(lv);
    std::string text = xml.ToXmlText(*controls.SerializeListView(lv, "ListView"));

    // Under another root name the root properties come back, the headers and items do not.
    std::string other = xml.ToXmlText(*controls.SerializeListView(lv, "Columns"));
    QTreeWidget restored;
    controls.DeSerializeListView(other, restored);
    EXPECT_EQ(restored.property("Tag").toString(), "columns");
    EXPECT_EQ(restored.topLevelItemCount(), 0);
    // A new QTreeWidget has one column, so 0 shows that the rebuild removed it although no headers
    // were read.
    EXPECT_EQ(restored.columnCount(), 0);

    // A tree document into a list and a list document into a tree raise 13, leaving the controls alone.
    QTreeWidget tree;
    // One item in the tree makes an unwanted clearing visible.
    new QTreeWidgetItem(&tree, QStringList{"keep"});
    try {
        controls.DeSerializeTreeView(text, tree);
        FAIL();
    } catch (const qlm::Error& e) {
        EXPECT_EQ(e.number(), 13);
    }
    EXPECT_EQ(tree.topLevelItemCount(), 1);
    const std::string treeText = xml.ToXmlText(*controls.SerializeTreeView(tree, "TreeView"));
    try {
        // The target is the filled list, so the count of 3 below shows that the refusal came
        // before any row was removed.
        controls.DeSerializeListView(treeText, lv);
        FAIL();
    } catch (const qlm::Error& e) {
        EXPECT_EQ(e.number(), 13);
    }
    EXPECT_EQ(lv.topLevelItemCount(), 3);
}

// Runs on one combo box throughout, so the counts and the current index carry over from step to
// step.
TEST(ControlsShared, ComboBoxes)
{
    ControlsShared controls;
    QComboBox combo;
    qlm::KeyedCollection names, indexes;
    for (const char* n : {"Text File", "ODBC", "Excel"}) names.add(n);
    for (int i : {0, 1, 4}) indexes.add(i);
    controls.EnumToComboBox(names, indexes, combo);
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(2), "Excel");
    EXPECT_EQ(combo.itemData(2).toInt(), 4);
    controls.SelectComboBoxItemData(4, combo);
    EXPECT_EQ(combo.currentIndex(), 2);
    // No line carries 9. The selection made above is dropped and not kept.
    controls.SelectComboBoxItemData(9, combo);
    EXPECT_EQ(combo.currentIndex(), -1);

    combo.setItemData(0, 4);  // two lines carry 4: the first is chosen
    controls.SelectComboBoxItemData(4, combo);
    EXPECT_EQ(combo.currentIndex(), 0);

    // Three names meet one index, so the second name has no partner.
    qlm::KeyedCollection shortIndexes;
    shortIndexes.add(0);
    EXPECT_THROW(controls.EnumToComboBox(names, shortIndexes, combo), qlm::Error);
    // The combo box held three lines before the call, so it was cleared first. The two present now
    // are the name with an index and the one whose index was missing.
    EXPECT_EQ(combo.count(), 2);  // the lines added so far stay

    qlm::KeyedCollection empty;
    controls.CollectionToComboBox(empty, combo);
    EXPECT_EQ(combo.count(), 0);
    controls.CollectionToComboBox(names, combo);
    EXPECT_EQ(combo.count(), 3);
    // Lines filled from a single collection carry no item data.
    EXPECT_FALSE(combo.itemData(0).isValid());
}

}  // namespace
