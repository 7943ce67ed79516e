/*
 * Turns the state of tree and list widgets into pugixml documents and rebuilds the widgets from
 * them, and fills and searches combo boxes. Trees and lists are both QTreeWidget; what Qt has no
 * field for is kept in item data roles and dynamic widget properties. Writing builds a root
 * element, gives it a type attribute and appends one element per node, header or item. Reading
 * checks that root first, then clears the widget, then rebuilds it in document order. Some
 * attributes are read back by position, so the writing order in the serializers is part of the
 * format.
 */
#include "TAL4Utilities/ControlsShared.h"

#include "TAL4Utilities/XMLShared.h"
#include "Utility.h"

#include "CoreInterfaces/Xml.h"

#include "qlm/Error.h"
#include "qlm/NumberForm.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTreeWidget>

#include <limits>
#include <QTreeWidgetItemIterator>
#include <vector>

namespace TAL4Utilities {

namespace {

// Passed as the source name with the errors raised here.
constexpr const char* Source = "ControlsShared";

// Flags are stored as "1" and "0". Reading takes exactly "1" as true, so "true", "-1" or a missing
// attribute all count as false.
std::string flag(bool value) { return value ? "1" : "0"; }
bool isFlag(const std::string& text) { return text == "1"; }

// Packs a colour with red in the lowest byte, then green, then blue: red 255, green 128, blue 0
// gives 255 + 128 * 256 = 33023. Alpha is not stored.
std::int64_t colorNumber(const QColor& c)
{
    return static_cast<std::int64_t>(c.red()) | (static_cast<std::int64_t>(c.green()) << 8) |
           (static_cast<std::int64_t>(c.blue()) << 16);
}

// Reverses colorNumber: 33023 gives red 33023 & 0xFF = 255, green (33023 >> 8) & 0xFF = 128 and
// blue 0. Bits above the lowest 24 are ignored, and text that is no integer raises a type
// mismatch.
QColor colorOf(const std::string& text)
{
    const auto n = qlm::number::parseInteger(text);
    if (!n) qlm::raise(qlm::errc::TypeMismatch, Source, "Type mismatch: \"" + text + "\" is no colour");
    return QColor(static_cast<int>(*n & 0xFF), static_cast<int>((*n >> 8) & 0xFF), static_cast<int>((*n >> 16) & 0xFF));
}

// A stored number as an int: 6 when it lies beyond the range of int.
int inRange(double value, const std::string& text)
{
    // The test is written as a negated "within range" so that a NaN, for which every comparison is
    // false, is refused too. It must come before the cast, which is undefined for values an int
    // cannot hold.
    if (!(value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()))
        qlm::raise(qlm::errc::Overflow, Source, "Overflow: \"" + text + "\" is too large");
    // The cast drops any fraction, so 120.7 becomes 120. wholeNumber rounds before it gets here;
    // the column width in DeSerializeListView2 does not.
    return static_cast<int>(value);
}

// Reads icons, codes and positions. The value is rounded first and range-checked afterwards, so
// 2147483647.4 still fits as 2147483647.
int wholeNumber(const std::string& text)
{
    const auto n = qlm::number::parse(text);
    if (!n) qlm::raise(qlm::errc::TypeMismatch, Source, "Type mismatch: \"" + text + "\" is no number");
    return inRange(qlm::roundHalfEven(*n), text);
}

// Keeps the fraction, for the Left and Top values and for widths, which inRange then narrows.
double realNumber(const std::string& text)
{
    const auto n = qlm::number::parse(text);
    if (!n) qlm::raise(qlm::errc::TypeMismatch, Source, "Type mismatch: \"" + text + "\" is no number");
    return *n;
}

// A role or property that was never set is an invalid QVariant, which gives "" here and 0 in
// numberText.
std::string text(const QVariant& value) { return value.toString().toStdString(); }
std::string numberText(const QVariant& value) { return qlm::number::toText(value.toDouble()); }

std::string roleText(const QTreeWidgetItem& item, int column, int role) { return text(item.data(column, role)); }
// An icon that was never set is written as "0". The list reader leaves the role unset for 0, so
// "no icon" and icon 0 come back alike.
std::string iconText(const QTreeWidgetItem& item, int column, int role)
{
    const QVariant v = item.data(column, role);
    return v.isValid() ? qlm::number::toText(static_cast<std::int64_t>(v.toInt())) : std::string("0");
}

// A widget can carry its own type name in the "typeName" property; the fallback applies when that
// is unset or empty. Saving and restoring must see the same name, because checkRoot compares the
// stored one with it.
std::string typeName(const QWidget& widget, const char* fallback)
{
    const QVariant name = widget.property("typeName");
    return name.isValid() && !name.toString().isEmpty() ? name.toString().toStdString() : std::string(fallback);
}

// The root is made by parsing "<name/>" rather than by setting a name on a node, so that a name
// the parser rejects, such as an empty one, raises an error here. The caller owns the document.
std::unique_ptr<pugi::xml_document> newDocument(const std::string& rootName)
{
    auto doc = std::make_unique<pugi::xml_document>();
    const std::string rootText = "<" + rootName + "/>";
    if (!doc->load_string(rootText.c_str()) || !doc->document_element())
        qlm::raise(qlm::errc::InvalidProcedureCall, Source, "Invalid root element name: " + rootName);
    return doc;
}

// An item without a brush of its own is saved with the widget's palette colour. On reading that
// colour is set as the item's own brush, so a restored item no longer follows later palette
// changes.
std::string brushColor(const QBrush& brush, const QColor& fallback)
{
    return qlm::number::toText(colorNumber(brush.style() == Qt::NoBrush ? fallback : brush.color()));
}

// Counts by walking the attributes; checkRoot uses the number to tell the two kinds of state
// apart.
int attributeCount(const pugi::xml_node& node)
{
    int n = 0;
    for ([[maybe_unused]] const auto& a : node.attributes()) ++n;
    return n;
}

// A saved state rebuilds only a control of its own kind and type.
void checkRoot(const pugi::xml_node& root, int attributes, const std::string& type)
{
    // A tree root has 1 attribute and a list root 11, with the type first in both. Adding a root
    // attribute in a serializer means changing the number its reader passes here. The element's
    // name plays no part in this test.
    if (attributeCount(root) != attributes || detail::attributeAt(root, 0) != type)
        qlm::raise(qlm::errc::TypeMismatch, Source, "Type mismatch");
}

// Keys are compared as the control holds them: a key that is no valid UTF-8
// is held with its bad bytes replaced, so two keys that differ only there
// are the same key.
bool keyTaken(QTreeWidget& tree, const QString& key)
{
    // Items without a key are allowed in any number, so the empty key never counts as taken.
    if (key.isEmpty()) return false;
    // Walks every item at every depth, so a key is unique in the whole tree and not just among
    // siblings. The walk is repeated for each keyed item added, so the cost of a rebuild grows
    // with the square of the number of items.
    for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
        if ((*it)->data(0, roles::Key).toString() == key) return true;
    }
    return false;
}

QTreeWidgetItem* addItem(QTreeWidget& tree, QTreeWidgetItem* parent, const std::string& key, const std::string& caption)
{
    const QString held = QString::fromStdString(key);
    // Tested before the item is created, because the constructors below insert it into the tree at
    // once and a refused key would otherwise leave an item behind.
    if (keyTaken(tree, held)) qlm::raise(35602, Source, "Key is not unique in collection: " + held.toStdString());
    // The parent item, or the tree for a top-level item, owns the new item; the returned pointer
    // is for filling it in only.
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(&tree);
    item->setData(0, roles::Key, held);
    item->setText(0, QString::fromStdString(caption));
    return item;
}

void setBold(QTreeWidgetItem& item, int column, bool bold)
{
    // font() returns a copy, so the changed font has to be set back. Starting from the item's
    // current font keeps its family and size.
    QFont font = item.font(column);
    font.setBold(bold);
    item.setFont(column, font);
}

// --- tree -----------------------------------------------------------------

void serializeTreeNode(const QTreeWidgetItem& node, pugi::xml_node parent, pugi::xml_document& doc, XMLShared& xml,
                       const QTreeWidget& tree)
{
    // The element is appended before the children are visited, so the XML nests as the tree does
    // and siblings keep their order.
    pugi::xml_node element = xml.AppendNode(parent, "node", "");
    const QVariant image = node.data(0, roles::Image);
    const std::string imageText = image.isValid() ? qlm::number::toText(static_cast<std::int64_t>(image.toInt())) : "";
    // The selected and expanded images fall back to the normal image: with image 3 and no others
    // set, all three attributes are "3". The reader relies on this, as it parses all three as
    // numbers once the first is not empty.
    auto imageOr = [&](int role) {
        const QVariant v = node.data(0, role);
        return v.isValid() ? qlm::number::toText(static_cast<std::int64_t>(v.toInt())) : imageText;
    };
    // From here to "expanded" the order is fixed: deserializeTreeNode reads these thirteen
    // attributes by index, key at 0 and expanded at 12. Inserting or moving one shifts the meaning
    // of those after it.
    xml.AddAttribute(doc, element, "key", roleText(node, 0, roles::Key));
    xml.AddAttribute(doc, element, "text", node.text(0).toStdString());
    xml.AddAttribute(doc, element, "image", imageText);
    xml.AddAttribute(doc, element, "selimage", imageOr(roles::SelectedImage));
    xml.AddAttribute(doc, element, "expimage", imageOr(roles::ExpandedImage));
    xml.AddAttribute(doc, element, "sorted", flag(node.data(0, roles::Sorted).toBool()));
    xml.AddAttribute(doc, element, "bkcolor", brushColor(node.background(0), tree.palette().color(QPalette::Base)));
    xml.AddAttribute(doc, element, "frcolor", brushColor(node.foreground(0), tree.palette().color(QPalette::Text)));
    xml.AddAttribute(doc, element, "bold", flag(node.font(0).bold()));
    xml.AddAttribute(doc, element, "checked", flag(node.checkState(0) == Qt::Checked));
    xml.AddAttribute(doc, element, "tag", roleText(node, 0, roles::Tag));
    xml.AddAttribute(doc, element, "selected", flag(node.isSelected()));
    xml.AddAttribute(doc, element, "expanded", flag(node.isExpanded()));
    for (int i = 0; i < node.childCount(); ++i) serializeTreeNode(*node.child(i), element, doc, xml, tree);
}

void deserializeTreeNode(const pugi::xml_node& element, QTreeWidgetItem* parent, QTreeWidget& tree)
{
    if (!element) return;
    using detail::attributeAt;
    QTreeWidgetItem* node = addItem(tree, parent, attributeAt(element, 0), attributeAt(element, 1));
    // An empty image attribute means the node had no image. The whole group is then skipped, since
    // wholeNumber raises on text that is no number.
    if (!attributeAt(element, 2).empty()) {
        node->setData(0, roles::Image, wholeNumber(attributeAt(element, 2)));
        node->setData(0, roles::SelectedImage, wholeNumber(attributeAt(element, 3)));
        node->setData(0, roles::ExpandedImage, wholeNumber(attributeAt(element, 4)));
    }
    node->setData(0, roles::Sorted, isFlag(attributeAt(element, 5)));
    node->setBackground(0, colorOf(attributeAt(element, 6)));
    node->setForeground(0, colorOf(attributeAt(element, 7)));
    setBold(*node, 0, isFlag(attributeAt(element, 8)));
    // A check box appears only where one was ticked, or everywhere in a tree with check boxes.
    if (isFlag(attributeAt(element, 9))) node->setCheckState(0, Qt::Checked);
    else if (tree.property("Checkboxes").toBool()) node->setCheckState(0, Qt::Unchecked);
    node->setData(0, roles::Tag, QString::fromStdString(attributeAt(element, 10)));
    node->setSelected(isFlag(attributeAt(element, 11)));
    node->setExpanded(isFlag(attributeAt(element, 12)));
    // Brings selected and expanded nodes into view as they are restored; with several, the last
    // one decides where the tree ends up. Qt also opens collapsed ancestors when it scrolls to an
    // item.
    if (node->isSelected() || node->isExpanded()) tree.scrollToItem(node);
    // Each child element becomes a child node whatever its name; text and comments between
    // elements are skipped.
    for (const pugi::xml_node& child : element.children()) {
        if (child.type() == pugi::node_element) deserializeTreeNode(child, node, tree);
    }
}

// --- list -----------------------------------------------------------------

int alignmentCode(const QVariant& alignment)
{
    const int a = alignment.toInt();
    if (a & Qt::AlignRight) return 1;
    if (a & Qt::AlignHCenter) return 2;
    return 0;
}

// Reverses alignmentCode; a code other than 1 or 2 reads as left.
Qt::Alignment alignmentOf(int code)
{
    switch (code) {
    case 1: return Qt::AlignRight | Qt::AlignVCenter;
    case 2: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// The switch is a dynamic property and not a Qt setting; a list without the property counts as
// having no check boxes.
bool hasCheckboxes(const QTreeWidget& lv) { return lv.property("Checkboxes").toBool(); }

}  // namespace

// The caller chooses the root element's name, but what DeSerializeTreeView2 checks is the "type"
// attribute. It must stay the only attribute on the root.
std::unique_ptr<pugi::xml_document> ControlsShared::SerializeTreeView(QTreeWidget& tv, const std::string& objTypeName)
{
    auto doc = newDocument(objTypeName);
    XMLShared xml;
    pugi::xml_node root = doc->document_element();
    xml.AddAttribute(*doc, root, "type", typeName(tv, "TreeView"));
    for (int i = 0; i < tv.topLevelItemCount(); ++i) serializeTreeNode(*tv.topLevelItem(i), root, *doc, xml, tv);
    return doc;
}

void ControlsShared::DeSerializeTreeView(const std::string& content, QTreeWidget& treeView)
{
    // Empty text, text that is no XML and a document without a root do nothing.
    if (const auto doc = XMLShared().GetDomFromString(content)) DeSerializeTreeView2(doc->document_element(), treeView);
}

void ControlsShared::DeSerializeTreeView2(const pugi::xml_node& rootNode, QTreeWidget& treeView)
{
    if (!rootNode) return;
    // Checked before the clear, so a state of another kind or type leaves the tree as it was. An
    // error in a single node comes later, when the old content is gone and the nodes read before
    // it are already in place.
    checkRoot(rootNode, 1, typeName(treeView, "TreeView"));
    treeView.clear();
    for (const pugi::xml_node& child : rootNode.children()) {
        if (child.type() == pugi::node_element) deserializeTreeNode(child, nullptr, treeView);
    }
}

// Headers are written in logical column order, with the place on screen as a separate number, and
// items follow in their current order. Pass "ListView" as the root name if the result is to be
// read back, because DeSerializeListView2 looks for headers and items under an element of that
// name.
std::unique_ptr<pugi::xml_document> ControlsShared::SerializeListView(QTreeWidget& lv, const std::string& objTypeName)
{
    auto doc = newDocument(objTypeName);
    XMLShared xml;
    pugi::xml_node root = doc->document_element();
    const QTreeWidgetItem* header = lv.headerItem();
    const bool checkboxes = hasCheckboxes(lv);
    xml.AddAttribute(*doc, root, "type", typeName(lv, "ListView"));
    xml.AddAttribute(*doc, root, "BackColor", qlm::number::toText(colorNumber(lv.palette().color(QPalette::Base))));
    xml.AddAttribute(*doc, root, "Checkboxes", flag(checkboxes));
    xml.AddAttribute(*doc, root, "ForeColor", qlm::number::toText(colorNumber(lv.palette().color(QPalette::Text))));
    xml.AddAttribute(*doc, root, "Sorted", flag(lv.isSortingEnabled()));
    // A negative sort column, meaning none, is written as 0.
    xml.AddAttribute(*doc, root, "SortKey", qlm::number::toText(static_cast<std::int64_t>(std::max(0, lv.sortColumn()))));
    xml.AddAttribute(*doc, root, "SortOrder",
                     qlm::number::toText(static_cast<std::int64_t>(lv.header()->sortIndicatorOrder() == Qt::DescendingOrder)));
    xml.AddAttribute(*doc, root, "Tag", text(lv.property("Tag")));
    xml.AddAttribute(*doc, root, "TextBackground", lv.property("TextBackground").isValid() ? text(lv.property("TextBackground")) : "0");
    xml.AddAttribute(*doc, root, "ToolTipText", lv.toolTip().toStdString());
    xml.AddAttribute(*doc, root, "View", lv.property("View").isValid() ? text(lv.property("View")) : "3");

    pugi::xml_node headers = xml.AppendNode(root, "Headers", "");
    for (int c = 0; c < lv.columnCount(); ++c) {
        pugi::xml_node h = xml.AppendNode(headers, "Header", "");
        // Header attributes are read back by index, Alignment at 0 to Width at 6, so their order
        // matters. Those of items and subitems are read by name.
        xml.AddAttribute(*doc, h, "Alignment", qlm::number::toText(static_cast<std::int64_t>(alignmentCode(header->data(c, Qt::TextAlignmentRole)))));
        xml.AddAttribute(*doc, h, "Icon", iconText(*header, c, roles::Image));
        xml.AddAttribute(*doc, h, "Key", roleText(*header, c, roles::Key));
        // Counted from 1 and taken from the screen order: a column dragged to the far left is
        // stored as 1 whatever its logical index.
        xml.AddAttribute(*doc, h, "Position", qlm::number::toText(static_cast<std::int64_t>(lv.header()->visualIndex(c) + 1)));
        xml.AddAttribute(*doc, h, "Tag", roleText(*header, c, roles::Tag));
        xml.AddAttribute(*doc, h, "Text", header->text(c).toStdString());
        xml.AddAttribute(*doc, h, "Width", qlm::number::toText(static_cast<double>(lv.columnWidth(c))));
    }
    pugi::xml_node items = xml.AppendNode(root, "Items", "");
    for (int i = 0; i < lv.topLevelItemCount(); ++i) {
        const QTreeWidgetItem& item = *lv.topLevelItem(i);
        pugi::xml_node e = xml.AppendNode(items, "Item", "");
        // With check boxes the tick is the item's check state. Without them it sits in a data
        // role, because setting a check state would make Qt draw a box.
        const bool checked = checkboxes ? item.checkState(0) == Qt::Checked : item.data(0, roles::Checked).toBool();
        xml.AddAttribute(*doc, e, "Bold", flag(item.font(0).bold()));
        xml.AddAttribute(*doc, e, "Checked", flag(checked));
        xml.AddAttribute(*doc, e, "ForeColor", brushColor(item.foreground(0), lv.palette().color(QPalette::Text)));
        xml.AddAttribute(*doc, e, "Ghosted", flag(!(item.flags() & Qt::ItemIsEnabled)));
        xml.AddAttribute(*doc, e, "Icon", iconText(item, 0, roles::Image));
        xml.AddAttribute(*doc, e, "Key", roleText(item, 0, roles::Key));
        xml.AddAttribute(*doc, e, "Left", numberText(item.data(0, roles::Left)));
        xml.AddAttribute(*doc, e, "Selected", flag(item.isSelected()));
        xml.AddAttribute(*doc, e, "SmallIcon", iconText(item, 0, roles::SmallIcon));
        xml.AddAttribute(*doc, e, "Tag", roleText(item, 0, roles::Tag));
        xml.AddAttribute(*doc, e, "Text", item.text(0).toStdString());
        xml.AddAttribute(*doc, e, "ToolTipText", item.toolTip(0).toStdString());
        xml.AddAttribute(*doc, e, "Top", numberText(item.data(0, roles::Top)));
        // Column 0 is the item itself, so subitems start at 1. The count is the item's own, which
        // can be smaller than the list's when its last columns were never filled. A subitem's
        // column follows from its place among its siblings, so empty columns in between are
        // written too.
        for (int c = 1; c < item.columnCount(); ++c) {
            pugi::xml_node s = xml.AppendNode(e, "SubItem", "");
            xml.AddAttribute(*doc, s, "Bold", flag(item.font(c).bold()));
            xml.AddAttribute(*doc, s, "ForeColor", brushColor(item.foreground(c), lv.palette().color(QPalette::Text)));
            xml.AddAttribute(*doc, s, "Key", roleText(item, c, roles::Key));
            xml.AddAttribute(*doc, s, "ReportIcon", iconText(item, c, roles::Image));
            xml.AddAttribute(*doc, s, "Tag", roleText(item, c, roles::Tag));
            xml.AddAttribute(*doc, s, "Text", item.text(c).toStdString());
            xml.AddAttribute(*doc, s, "ToolTipText", item.toolTip(c).toStdString());
        }
    }
    return doc;
}

void ControlsShared::DeSerializeListView(const std::string& content, QTreeWidget& lv)
{
    // Empty text, text that is no XML and a document without a root do nothing.
    if (const auto doc = XMLShared().GetDomFromString(content)) DeSerializeListView2(doc->document_element(), lv);
}

void ControlsShared::DeSerializeListView2(const pugi::xml_node& rootNode, QTreeWidget& lv)
{
    if (!rootNode) return;
    // Done before anything is cleared, so a state that does not match leaves the list untouched.
    checkRoot(rootNode, 11, typeName(lv, "ListView"));
    lv.clear();
    // clear() removes the items but keeps the headers. The header loop takes the current column
    // count as the index of the next column, so it has to start from zero; the list owns the new
    // header item.
    lv.setColumnCount(0);
    lv.setHeaderItem(new QTreeWidgetItem());
    // pugixml gives "" for an attribute that is not there, so a missing flag reads as false and a
    // missing text as empty.
    auto attr = [](const pugi::xml_node& n, const char* name) { return std::string(n.attribute(name).value()); };
    QPalette palette = lv.palette();
    palette.setColor(QPalette::Base, colorOf(attr(rootNode, "BackColor")));
    lv.setProperty("Checkboxes", isFlag(attr(rootNode, "Checkboxes")));
    palette.setColor(QPalette::Text, colorOf(attr(rootNode, "ForeColor")));
    lv.setPalette(palette);
    // The sort settings are only read here. They are applied at the very end, when there are items
    // to sort.
    const bool sorted = isFlag(attr(rootNode, "Sorted"));
    const int sortKey = wholeNumber(attr(rootNode, "SortKey"));
    const Qt::SortOrder order = wholeNumber(attr(rootNode, "SortOrder")) == 1 ? Qt::DescendingOrder : Qt::AscendingOrder;
    lv.setProperty("Tag", QString::fromStdString(attr(rootNode, "Tag")));
    lv.setProperty("TextBackground", QString::fromStdString(attr(rootNode, "TextBackground")));
    lv.setToolTip(QString::fromStdString(attr(rootNode, "ToolTipText")));
    lv.setProperty("View", QString::fromStdString(attr(rootNode, "View")));

    // Headers and items are found under a ListView element from the document's top.
    const pugi::xml_node top = rootNode.root();
    using detail::attributeAt;
    // Screen positions are collected first and applied after the loop, because a column can only
    // be moved to a place that already exists.
    std::vector<int> positions;
    QTreeWidgetItem* header = lv.headerItem();
    for (const pugi::xml_node& h : CoreInterfaces::selectNodes(top, "//ListView/Headers/Header")) {
        const int column = lv.columnCount();
        lv.setColumnCount(column + 1);
        header->setData(column, roles::Key, QString::fromStdString(attributeAt(h, 2)));
        header->setText(column, QString::fromStdString(attributeAt(h, 5)));
        lv.setColumnWidth(column, inRange(realNumber(attributeAt(h, 6)), attributeAt(h, 6)));
        header->setTextAlignment(column, alignmentOf(wholeNumber(attributeAt(h, 0))));
        if (const int icon = wholeNumber(attributeAt(h, 1)); icon != 0) header->setData(column, roles::Image, icon);
        positions.push_back(wholeNumber(attributeAt(h, 3)));
        header->setData(column, roles::Tag, QString::fromStdString(attributeAt(h, 4)));
    }
    for (std::size_t c = 0; c < positions.size(); ++c) {
        // Stored positions count from 1 and sections from 0; the clamp keeps a position outside
        // the list at its nearest end.
        const int wanted = std::clamp(positions[c] - 1, 0, lv.columnCount() - 1);
        // The section's current place is looked up each time, since earlier moves shift it. With
        // positions 2, 3, 1 for columns A, B, C the order goes A B C, B A C, A C B and ends as C A
        // B, which puts A second, B third and C first.
        lv.header()->moveSection(lv.header()->visualIndex(static_cast<int>(c)), wanted);
    }
    const bool checkboxes = hasCheckboxes(lv);
    for (const pugi::xml_node& e : CoreInterfaces::selectNodes(top, "//ListView/Items/Item")) {
        // Raises 35602 when a key that is not empty occurs twice.
        QTreeWidgetItem* item = addItem(lv, nullptr, attr(e, "Key"), attr(e, "Text"));
        if (const int icon = wholeNumber(attr(e, "Icon")); icon != 0) item->setData(0, roles::Image, icon);
        if (const int icon = wholeNumber(attr(e, "SmallIcon")); icon != 0) item->setData(0, roles::SmallIcon, icon);
        setBold(*item, 0, isFlag(attr(e, "Bold")));
        const bool checked = isFlag(attr(e, "Checked"));
        if (checkboxes) item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
        else item->setData(0, roles::Checked, checked);
        item->setForeground(0, colorOf(attr(e, "ForeColor")));
        // A ghosted item is one without the enabled flag; the other flags stay as they are.
        if (isFlag(attr(e, "Ghosted"))) item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
        item->setData(0, roles::Left, realNumber(attr(e, "Left")));
        item->setSelected(isFlag(attr(e, "Selected")));
        item->setData(0, roles::Tag, QString::fromStdString(attr(e, "Tag")));
        item->setToolTip(0, QString::fromStdString(attr(e, "ToolTipText")));
        item->setData(0, roles::Top, realNumber(attr(e, "Top")));
        int column = 1;
        // The order of the SubItem elements gives the column, the first going to column 1.
        for (const pugi::xml_node& s : e.children("SubItem")) {
            item->setData(column, roles::Key, QString::fromStdString(attr(s, "Key")));
            item->setText(column, QString::fromStdString(attr(s, "Text")));
            item->setToolTip(column, QString::fromStdString(attr(s, "ToolTipText")));
            if (const int icon = wholeNumber(attr(s, "ReportIcon")); icon != 0) item->setData(column, roles::Image, icon);
            item->setData(column, roles::Tag, QString::fromStdString(attr(s, "Tag")));
            setBold(*item, column, isFlag(attr(s, "Bold")));
            item->setForeground(column, colorOf(attr(s, "ForeColor")));
            ++column;
        }
    }
    // Sorted once the items are complete. Enabling sorting makes Qt sort at once by the header's
    // current indicator, so the indicator is set last to leave the saved column and order in
    // force. An unsorted list keeps document order.
    if (sorted) lv.sortItems(std::max(0, sortKey), order);
    lv.setSortingEnabled(sorted);
    if (sorted) lv.header()->setSortIndicator(std::max(0, sortKey), order);
}

// Names and numbers are paired by position, counted from 1, so indexesColl needs an entry for each
// name. The number is stored as item data, which is what SelectComboBoxItemData searches.
void ControlsShared::EnumToComboBox(const qlm::KeyedCollection& namesColl, const qlm::KeyedCollection& indexesColl,
                                    QComboBox& cmb)
{
    cmb.clear();
    for (std::size_t i = 1; i <= namesColl.count(); ++i) {
        cmb.addItem(QString::fromStdString(namesColl.item(i).toText()));
        cmb.setItemData(cmb.count() - 1, indexesColl.item(i).toInt32());
    }
}

// Adds texts only. Without item data, SelectComboBoxItemData finds no match in a box filled this
// way.
void ControlsShared::CollectionToComboBox(const qlm::KeyedCollection& coll, QComboBox& cmb)
{
    cmb.clear();
    for (const auto& entry : coll) cmb.addItem(QString::fromStdString(entry.value.toText()));
}

void ControlsShared::SelectComboBoxItemData(std::int32_t Value, QComboBox& cmb)
{
    for (int i = 0; i < cmb.count(); ++i) {
        const QVariant data = cmb.itemData(i);
        // Items without data are passed over explicitly: an invalid QVariant converts to 0 and
        // would otherwise match a search for 0. The first match wins.
        if (data.isValid() && data.toInt() == Value) {
            cmb.setCurrentIndex(i);
            return;
        }
    }
    // No match clears the selection instead of leaving the previous one.
    cmb.setCurrentIndex(-1);
}

}  // namespace TAL4Utilities
