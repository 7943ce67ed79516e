// The data tree's data sources: servers and databases added, edited and
// removed, and their tables and columns listed in the tree.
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

// --- data sources -------------------------------------------------------

DataTree::EventArgsPtr DataTree::connectionArgs(const ConnectionInfo& connection) const
{
    // The event holds its own copy of the connection. It therefore stays valid after the node is
    // deleted, which RemoveServer relies on when it sends DataSourceDeleted.
    auto e = std::make_shared<DataTreeEventArgs>();
    e->Init({qlm::Variant(std::make_shared<ConnectionInfo>(connection))});
    return e;
}

QTreeWidgetItem* DataTree::nodeByKey(const std::string& key) const
{
    // Folders, tables and columns get no key, so a search for an empty key would otherwise stop at
    // the first of them.
    if (key.empty()) return nullptr;
    const QString wanted = QString::fromStdString(key);
    for (QTreeWidgetItemIterator it(tvTree_); *it; ++it)
        if ((*it)->data(0, roles::Key).toString() == wanted) return *it;
    return nullptr;
}

// Stores the number together with the icon, because other methods read the number to learn what
// kind of node this is. Setting the icon alone would leave the two out of step.
void DataTree::setImage(QTreeWidgetItem* item, int image) const
{
    item->setData(0, roles::Image, image);
    item->setIcon(0, this->image(image));
}

// Both numbers are stored but only the small icon is drawn. refreshIcons needs the small number to
// draw the entry again.
void DataTree::setListIcons(QTreeWidgetItem* entry, int large, int small) const
{
    entry->setData(0, roles::Image, large);
    entry->setData(0, roles::SmallIcon, small);
    entry->setIcon(0, image(small));
}

// Draws the icons again from the stored numbers without changing those numbers. An expanded node
// uses its expanded image if it has one, as the folders do.
void DataTree::refreshIcons()
{
    for (QTreeWidgetItemIterator it(tvTree_); *it; ++it) {
        const QVariant exp = (*it)->data(0, roles::ExpandedImage);
        (*it)->setIcon(0, image((*it)->isExpanded() && exp.isValid() ? exp.toInt() : imageOf(*it)));
    }
    for (QTreeWidgetItem* entry : Utility::ListItemsToCollection(*lvSelected_)) entry->setIcon(0, image(smallIconOf(entry)));
}

// Returns whether the dialog was accepted, not whether the source could be read, since
// ManageConnection deals with a failed read itself. The hint is removed before the dialog opens
// and comes back if the user cancels and the tree is empty.
bool DataTree::AddServer()
{
    try {
        // 1.
        if (tvTree_->topLevelItemCount() == 1 && imageOf(tvTree_->topLevelItem(0)) == images::Help) tvTree_->clear();
        // 2., 3.
        bool accepted = false;
        if (ConnectionPtr connection = dialogRunner_(this, nullptr)) {
            QApplication::processEvents();
            Utility::Hourglass wait;
            QApplication::processEvents();
            ManageConnection(*connection, nullptr);
            accepted = true;
        }
        // 4.
        if (singleDataSource_ && tvTree_->topLevelItemCount() >= 1) enable(commands::AddSource, false);
        // 5.
        if (!accepted && tvTree_->topLevelItemCount() == 0) ShowTreeHint();
        return accepted;
    } catch (const qlm::Error& e) {
        if (Utility::HandleError(e, "DataTree_AddServer")) return false;
        throw;
    }
}

// Opens the dialog with the current node's connection filled in and passes both the old and the
// new one on. The old one is needed because the node is still stored under the old key.
void DataTree::EditServer()
{
    try {
        const ConnectionPtr old = connectionOf(tagOf(tvTree_->currentItem()));
        if (ConnectionPtr connection = dialogRunner_(this, old.get())) ManageConnection(*connection, old.get());
    } catch (const qlm::Error& e) {
        if (!Utility::HandleError(e, "DataTree_EditServer")) throw;
    }
}

