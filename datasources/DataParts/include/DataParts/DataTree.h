#pragma once
// The data tree: the data sources the user added (text files, ODBC data
// sources, database servers with their databases, tables, views and
// columns) above the chosen-columns list, whose columns form a data set with
// their roles (input, predictable, key). Hosts read the chosen source and
// columns and ask for a recordset of them; buddies (the large set browser)
// follow every request and change.
//
// The tree and the list are QTreeWidgets as the shared control helpers keep
// them (keys, tags and image numbers in the item roles), so the saved state
// is what SerializeTreeView and SerializeListView write. Image numbers are
// those of the image list below; the control tells nodes apart by them.

#include "CoreInterfaces/CoreInterfaces.h"
#include "DataAccess/DataAccess.h"
#include "DataPartsLib/ConnectionInfo.h"
#include "DataPartsLib/DataPartsCommon.h"
#include "DataPartsLib/DataSourceItems.h"
#include "DataPartsLib/EventArgs.h"
#include "TALInterfaces/Controls.h"

#include <QIcon>
#include <QVariant>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QContextMenuEvent;
class QFrame;
class QLabel;
class QMainWindow;
class QMenu;
class QMimeData;
class QTreeWidget;
class QTreeWidgetItem;

namespace CommandBars {
class CommandBarsManager;
class Control;
}  // namespace CommandBars

