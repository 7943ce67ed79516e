#pragma once
// Saves the content and display state of a tree view and of a report-style
// list view (column headers, items and sub-items) as XML documents and
// rebuilds the controls from them; fills combo boxes from collections.
//
// The tree view is a QTreeWidget; the list view is a QTreeWidget used as a
// report list (its header's sections are the column headers, its top-level
// items the list items and their columns 1 and up the sub-items). Values the
// widgets do not show themselves (keys, tags, image indexes, positions) are
// kept in the item data roles below. Sizes and positions are stored in the
// fixed number form.

#include "qlm/KeyedCollection.h"
#include "qlm/Object.h"

#include <Qt>
#include <cstdint>
#include <memory>
#include <pugixml.hpp>
#include <string>

class QComboBox;
class QTreeWidget;

namespace TAL4Utilities {

namespace roles {
inline constexpr int Key = Qt::UserRole + 1;
inline constexpr int Tag = Qt::UserRole + 2;
inline constexpr int Image = Qt::UserRole + 3;          // tree node image index; list item / header icon
inline constexpr int SelectedImage = Qt::UserRole + 4;
inline constexpr int ExpandedImage = Qt::UserRole + 5;
inline constexpr int Sorted = Qt::UserRole + 6;
inline constexpr int SmallIcon = Qt::UserRole + 7;
inline constexpr int Left = Qt::UserRole + 8;
inline constexpr int Top = Qt::UserRole + 9;
inline constexpr int Checked = Qt::UserRole + 10;       // list items of a list without check boxes
}  // namespace roles

// The widget's type name is its dynamic property "typeName" when set, else
// "TreeView" for the tree members and "ListView" for the list members.
class ControlsShared : public qlm::Object {
public:
    std::unique_ptr<pugi::xml_document> SerializeTreeView(QTreeWidget& tv, const std::string& objTypeName);
    void DeSerializeTreeView(const std::string& content, QTreeWidget& treeView);
    // Raises 13 (leaving the control as it was) when the root is no tree of this control's type.
    void DeSerializeTreeView2(const pugi::xml_node& rootNode, QTreeWidget& treeView);
    std::unique_ptr<pugi::xml_document> SerializeListView(QTreeWidget& lv, const std::string& objTypeName);
    void DeSerializeListView(const std::string& content, QTreeWidget& lv);
    void DeSerializeListView2(const pugi::xml_node& rootNode, QTreeWidget& lv);
    // Names as lines with their index entries as item data.
    void EnumToComboBox(const qlm::KeyedCollection& namesColl, const qlm::KeyedCollection& indexesColl, QComboBox& cmb);
    void CollectionToComboBox(const qlm::KeyedCollection& coll, QComboBox& cmb);
    void SelectComboBoxItemData(std::int32_t Value, QComboBox& cmb);
};

}  // namespace TAL4Utilities