// Adds a source when old is null and otherwise replaces that source in place. A text file is one
// top-level node with its table below; any other source is a server node with a database node
// below. The event goes out only after the schema has been read. If that fails and HandleError
// does not deal with it, the node is removed again.
void DataTree::ManageConnection(ConnectionInfo& connection, const ConnectionInfo* old)
{
    // The node this call added or edited: removed again when reading it fails.
    QTreeWidgetItem* placed = nullptr;
    // True once the node is known to belong to a source that receivers have already heard of. Only
    // then must its removal be announced; a new source that fails disappears without an event.
    bool announced = false;
    try {
        if (connection.Driver() == TAL4Utilities::drvText) {
            QTreeWidgetItem* node = nullptr;
            if (old) {
                // Looked up by the old hash, because the node gets the new key only further down.
                node = nodeByKey(old->HashCode());
                if (!node) qlm::raise(35601, kSource, "Element not found: " + old->FullPath());
                announced = true;
                placed = node;
                // The table node of the old file goes first, since ManageDatabase adds a new one
                // and does not clear the node for a text source.
                if (node->childCount() > 0) delete node->takeChild(0);
                node->setText(0, QString::fromStdString(connection.Path()));
                setKey(node, connection.HashCode());
            } else if (!Utility::NodeExists(*tvTree_, connection.HashCode())) {
                node = new QTreeWidgetItem(tvTree_);
                placed = node;
                setKey(node, connection.HashCode());
                node->setText(0, QString::fromStdString(connection.Path()));
                setImage(node, images::Disk);
            } else {
                Utility::ShowMessage("The file " + connection.FullPath() + " is already present.", 64);
                // A file that is already in the tree is not added twice; its table is selected
                // instead and no event is sent.
                Utility::SelectNode(*tvTree_, nodeByKey(connection.HashCode())->child(0));
                return;
            }
            setTag(node, Utility::SerializeObject(&connection));
            ManageDatabase(node, connection, nullptr);
            const EventArgsPtr e = connectionArgs(connection);
            NotifyBuddies(old ? "DataSourceChanged" : "DataSourceAdded", e);
            if (old) emit DataSourceChanged(this, e);
            else emit DataSourceAdded(this, e);
            return;
        }
        if (old) {
            QTreeWidgetItem* node = nodeByKey(old->HashCode());
            if (!node) qlm::raise(35601, kSource, "Element not found: " + old->Connection());
            announced = true;
            // A failed edit removes the server node together with its database. A server node gets
            // just one database node, because a second source with the same server key is refused
            // below, so no other source is lost.
            placed = node->parent() ? node->parent() : node;
            ManageDatabase(node, connection, old);
            const EventArgsPtr e = connectionArgs(connection);
            NotifyBuddies("DataSourceChanged", e);
            emit DataSourceChanged(this, e);
            return;
        }
        const bool odbc = connection.Driver() == TAL4Utilities::drvODBC;
        // This text is both the key and the caption of the server node, and the test for a source
        // that is already present depends on it.
        const std::string serverKey = odbc ? std::string("ODBC") : connection.Connection();
        if (!Utility::NodeExists(*tvTree_, serverKey)) {
            auto* server = new QTreeWidgetItem(tvTree_);
            placed = server;
            setKey(server, serverKey);
            server->setText(0, QString::fromStdString(serverKey));
            setImage(server, images::ServerOk);
            // Announced once its schema is read: a source that cannot be read
            // is never announced.
            ManageDatabase(server, connection, nullptr);
            server->setExpanded(true);
            const EventArgsPtr e = connectionArgs(connection);
            NotifyBuddies("DataSourceAdded", e);
            emit DataSourceAdded(this, e);
        } else {
            Utility::ShowMessage(odbc ? "The ODBC " + connection.Connection() + " is already present."
                                      : "The data source " + connection.Database() + " is already present.",
                                 64);
            // The server key can match while the hash does not, so there may be no node to select.
            if (QTreeWidgetItem* existing = nodeByKey(connection.HashCode()))
                Utility::SelectNode(*tvTree_, existing->childCount() ? existing->child(0) : existing);
        }
    } catch (const qlm::Error& e) {
        if (Utility::HandleError(e, "DataTree_ManageConnection")) return;
        Utility::ShowMessage("Data source error.\r\n" + e.description(), 16);
        if (placed) {
            // Drops the current item before its node is deleted, so the tree does not keep it as
            // the selection.
            if (placed == tvTree_->currentItem() || placed->isSelected()) tvTree_->setCurrentItem(nullptr);
            delete placed;
            if (announced && old) {
                // The chosen columns go only if they came from the source just removed. This
                // compares text, so the list tag has to match the serialized connection exactly.
                if (listTag() == Utility::SerializeObject(old)) clearList();
                const EventArgsPtr args = connectionArgs(*old);
                NotifyBuddies("DataSourceDeleted", args);
                emit DataSourceDeleted(this, args);
            }
        }
        // Does nothing while other sources remain in the tree.
        ShowTreeHint();
    }
}

