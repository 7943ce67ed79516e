// The data tree's chosen columns: the list, the columns' roles, dropping
// onto the list and the tree, and the recordset of the chosen columns.
#include "DataParts/DataTree.h"

#include "CommandBars/CommandBars.h"
#include "CoreUtility/CoreUtility.h"
#include "DataParts/Utility.h"
#include "DataParts/frmDataSourceConnection.h"
#include "DataPartsLib/SQLAnalyser.h"
#include "TAL4Utilities/ControlsShared.h"
#include "TAL4Utilities/DatabaseShared.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4Utilities/XMLShared.h"
#include "qlm/Component.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <pugixml.hpp>

#include <algorithm>
#include <sstream>

#include "DataTreeParts.h"


namespace DataParts {

// --- choosing columns -------------------------------------------------------

void DataTree::addPrompt()
{
    // The prompt entry keeps an empty tag. SetColumnRole stops at an entry whose tag is empty, so
    // the prompt can never be given a role.
    auto* prompt = new QTreeWidgetItem(lvSelected_);
    prompt->setText(0, QString::fromUtf8(kListPrompt));
    setListIcons(prompt, images::Help, images::Help);
    setTag(prompt, {});
}

// Works in three stages: settle whether the list may take the current node, copy its columns, then
// tell the buddies and the signal's receivers. False means that nothing was added, because there
// is no connection, the column belongs to another table, or the user kept the old items. A node
// that is neither a valid column nor a table skips the first two stages, but the event still goes
// out and the result is true.
bool DataTree::AddTreeSelection()
{
    QTreeWidgetItem* node = tvTree_->currentItem();
    const int image = imageOf(node);
    // 8.
    if (node && (image == images::ColumnValid || image == images::Table)) {
        // 9.
        const ConnectionPtr source = Utility::GetSelectedConnection(*tvTree_);
        if (!source) return false;
        // An empty list tag means that no data source has been chosen yet and the list holds at
        // most its prompt, so the prompt goes before the first column comes in. From then on the
        // tag names the one source that the entries come from.
        if (listTag().empty()) {
            lvSelected_->clear();
            setListTag(source->ToString());
        } else {
            ConnectionInfo chosen;
            chosen.FromString(listTag());
            if (chosen.Equals(source)) {
                // This test runs before AddNodeColumns can empty the list, so even with
                // singleColumn_ set a column from a different table is refused rather than swapped
                // in.
                if (!IsSameTable(node)) {
                    Utility::ShowMessage("The use of columns from different tables is not allowed.\r\n"
                                         "Please select all the input variables from a single table.",
                                         64);
                    return false;
                }
            } else {
                const int answer = Utility::ShowMessage("This item belongs to a different data source.\r\n"
                                                        "Do you want to delete the current items and use\r\n"
                                                        "this data source instead?",
                                                        3 + 32);
                // Any answer but 6 leaves both the list and its tag as they were.
                if (answer != 6) return false;
                lvSelected_->clear();
                setListTag(source->ToString());
            }
        }
        // 10.
        AddNodeColumns(node);
        // AddNodeColumns copies the plain column names, so the role suffixes have to be put on
        // afterwards.
        RefreshRoleCaptions();
    }
    // 11.
    const ConnectionPtr connection = Connection();
    // The connection, table and columns are read after the list has changed, so the event
    // describes the new choice. With no connection the event still goes out, but without a data
    // type.
    auto e = std::make_shared<DataTreeEventArgs>();
    e->Init({qlm::Variant(connection), qlm::Variant(Table()), qlm::Variant(Columns()),
             qlm::Variant(static_cast<std::int32_t>(rtTop100)), qlm::Variant(static_cast<std::int32_t>(rwAll))});
    if (connection) e->setDataType(connection->DataType());
    // 12.
    NotifyBuddies("SelectedColumnsChanged", e);
    emit SelectedColumnsChanged(this, e);
    return true;
}

// Compares table names, using the first list entry as the measure for the whole list. A column is
// judged by its parent's name and a table by its own: if the first entry's parent is Orders, a
// column of Orders passes and the table Customers does not. An empty list accepts everything.
bool DataTree::IsSameTable(QTreeWidgetItem* node) const
{
    if (lvSelected_->topLevelItemCount() == 0) return true;
    const DataSourceItemPtr nodeItem = itemOf(node);
    const DataSourceItemPtr first = itemOf(lvSelected_->topLevelItem(0));
    const std::string firstTable = first->Parent() ? first->Parent()->Name() : std::string();
    if (imageOf(node) == images::ColumnValid) return nodeItem->Parent() && nodeItem->Parent()->Name() == firstTable;
    return nodeItem->Name() == firstTable;
}

// Copies one column, or the columns of a table in tree order, to the end of the list and returns
// the last entry made, or null when none was. With singleColumn_ set the list is emptied first and
// a table gives only its first column; the minimum with the child count keeps a table without
// columns from being read at index 0.
QTreeWidgetItem* DataTree::AddNodeColumns(QTreeWidgetItem* node)
{
    if (singleColumn_) lvSelected_->clear();
    QTreeWidgetItem* last = nullptr;
    auto add = [&](QTreeWidgetItem* column) {
        last = new QTreeWidgetItem(lvSelected_);
        last->setText(0, column->text(0));
        setListIcons(last, images::ColumnValid, images::ColumnValid);
        // The entry gets its own copy of the tag, so a role set later in the list does not change
        // the column in the tree.
        setTag(last, tagOf(column));
    };
    if (imageOf(node) == images::ColumnValid) add(node);
    else if (imageOf(node) == images::Table) {
        const int n = singleColumn_ ? std::min(1, node->childCount()) : node->childCount();
        for (int i = 0; i < n; ++i) add(node->child(i));
    }
    return last;
}

// Builds each caption from the item's name and not from the text on show, so repeated calls do not
// pile up suffixes: Age becomes Age (input) and, once its role changes, Age (key).
void DataTree::RefreshRoleCaptions()
{
    for (QTreeWidgetItem* entry : Utility::ListItemsToCollection(*lvSelected_)) {
        const DataSourceItemPtr item = itemOf(entry);
        std::string caption = item->Name() + " (input)";
        int small = images::ColumnValid;
        if (item->IsPredictable()) {
            caption = item->Name() + " (predictable)";
            small = images::Predictable;
        }
        // Tested after the predictable flag, so the key caption and icon win if both flags are
        // set.
        if (item->IsKey()) {
            caption = item->Name() + " (key)";
            small = images::Key;
        }
        entry->setText(0, QString::fromStdString(caption));
        // Only the small icon shows the role. The large image stays ColumnValid, so imageOf gives
        // the same answer for an entry in any role.
        setListIcons(entry, images::ColumnValid, small);
    }
}

// Rebuilds the whole list from the entries' tags: they are read into items, sorted, and written to
// new entries. The roles survive because they are part of the tag. Pointers to entries taken
// before the call are dangling after it.
void DataTree::SortChosenColumns()
{
    DataSourceItems items;
    for (QTreeWidgetItem* entry : Utility::ListItemsToCollection(*lvSelected_)) {
        auto item = std::make_shared<DataSourceItem>();
        item->FromString(tagOf(entry));
        items.Add(item);
    }
    items.Sort();
    lvSelected_->clear();
    for (const auto& item : items.NewEnum()) {
        auto* entry = new QTreeWidgetItem(lvSelected_);
        entry->setText(0, QString::fromStdString(item->Name()));
        setListIcons(entry, images::ColumnValid, images::ColumnValid);
        setTag(entry, item->ToString());
    }
    RefreshRoleCaptions();
}

// The role is changed on an object read from the tag, so it counts only once it is written back.
// An unknown command changes no role, yet the list is still sorted and the change announced.
void DataTree::SetColumnRole(std::int32_t commandId)
{
    try {
        QTreeWidgetItem* entry = lvSelected_->currentItem();
        if (!entry || tagOf(entry).empty()) return;
        const DataSourceItemPtr item = itemOf(entry);
        switch (commandId) {
        case commands::RoleKey:
            item->setIsPredictable(false);
            item->setIsKey(true);
            break;
        case commands::RoleInput:
            item->setIsPredictable(false);
            item->setIsKey(false);
            break;
        case commands::RolePredictable:
            // Takes the role from whichever entry had it, so this command leaves one predictable
            // column. The item was read before this call and is written back after it, so its own
            // new role is not lost.
            ClearPredictableRole();
            item->setIsPredictable(true);
            item->setIsKey(false);
            break;
        default: break;
        }
        // Must come before the sort, which reads the tags and destroys this entry.
        setTag(entry, item->ToString());
        SortChosenColumns();
        NotifyBuddies("SelectedColumnsChanged", nullptr);
        // Sent without arguments, unlike the event from AddTreeSelection, so receivers have to
        // accept null here.
        emit SelectedColumnsChanged(this, nullptr);
    } catch (...) {
        Utility::ReportCaught("DataTree_tlbSelected_ButtonMenuClick");
    }
}

void DataTree::ClearPredictableRole()
{
    for (QTreeWidgetItem* entry : Utility::ListItemsToCollection(*lvSelected_)) {
        const DataSourceItemPtr item = itemOf(entry);
        if (item->IsPredictable()) {
            item->setIsPredictable(false);
            setTag(entry, item->ToString());
        }
    }
}

// Deletes the selected entries and, when none are left, restores the empty state: no list tag and
// the prompt shown. Without the tag the next column may come from any data source without a
// question. ClearData goes out before SelectedColumnsChanged.
void DataTree::removeSelectedEntries()
{
    for (QTreeWidgetItem* entry : Utility::SelectedListItems(*lvSelected_, images::Help)) delete entry;
    if (lvSelected_->topLevelItemCount() == 0) {
        setListTag({});
        addPrompt();
    }
    UpdateSelectionCommands(nullptr);
    NotifyBuddies("ClearData", nullptr);
    emit ClearData(this, nullptr);
    NotifyBuddies("SelectedColumnsChanged", nullptr);
    emit SelectedColumnsChanged(this, nullptr);
}

// Leaves the list in the same empty state as removing its last entry, but announces only
// ClearData.
void DataTree::clearList()
{
    lvSelected_->clear();
    setListTag({});
    addPrompt();
    UpdateSelectionCommands(nullptr);
    NotifyBuddies("ClearData", nullptr);
    emit ClearData(this, nullptr);
}

// The text in from tells where the drag began, and other values do nothing. A drop from the tree
// adds its current node; one from the list moves the current entry; one from the splitter moves
// the divide.
void DataTree::dropOnList(const std::string& from, const QPoint& pos)
{
    if (from == "tree") {
        AddTreeSelection();
        UpdateSelectionCommands(nullptr);
        SortChosenColumns();
    } else if (from == "list") {
        QTreeWidgetItem* target = lvSelected_->itemAt(pos);
        QTreeWidgetItem* dragged = lvSelected_->currentItem();
        if (target && dragged && target != dragged) {
            auto* copy = new QTreeWidgetItem;
            copy->setText(0, dragged->text(0));
            setListIcons(copy, images::ColumnValid, images::ColumnValid);
            setTag(copy, tagOf(dragged));
            // The copy goes in behind the target while the dragged entry is still in place, so the
            // index needs no correction. Dragging entry 0 onto entry 2 inserts at 3, and the
            // delete then leaves the target at 1 and the copy at 2.
            lvSelected_->insertTopLevelItem(lvSelected_->indexOfTopLevelItem(target) + 1, copy);
            delete dragged;
        }
        UpdateSelectionCommands(nullptr);
        SortChosenColumns();
        NotifyBuddies("SelectedColumnsChanged", nullptr);
        emit SelectedColumnsChanged(this, nullptr);
    } else if (from == "splitter") {
        // The position is relative to the list's viewport, so it is mapped to this widget and
        // turned into twips: y = 100 becomes 1500.
        ArrangeControls(lvSelected_->viewport()->mapTo(this, pos).y() * kTwipsPerPixel);
    }
}

void DataTree::dropOnTree(const std::string& from, const QPoint& pos)
{
    // Dropping list entries on the tree takes them out of the list. With nothing to remove, only
    // the commands are updated, so no ClearData is sent for an unchanged list.
    if (from == "list") {
        if (!Utility::SelectedListItems(*lvSelected_, images::Help).empty()) removeSelectedEntries();
        else UpdateSelectionCommands(nullptr);
    } else if (from == "splitter") {
        ArrangeControls(tvTree_->viewport()->mapTo(this, pos).y() * kTwipsPerPixel);
    }
}

// --- recordset ----------------------------------------------------------------

DataAccess::RecordsetPtr DataTree::GetRecordset(std::int32_t content)
{
    // Null means there is nothing to query: no connection, no table, an unknown content value, no
    // column set or an empty statement. An error that HandleError does not deal with goes on to
    // the caller.
    try {
        // 1.
        const ConnectionPtr connection = Connection();
        if (!connection) return nullptr;
        // 2.
        const DataAccess::ConnectionPtr db = openSource(*connection, true);
        // 3.
        const DataSourceItemPtr table = Table();
        if (!table) return nullptr;
        // 4.
        DataSourceItemsPtr first, second;
        // The content value picks one or two column sets. The second is appended to the first, so
        // inputs come before keys or predictables.
        switch (content) {
        case rwAll: first = Columns(); break;
        case rwInputsOnly: first = Inputs(); break;
        case rwInputsAndKeys:
            first = Inputs();
            second = Keys();
            break;
        case rwInputsAndPredictables:
            first = Inputs();
            second = Predictables();
            break;
        case rwKeysOnly: first = Keys(); break;
        default: return nullptr;
        }
        if (!first) return nullptr;
        // The sets are gathered in a new collection, which leaves those returned by Inputs, Keys
        // and the others unchanged.
        auto columns = std::make_shared<DataSourceItems>();
        columns->AddRange(*first);
        if (second) columns->AddRange(*second);
        SQLAnalyser analyser;
        analyser.Init({qlm::Variant(db), qlm::Variant(connection), qlm::Variant(columns)});
        // 5.
        if (analyser.Create(-1).empty()) return nullptr;
        // 6., 7. The text provider has the schema in memory.
        return DataAccess::ClientCursor(analyser.Execute(-1));
    } catch (const qlm::Error& e) {
        if (Utility::HandleError(e, "DataTree_GetRecordset")) return nullptr;
        throw;
    }
}

}  // namespace DataParts