namespace DataParts {

// Indexes of the tree's image list.
namespace images {
inline constexpr int ServerOk = 1;
inline constexpr int ServerInf = 2;
inline constexpr int Disk = 3;
inline constexpr int DbOk = 4;
inline constexpr int DbInf = 5;
inline constexpr int Table = 6;
inline constexpr int Folder = 7;
inline constexpr int FolderOpen = 8;
inline constexpr int ColumnValid = 9;
inline constexpr int ColumnInvalid = 10;
inline constexpr int ColumnAdd = 11;
inline constexpr int Help = 12;
inline constexpr int Key = 13;
inline constexpr int Predictable = 14;
}  // namespace images

// Command ids of the two bars.
namespace commands {
inline constexpr std::int32_t AddSource = 1020;
inline constexpr std::int32_t EditSource = 1021;
inline constexpr std::int32_t RemoveSource = 1022;
inline constexpr std::int32_t RoleKey = 1023;
inline constexpr std::int32_t RoleInput = 1024;
inline constexpr std::int32_t RolePredictable = 1025;
inline constexpr std::int32_t ShowData = 1026;
inline constexpr std::int32_t ClearList = 1027;
inline constexpr std::int32_t RemoveSelected = 2048;
inline constexpr std::int32_t AddSelection = 2049;
inline constexpr std::int32_t RoleDropDown = 2050;
}  // namespace commands

inline constexpr const char* kTreeHint = "Press the add icon above to add a data source.";
inline constexpr const char* kListPrompt = "Drop columns or tables here to form the dataset.";
// The drag payload of the control: which part started it.
inline constexpr const char* kDragMime = "application/x-quillmar-datatree";

class DataTree : public QWidget,
                 public TALInterfaces::ISimpleSerializable,
                 public CoreInterfaces::IErrorHandlerConsumer,
                 public DataPartsLib::IDataElementBuddy {
    Q_OBJECT
public:
    using EventArgsPtr = std::shared_ptr<DataPartsLib::DataTreeEventArgs>;
    using ConnectionPtr = std::shared_ptr<DataPartsLib::ConnectionInfo>;
    // Shows the connection dialog: with a connection to edit (or to complete
    // with its password) or none for a new source; answers the accepted
    // connection, or none when the user cancelled.
    using ConnectionDialogRunner = std::function<ConnectionPtr(QWidget* owner, const DataPartsLib::ConnectionInfo* edit)>;
    // Shows a pop-up menu and answers the action chosen (none: dismissed).
    using PopupRunner = std::function<QAction*(QMenu& menu, const QPoint& globalPos)>;
    // Runs a drag of the payload with the picture; the default is QDrag.
    using DragRunner = std::function<void(QMimeData* payload, const QPixmap& picture)>;

    explicit DataTree(QWidget* parent = nullptr);
    ~DataTree() override;

    // Properties.
    bool Enabled() const { return isEnabled(); }
    void setEnabled(bool value);
    ConnectionPtr Connection() const;
    DataPartsLib::DataSourceItemsPtr Columns() const;
    DataPartsLib::DataSourceItemPtr Table() const;
    bool AutoDataSet() const { return autoDataSet_; }
    void setAutoDataSet(bool value) { autoDataSet_ = value; }
    bool ShowContextMenus() const { return showContextMenus_; }
    void setShowContextMenus(bool value) { showContextMenus_ = value; }
    bool Scoring() const { return scoring_; }
    void setScoring(bool value);
    bool SupportsKeys() const { return supportsKeys_; }
    void setSupportsKeys(bool value);
    bool SupportsPredictables() const { return supportsPredictables_; }
    void setSupportsPredictables(bool value);
    bool SingleDataSource() const { return singleDataSource_; }
    void setSingleDataSource(bool value);
    bool NumericOnly() const { return numericOnly_; }
    void setNumericOnly(bool value) { numericOnly_ = value; }
    // Reading it also makes the role menu available exactly when it is False.
    bool SingleColumn();
    void setSingleColumn(bool value) { singleColumn_ = value; }
    std::int32_t DataField() const { return 101; }
    void setDataField(std::int32_t) {}
    const std::string& DataMember() const { return dataMember_; }
    // Also the "DataMember" property the parameter binding reads the
    // control's namespace from.
    void setDataMember(const std::string& value)
    {
        dataMember_ = value;
        setProperty("DataMember", QString::fromStdString(value));
    }
    DataPartsLib::DataSourceItemsPtr Inputs() const;
    DataPartsLib::DataSourceItemsPtr Keys() const;
    DataPartsLib::DataSourceItemsPtr Predictables() const;
    bool SelectedDataReady() const;
    bool RolesEditable() const { return rolesEditable_; }

    // Removes the current source without asking and empties the list.
    void Clear();
    // The chosen columns of the roles asked for (a ReturnWhichEnum), read
    // from the chosen source; none when there is nothing to read. The
    // records are read into memory (RecordCount answers at once).
    DataAccess::RecordsetPtr GetRecordset(std::int32_t content);

    // ISimpleSerializable.
    std::string ToString() const override;
    void FromString(const std::string& value) override;
    bool IsTypeOf(const std::string& value) const override;
    // IErrorHandlerConsumer.
    void SetErrorHandler(const std::shared_ptr<CoreInterfaces::IErrorHandler>& pErrorHandler) override;
    // IDataElementBuddy.
    bool Active() const override { return active_; }
    void setActive(bool value) override { active_ = value; }
    std::string BuddyKey() const override { return "DataTree"; }
    void AddBuddy(const std::shared_ptr<IDataElementBuddy>& buddy) override;
    void RemoveBuddy(const std::shared_ptr<IDataElementBuddy>& buddy) override;
    void Dispose() override;
    void DoAction(const std::string&, const EventArgsPtr&) override {}

    // Lays the control out for a splitter position (twips).
    void ArrangeControls(int splitterTop);

    // Replaceable dialogs, menus and drags (tests script them).
    void setConnectionDialogRunner(ConnectionDialogRunner runner) { dialogRunner_ = std::move(runner); }
    void setPopupRunner(PopupRunner runner) { popupRunner_ = std::move(runner); }
    void setDragRunner(DragRunner runner) { dragRunner_ = std::move(runner); }

    // The parts of the control.
    QTreeWidget* tvTree() const { return tvTree_; }
    QTreeWidget* lvSelected() const { return lvSelected_; }
    QMainWindow* cbfServers() const { return cbfServers_; }
    QMainWindow* cbfSelected() const { return cbfSelected_; }
    QLabel* imgHSplitter() const { return imgHSplitter_; }
    QFrame* picHSplitter() const { return picHSplitter_; }
    QFrame* frSelected() const { return frSelected_; }
    QMenu* ctxMenuTables() const { return ctxMenuTables_; }
    QMenu* ctxMenuColumns() const { return ctxMenuColumns_; }
    QMenu* ctxMenuTree() const { return ctxMenuTree_; }
    QMenu* ctxMenuDepVar() const { return ctxMenuDepVar_; }
    QMenu* ctxType() const { return ctxType_; }
    // A command of either bar by id (none when the bars lack it).
    CommandBars::Control* command(std::int32_t id) const;
    // Runs a command of either bar as the user would.
    void executeCommand(std::int32_t id);
    // Prepares the role drop-down as before it opens.
    void prepareRolePopup();
    const QIcon& image(int index) const;
    // Splitter positions in twips.
    int splitterTop() const { return splitterTopTwips_; }
    int splitterBarTop() const { return splitterBarTopTwips_; }

signals:
    void ShowData(QObject* sender, const DataTree::EventArgsPtr& e);
    void ClearData(QObject* sender, const DataTree::EventArgsPtr& e);
    void DataSourceAdded(QObject* sender, const DataTree::EventArgsPtr& e);
    void DataSourceChanged(QObject* sender, const DataTree::EventArgsPtr& e);
    void DataSourceDeleted(QObject* sender, const DataTree::EventArgsPtr& e);
    void DataTreeChanged(QObject* sender, const QVariant& e);
    void SelectedColumnsChanged(QObject* sender, const DataTree::EventArgsPtr& e);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Start-up.
    void build();
    void loadBars();
    void makeMenus();
    // Data sources.
    bool AddServer();
    void EditServer();
    void RemoveServer(bool silent);
    void ShowTreeHint();
    void ManageConnection(DataPartsLib::ConnectionInfo& connection, const DataPartsLib::ConnectionInfo* old);
    void ManageDatabase(QTreeWidgetItem* node, DataPartsLib::ConnectionInfo& connection,
                        const DataPartsLib::ConnectionInfo* old);
    void AddDbItems(QTreeWidgetItem* parent, DataAccess::Connection& connection, const std::string& label,
                    const std::string& tableType, int image);
    void AddDbColumns(QTreeWidgetItem* folder, DataAccess::Connection& connection, std::int32_t driver);
    void AddTxtItems(const DataPartsLib::ConnectionInfo& connection, QTreeWidgetItem* parent,
                     DataAccess::Connection& db, const std::string& tableName, const std::string& caption,
                     int columnImage);
    bool SelectFirstTable();
    void MakeLastColumnPredictable();
    void runAutoDataSet();
    // Opens a source; a restored source that needs its password asks for
    // it in the connection dialog.
    DataAccess::ConnectionPtr openSource(DataPartsLib::ConnectionInfo& connection, bool readOnly);
    // The connection of a source node's tag, with the password the user
    // gave in this session.
    ConnectionPtr connectionOf(const std::string& tag) const;
    void rememberPassword(const DataPartsLib::ConnectionInfo& connection);
    // Choosing columns.
    bool AddTreeSelection();
    bool IsSameTable(QTreeWidgetItem* node) const;
    QTreeWidgetItem* AddNodeColumns(QTreeWidgetItem* node);
    void RefreshRoleCaptions();
    void SortChosenColumns();
    void SetColumnRole(std::int32_t commandId);
    void ClearPredictableRole();
    void removeSelectedEntries();
    void clearList();
    void addPrompt();
    void dropOnList(const std::string& from, const QPoint& pos);
    void dropOnTree(const std::string& from, const QPoint& pos);
    // Commands and menus.
    void UpdateSelectionCommands(QTreeWidgetItem* node);
    void EnableSelectionCommands(bool enabled);
    void topBarExecuted(std::int32_t id);
    void selectedBarExecuted(std::int32_t id);
    void treeNodeClicked(QTreeWidgetItem* node);
    void treeRightPress(QTreeWidgetItem* node, const QPoint& globalPos);
    void listRightPress(QTreeWidgetItem* entry, const QPoint& globalPos);
    void mnuTableReturn(int index);
    void mnuColumnReturn(int index);
    void mnuItem(int index);
    void mnuTree(int index);
    void mnuType(int index);
    void requestData(const ConnectionPtr& connection, const DataPartsLib::DataSourceItemPtr& table,
                     const DataPartsLib::DataSourceItemsPtr& columns, std::int32_t showWhat);
    // Buddies and events.
    void NotifyBuddies(const std::string& action, const EventArgsPtr& e);
    EventArgsPtr connectionArgs(const DataPartsLib::ConnectionInfo& connection) const;
    // Mouse handling of the parts.
    bool treeMouse(QEvent* event);
    bool listMouse(QEvent* event);
    bool splitterMouse(QEvent* event);
    // The right-click menus, for the mouse and the keyboard alike.
    bool contextMenu(bool onTree, QContextMenuEvent* event);
    bool handleDrop(QWidget* target, QEvent* event);
    void startDrag(const std::string& from, const QIcon& icon);

    // Node and entry helpers.
    void setImage(QTreeWidgetItem* item, int image) const;
    void setListIcons(QTreeWidgetItem* entry, int large, int small) const;
    void refreshIcons();
    QTreeWidgetItem* nodeByKey(const std::string& key) const;
    void fitBars();
    void applyClearStyle();
    void enable(std::int32_t id, bool on) const;
    void showCommand(std::int32_t id, bool on) const;
    std::string listTag() const;
    void setListTag(const std::string& tag);

    std::string dataMember_;
    bool supportsKeys_ = false, supportsPredictables_ = false, singleDataSource_ = false, numericOnly_ = false,
         singleColumn_ = false, autoDataSet_ = false, showContextMenus_ = false, scoring_ = false;
    bool rolesEditable_ = false;
    std::vector<std::pair<std::string, std::shared_ptr<IDataElementBuddy>>> buddies_;
    bool hasBuddies_ = false;
    bool active_ = false;

    std::vector<QIcon> imlIcons_;
    std::map<std::string, std::string> passwords_;  // by hash code, this session only
    ConnectionDialogRunner dialogRunner_;
    PopupRunner popupRunner_;
    DragRunner dragRunner_;

    QMainWindow* cbfServers_ = nullptr;
    QMainWindow* cbfSelected_ = nullptr;
    std::unique_ptr<CommandBars::CommandBarsManager> topBars_;
    std::unique_ptr<CommandBars::CommandBarsManager> selectedBars_;
    QTreeWidget* tvTree_ = nullptr;
    QTreeWidget* lvSelected_ = nullptr;
    QLabel* imgHSplitter_ = nullptr;
    QFrame* picHSplitter_ = nullptr;
    QFrame* frSelected_ = nullptr;
    QMenu* ctxMenuTables_ = nullptr;
    QMenu* ctxMenuColumns_ = nullptr;
    QMenu* ctxMenuTree_ = nullptr;
    QMenu* ctxMenuDepVar_ = nullptr;
    QMenu* ctxType_ = nullptr;

    QTreeWidgetItem* dragNode_ = nullptr;
    QPoint pressPos_;
    bool splitterMoving_ = false;
    bool laidOut_ = false;
    int splitterTopTwips_ = 0;
    int splitterBarTopTwips_ = 0;
};

}  // namespace DataParts