// Opens the connection and, if only the password seems to be missing, asks once and tries again.
// The question is asked only for a connect error on a source that needs a password and has none;
// other errors go straight to the caller.
DataAccess::ConnectionPtr DataTree::openSource(ConnectionInfo& connection, bool readOnly)
{
    try {
        auto db = connection.Open(readOnly);
        rememberPassword(connection);
        return db;
    } catch (const qlm::Error& e) {
        // A source restored from its text has no password: ask for it with
        // the other fields filled in.
        if (e.number() != DataAccess::ErrConnect || !connection.Password().empty() || !Utility::NeedsPassword(connection)) throw;
        ConnectionPtr answered = dialogRunner_(this, &connection);
        // If the user cancels, the caller gets the original connect error.
        if (!answered) throw;
        // Written through the reference, so the caller goes on with the answered connection,
        // including its password.
        connection = *answered;
        // This second attempt is outside the try block, so if it fails the error goes to the
        // caller and the user is not asked again.
        auto db = connection.Open(readOnly);
        rememberPassword(connection);
        return db;
    }
}

// Fills a node with the source's tables and columns. For a text source that is the file's node.
// With old null, node is the server and a database node is created below it; with old given, node
// is the database itself and is emptied and filled again. On an error the node gets the DbInf
// image, and the error goes on unless HandleError deals with it.
void DataTree::ManageDatabase(QTreeWidgetItem* node, ConnectionInfo& connection, const ConnectionInfo* old)
{
    QTreeWidgetItem* database = node;
    try {
        if (connection.Driver() == TAL4Utilities::drvText) {
            // The text provider reads the file's schema in memory: nothing is
            // written beside the user's data.
            const auto db = openSource(connection, true);
            // A file counts as a single table, with the file name as both table name and caption.
            AddTxtItems(connection, node, *db, connection.Filename(), connection.Filename(), images::ColumnValid);
            return;
        }
        if (!old) {
            database = new QTreeWidgetItem(node);
            setImage(database, images::DbOk);
        } else {
            while (database->childCount() > 0) delete database->takeChild(database->childCount() - 1);
            setImage(database, images::DbOk);
        }
        database->setText(0, QString::fromStdString(connection.Driver() == TAL4Utilities::drvODBC ? connection.Connection()
                                                                                                 : connection.Database()));
        // Tag and key are set before the source is opened. A node that stays in the tree after a
        // handled error therefore still has its connection, which RemoveServer and EditServer read
        // from the tag.
        setTag(database, Utility::SerializeObject(&connection));
        setKey(database, connection.HashCode());
        const auto db = openSource(connection, true);
        AddDbItems(database, *db, "Tables", "TABLE", images::Table);
        // The children are reached by position, so Tables must be added first and Views second. If
        // a folder was not created, child returns null and AddDbColumns does nothing.
        AddDbColumns(database->child(0), *db, connection.Driver());
        AddDbItems(database, *db, "Views", "VIEW", images::Table);
        AddDbColumns(database->child(1), *db, connection.Driver());
        database->setExpanded(true);
    } catch (const qlm::Error& e) {
        if (database) setImage(database, images::DbInf);
        if (!Utility::HandleError(e, "DataTree_ManageDatabase")) throw;
    }
}

// Adds one folder with a node for each table of the given type. Views come through here too and
// get the table image, so the rest of the tree treats them as tables.
void DataTree::AddDbItems(QTreeWidgetItem* parent, DataAccess::Connection& connection, const std::string& label,
                          const std::string& tableType, int image)
{
    try {
        // Read before the folder is made, so a failed read leaves no empty folder behind.
        const std::vector<DataAccess::TableInfo> tables = connection.Tables(tableType);
        auto* folder = new QTreeWidgetItem(parent);
        folder->setText(0, QString::fromStdString(label));
        setImage(folder, images::Folder);
        // refreshIcons shows this image while the folder is open.
        folder->setData(0, roles::ExpandedImage, images::FolderOpen);
        setTag(folder, "FOLDER");
        for (const auto& table : tables) {
            auto* node = new QTreeWidgetItem(folder);
            node->setText(0, QString::fromStdString(table.Name));
            setImage(node, image);
            setTag(node, newItem(dsiTable, table.Name)->ToString());
        }
        tvTree_->scrollToItem(folder);
    } catch (const qlm::Error& e) {
        if (!Utility::HandleError(e, "DataTree_AddDbItems")) throw;
    }
}

// Adds the columns below each table of the folder. Each table has its own try block, so one that
// cannot be read does not stop those after it.
void DataTree::AddDbColumns(QTreeWidgetItem* folder, DataAccess::Connection& connection, std::int32_t)
{
    if (!folder) return;
    for (int i = 0; i < folder->childCount(); ++i) {
        QTreeWidgetItem* tableNode = folder->child(i);
        try {
            const DataSourceItemPtr table = itemOf(tableNode);
            // The columns come from the catalogue, in the table's own order
            // (the last of them the predictable one when the tree chooses
            // them all): no statement is built from a name.
            for (const auto& column : connection.Columns(table->Name())) {
                if (numericOnly_ && !DataAccess::isNumericType(column.Type)) continue;
                auto* node = new QTreeWidgetItem(tableNode);
                node->setText(0, QString::fromStdString(column.Name));
                setImage(node, images::ColumnValid);
                // The column's tag carries its table as parent. IsSameTable later reads the
                // table's name from there.
                setTag(node, newItem(dsiColumn, column.Name, column.Type, table)->ToString());
            }
        } catch (...) {
            // A table whose columns cannot be read keeps those read so far.
        }
    }
}

// Adds the file's table node and its columns below parent. The columns are read before a node is
// created, so a failed read adds nothing to the tree.
void DataTree::AddTxtItems(const ConnectionInfo&, QTreeWidgetItem* parent, DataAccess::Connection& db,
                           const std::string& tableName, const std::string& caption, int columnImage)
{
    try {
        std::vector<DataAccess::ColumnInfo> columns;
        for (int attempt = 1;; ++attempt) {
            try {
                columns = db.Columns(tableName);
                break;
            } catch (const qlm::Error&) {
                // The read is tried three times. The first two failures let waiting events run and
                // go round again; the third is thrown to the outer handler.
                if (attempt == 3) throw;
                QApplication::processEvents();
            }
        }
        auto* tableNode = new QTreeWidgetItem(parent);
        tableNode->setText(0, QString::fromStdString(caption));
        setImage(tableNode, images::Table);
        // The item gets the table's name, while the node shows the caption. The same item then
        // serves as parent for every column below.
        const DataSourceItemPtr table = newItem(dsiTable, tableName);
        setTag(tableNode, table->ToString());
        for (const auto& column : columns) {
            auto* node = new QTreeWidgetItem(tableNode);
            node->setText(0, QString::fromStdString(column.Name));
            setImage(node, columnImage);
            setTag(node, newItem(dsiColumn, column.Name, column.Type, table)->ToString());
        }
        parent->setExpanded(true);
        tvTree_->scrollToItem(tableNode);
    } catch (const qlm::Error& e) {
        if (!Utility::HandleError(e, "DataTree_AddTxtItems")) throw;
    }
}

// Removes the source that the current node belongs to, or the first one when singleDataSource_ is
// set. The user is asked unless silent is true, and a receiver of ClearData can still cancel.
// Without a current node it returns at once.
void DataTree::RemoveServer(bool silent)
{
    // 1.
    if (singleDataSource_ && tvTree_->topLevelItemCount() > 0) Utility::SelectNode(*tvTree_, tvTree_->topLevelItem(0));
    // 2.
    QTreeWidgetItem* selected = tvTree_->currentItem();
    if (!selected) return;
    // 3.
    QTreeWidgetItem* source = isServerImage(imageOf(selected)) ? selected->child(0)
                                                                 : Utility::GetConnectionHolder(*tvTree_).node;
    // Needed only for its type test, which tells whether the node's tag holds a connection.
    const ConnectionInfo probe;
    if (source && probe.IsTypeOf(tagOf(source))) {
        // 4.
        TAL4Utilities::Prompt prompt;
        prompt.AppName(kMessageTitle);
        if (silent || prompt.PromptQuestion("Are you sure you want to remove the data source \r\n\r\n" +
                                            source->text(0).toStdString() + "?")) {
            // 5.
            const EventArgsPtr e = connectionArgs(*connectionOf(tagOf(source)));
            // Sent before anything is removed, since receivers may set Cancel on this event. If
            // they do, tree and list stay as they are.
            NotifyBuddies("ClearData", e);
            emit ClearData(this, e);
            // 6.
            if (!e->Cancel()) {
                // The list is emptied only if its columns came from this source. That is done step
                // by step rather than through clearList, which would send ClearData a second time.
                if (tagOf(source) == listTag()) {
                    lvSelected_->clear();
                    setListTag({});
                    addPrompt();
                    enable(commands::RemoveSelected, false);
                    enable(commands::AddSelection, false);
                    EnableSelectionCommands(false);
                }
                // Climbs to the top-level node, so a database takes its server node with it and no
                // empty server remains.
                QTreeWidgetItem* top = source;
                while (top->parent()) top = top->parent();
                // Without this Qt would move the current item to a neighbouring node during the
                // delete.
                tvTree_->setCurrentItem(nullptr);
                delete top;
                NotifyBuddies("DataSourceDeleted", e);
                emit DataSourceDeleted(this, e);
            }
        }
    }
    // 7.
    ShowTreeHint();
}

// Works only on an empty tree. The hint is itself a top-level node, so a second call does not add
// another. AddServer recognizes it by its Help image and clears it.
void DataTree::ShowTreeHint()
{
    if (tvTree_->topLevelItemCount() > 0) return;
    enable(commands::AddSource, true);
    enable(commands::EditSource, false);
    enable(commands::RemoveSource, false);
    auto* hint = new QTreeWidgetItem(tvTree_);
    setKey(hint, "HELP");
    hint->setText(0, QString::fromUtf8(kTreeHint));
    setImage(hint, images::Help);
}

// Walks the tree from the top, so the first source with a table wins. Views carry the same image
// and are found when no table comes before them.
bool DataTree::SelectFirstTable()
{
    for (QTreeWidgetItemIterator it(tvTree_); *it; ++it) {
        if (imageOf(*it) == images::Table) {
            Utility::SelectNode(*tvTree_, *it);
            return true;
        }
    }
    return false;
}

// Sets the flag on the last entry and leaves its other flags as they are. The tag must be stored
// before the captions are refreshed, because they are built from it. An empty list is left alone
// and no event is sent.
void DataTree::MakeLastColumnPredictable()
{
    const int n = lvSelected_->topLevelItemCount();
    if (n == 0) return;
    QTreeWidgetItem* last = lvSelected_->topLevelItem(n - 1);
    const DataSourceItemPtr item = itemOf(last);
    item->setIsPredictable(true);
    setTag(last, item->ToString());
    RefreshRoleCaptions();
    NotifyBuddies("SelectedColumnsChanged", nullptr);
    emit SelectedColumnsChanged(this, nullptr);
}

// Chooses a data set without the user: it selects the first table, adds its columns and makes the
// last one predictable. With singleColumn_ set the one column stays an input. The commands are
// updated even if no table was found.
void DataTree::runAutoDataSet()
{
    QApplication::processEvents();
    if (SelectFirstTable()) {
        if (AddTreeSelection() && !singleColumn_) MakeLastColumnPredictable();
    }
    UpdateSelectionCommands(nullptr);
}

// Removes the source without asking and then empties the list in any case, even if nothing was
// selected in the tree or a receiver cancelled the removal.
void DataTree::Clear()
{
    RemoveServer(true);
    lvSelected_->clear();
    setListTag({});
    addPrompt();
}

}  // namespace DataParts
