/*
 * Builds a control with a tree of data sources above, a list of chosen columns below, a command
 * bar frame round each and a splitter between them. The list's Tag property holds the serialized
 * connection of the chosen columns; an empty tag means that nothing is chosen, and Connection,
 * Columns and Table all start from it. The image number of a node or entry decides which commands,
 * menus and drags it allows. Toolbar clicks, menu picks and drops meet in shared handlers, and a
 * request for data goes first to the registered buddies and then out as the ShowData signal.
 */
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

// --- start-up -------------------------------------------------------------

DataTree::DataTree(QWidget* parent) : QWidget(parent)
{
    build();
}

DataTree::~DataTree()
{
    // The parts go after this object: they must not call back into it.
    disconnect(tvTree_->model(), nullptr, this, nullptr);
    disconnect(tvTree_, nullptr, this, nullptr);
    disconnect(lvSelected_, nullptr, this, nullptr);
    // The viewports and the splitter are destroyed later, with the base class, and their events
    // would otherwise come to an object already partly gone.
    for (QObject* watched : {static_cast<QObject*>(tvTree_->viewport()), static_cast<QObject*>(lvSelected_->viewport()),
                             static_cast<QObject*>(imgHSplitter_)})
        watched->removeEventFilter(this);
}

void DataTree::build()
{
    setObjectName(QStringLiteral("DataTree"));
    imlIcons_ = makeImageList(style());

    cbfServers_ = new QMainWindow(this);
    cbfServers_->setObjectName(QStringLiteral("cbfServers"));
    // QMainWindow is a top-level window by default; this flag embeds it as a plain child, used
    // here for its tool bar areas. The same holds for cbfSelected_.
    cbfServers_->setWindowFlags(Qt::Widget);
    cbfServers_->setContextMenuPolicy(Qt::PreventContextMenu);
    tvTree_ = new QTreeWidget;
    tvTree_->setObjectName(QStringLiteral("tvTree"));
    tvTree_->setProperty("typeName", QStringLiteral("TreeView"));
    tvTree_->setColumnCount(1);
    tvTree_->setHeaderHidden(true);
    tvTree_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt's own item dragging is off in both views, because the event filter starts the drags and
    // takes the drops itself.
    tvTree_->setDragDropMode(QAbstractItemView::NoDragDrop);
    tvTree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The tree was made without a parent; the main window takes ownership of it here.
    cbfServers_->setCentralWidget(tvTree_);
    topBars_ = std::make_unique<CommandBars::CommandBarsManager>(*cbfServers_);

    imgHSplitter_ = new QLabel(this);
    imgHSplitter_->setObjectName(QStringLiteral("imgHSplitter"));
    imgHSplitter_->setCursor(Qt::SplitVCursor);
    imgHSplitter_->setFrameShape(QFrame::HLine);
    imgHSplitter_->setFrameShadow(QFrame::Sunken);
    // This bar follows the mouse while the splitter is dragged and is hidden the rest of the time;
    // imgHSplitter_ itself stays put until the button is released.
    picHSplitter_ = new QFrame(this);
    picHSplitter_->setObjectName(QStringLiteral("picHSplitter"));
    picHSplitter_->setAutoFillBackground(true);
    QPalette bar = picHSplitter_->palette();
    bar.setColor(QPalette::Window, palette().color(QPalette::Dark));
    picHSplitter_->setPalette(bar);
    picHSplitter_->hide();

    frSelected_ = new QFrame(this);
    frSelected_->setObjectName(QStringLiteral("frSelected"));
    frSelected_->setFrameShape(QFrame::NoFrame);
    cbfSelected_ = new QMainWindow(frSelected_);
    cbfSelected_->setObjectName(QStringLiteral("cbfSelected"));
    cbfSelected_->setWindowFlags(Qt::Widget);
    cbfSelected_->setContextMenuPolicy(Qt::PreventContextMenu);
    lvSelected_ = new QTreeWidget;
    lvSelected_->setObjectName(QStringLiteral("lvSelected"));
    lvSelected_->setProperty("typeName", QStringLiteral("ListView"));
    lvSelected_->setProperty("Tag", QString());
    lvSelected_->setRootIsDecorated(false);
    lvSelected_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvSelected_->setDragDropMode(QAbstractItemView::NoDragDrop);
    lvSelected_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cbfSelected_->setCentralWidget(lvSelected_);
    selectedBars_ = std::make_unique<CommandBars::CommandBarsManager>(*cbfSelected_);

    // An item view gets its mouse and drop events at the viewport, so the filter must sit there
    // and not on the view.
    for (QWidget* w : {tvTree_->viewport(), lvSelected_->viewport()}) {
        w->setAcceptDrops(true);
        w->installEventFilter(this);
    }
    imgHSplitter_->installEventFilter(this);

    connect(tvTree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) {
        try {
            treeNodeClicked(node);
        } catch (...) {
            Utility::ReportCaught("DataTree_tvTree_NodeClick");
        }
    });
    connect(lvSelected_, &QTreeWidget::itemClicked, this, [this] {
        try {
            UpdateSelectionCommands(nullptr);
        } catch (...) {
            Utility::ReportCaught("DataTree_lvSelected_ItemClick");
        }
    });
    // The node a drag would start from goes with any node that goes.
    connect(tvTree_->model(), &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { dragNode_ = nullptr; });
    connect(tvTree_->model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { dragNode_ = nullptr; });
    auto expanded = [this](QTreeWidgetItem* node, bool open) {
        // An open node shows its expanded image if it has one, otherwise its plain image, and
        // closing brings the plain one back. Number 0 counts as no image and leaves the icon
        // alone.
        const QVariant exp = node->data(0, roles::ExpandedImage);
        const int image = open && exp.isValid() ? exp.toInt() : imageOf(node);
        if (image > 0 && image < static_cast<int>(imlIcons_.size())) node->setIcon(0, imlIcons_[static_cast<std::size_t>(image)]);
    };
    connect(tvTree_, &QTreeWidget::itemExpanded, this, [expanded](QTreeWidgetItem* node) { expanded(node, true); });
    connect(tvTree_, &QTreeWidget::itemCollapsed, this, [expanded](QTreeWidgetItem* node) { expanded(node, false); });

    // The three blocking steps, dialog, popup and drag, are held in members, so the code that
    // needs them never calls exec itself. This one returns null when the dialog was not confirmed;
    // a null edit argument asks for a new connection.
    dialogRunner_ = [](QWidget* owner, const ConnectionInfo* edit) -> ConnectionPtr {
        frmDataSourceConnection dialog(owner);
        if (edit) dialog.setConnection(*edit);
        dialog.exec();
        return dialog.OKPressed() ? dialog.Connection() : nullptr;
    };
    popupRunner_ = [](QMenu& menu, const QPoint& at) { return menu.exec(at); };
    dragRunner_ = [this](QMimeData* payload, const QPixmap& picture) {
        // The payload passes to the drag object, and Qt deletes that object once the drag is over.
        // The call returns only after the drop or the cancel.
        auto* drag = new QDrag(this);
        drag->setMimeData(payload);
        drag->setPixmap(picture);
        drag->exec(Qt::MoveAction);
    };

    makeMenus();
    // 1. the bars
    loadBars();
    // 2. the first command states
    enable(commands::AddSource, true);
    enable(commands::EditSource, false);
    enable(commands::RemoveSource, false);
    enable(commands::AddSelection, false);
    enable(commands::RemoveSelected, false);
    EnableSelectionCommands(false);
    // 3. the list's one column and its prompt
    lvSelected_->setColumnCount(1);
    lvSelected_->setHeaderLabels({QStringLiteral("Chosen Columns")});
    addPrompt();
    // 4. the hint
    ShowTreeHint();
    // 6.
    rolesEditable_ = true;
    resize(300, 450);
}

void DataTree::loadBars()
{
    std::string folder;
    try {
        folder = qlm::createObjectAs<CoreUtility::ILocationsHelper>("CoreUtility.LocationsHelper")->ResourcePath();
    } catch (...) {
        // Without the folder service the bars stay empty.
    }
    const std::pair<CommandBars::CommandBarsManager*, const char*> bars[] = {
        {topBars_.get(), "DataParts.TopBar.xcb"}, {selectedBars_.get(), "DataParts.SelectedBar.xcb"}};
    for (const auto& [manager, file] : bars) {
        try {
            // Folder and file name are joined as they stand, so the resource path has to end in a
            // separator.
            if (!folder.empty()) manager->loadDesignerBars(folder + file);
        } catch (...) {
            // A missing or broken layout leaves that bar without commands.
        }
        // Bars and their controls are counted from 1 here, unlike the Qt and standard containers.
        for (int i = 1; i <= manager->count(); ++i) {
            if (auto* toolbar = qobject_cast<QToolBar*>(manager->item(i).widget())) {
                toolbar->setMovable(false);
                toolbar->setFloatable(false);
                toolbar->setIconSize(QSize(16, 16));
                toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            }
        }
    }
    // Each action carries its command id, as the bars know it.
    std::function<void(CommandBars::CommandBar&)> tag = [&tag](CommandBars::CommandBar& bar) {
        for (int i = 1; i <= bar.controls().count(); ++i) {
            CommandBars::Control& control = bar.controls().item(i);
            control.action()->setData(control.id());
            // Popups are walked by the same function, so nested commands carry their ids too; it
            // captures itself by reference for this call.
            if (CommandBars::CommandBar* popup = control.commandBar()) tag(*popup);
        }
    };
    for (const auto& bar : bars)
        for (int i = 1; i <= bar.first->count(); ++i) tag(bar.first->item(i));
    // The frames show no status line of their own.
    topBars_->statusBar().setVisible(false);
    selectedBars_->statusBar().setVisible(false);
    // Only the id is passed on, which lets executeCommand and the context menus use the same entry
    // points.
    topBars_->setExecuteHandler([this](CommandBars::Control& control) { topBarExecuted(control.id()); });
    selectedBars_->setExecuteHandler([this](CommandBars::Control& control) { selectedBarExecuted(control.id()); });
    // Ticks and visible roles are worked out each time the popup opens, because they depend on the
    // entries selected then.
    selectedBars_->setInitCommandsPopupHandler([this](CommandBars::CommandBar&) { prepareRolePopup(); });
}

void DataTree::makeMenus()
{
    ctxMenuTables_ = new QMenu(this);
    ctxMenuTables_->setObjectName(QStringLiteral("ctxMenuTables"));
    ctxMenuColumns_ = new QMenu(this);
    ctxMenuColumns_->setObjectName(QStringLiteral("ctxMenuColumns"));
    // The number after each caption comes back as the action's data when it is chosen. For these
    // return entries it goes to requestData unchanged as showWhat, so renumbering them changes
    // what is asked for.
    for (QMenu* menu : {ctxMenuTables_, ctxMenuColumns_}) {
        addIndexed(menu, "Return Top 100", 0);
        addIndexed(menu, "Return Top...", 1);
        addIndexed(menu, "Return all rows", 2);
    }
    ctxMenuTree_ = new QMenu(this);
    ctxMenuTree_->setObjectName(QStringLiteral("ctxMenuTree"));
    addIndexed(ctxMenuTree_, "Add...", 0);
    addIndexed(ctxMenuTree_, "Edit...", 1);
    // The separator takes a number as well, so that numbers follow positions: Remove is 3 here and
    // 4 in the list's menu, as mnuTree and mnuItem expect.
    ctxMenuTree_->addSeparator()->setData(2);
    addIndexed(ctxMenuTree_, "Remove", 3);
    ctxMenuDepVar_ = new QMenu(this);
    ctxMenuDepVar_->setObjectName(QStringLiteral("ctxMenuDepVar"));
    addIndexed(ctxMenuDepVar_, "Return Top 100", 0);
    addIndexed(ctxMenuDepVar_, "Return Top...", 1);
    addIndexed(ctxMenuDepVar_, "Return all rows", 2);
    ctxMenuDepVar_->addSeparator()->setData(3);
    addIndexed(ctxMenuDepVar_, "Remove", 4);
    ctxType_ = new QMenu(this);
    ctxType_->setObjectName(QStringLiteral("ctxType"));
    addIndexed(ctxType_, "Input", 0)->setCheckable(true);
    addIndexed(ctxType_, "Predictable", 1)->setCheckable(true);
}

const QIcon& DataTree::image(int index) const
{
    // Static, because the function returns a reference and needs an object that outlives the call
    // when the index is 0, negative or past the end.
    static const QIcon none;
    return index > 0 && index < static_cast<int>(imlIcons_.size()) ? imlIcons_[static_cast<std::size_t>(index)] : none;
}

// --- properties -------------------------------------------------------------

void DataTree::setEnabled(bool value)
{
    QWidget::setEnabled(value);
    tvTree_->setEnabled(value);
    lvSelected_->setEnabled(value);
}

std::string DataTree::listTag() const { return lvSelected_->property("Tag").toString().toStdString(); }
void DataTree::setListTag(const std::string& tag) { lvSelected_->setProperty("Tag", QString::fromStdString(tag)); }

// Rebuilds a connection from its serialized text and, if that has no password, adds the one
// remembered for the same hash. This works only as long as HashCode gives the same value with and
// without the password. Each call makes a new object, so changing it does not alter the tag.
DataTree::ConnectionPtr DataTree::connectionOf(const std::string& tag) const
{
    auto connection = std::make_shared<ConnectionInfo>();
    Utility::DeserializeObject(tag, connection.get());
    if (connection->Password().empty()) {
        if (const auto it = passwords_.find(connection->HashCode()); it != passwords_.end())
            connection->setPassword(it->second);
    }
    return connection;
}

void DataTree::rememberPassword(const ConnectionInfo& connection)
{
    // A later password for the same hash replaces the earlier one, and an empty one is not stored,
    // so it cannot wipe out a known password.
    if (!connection.Password().empty()) passwords_[connection.HashCode()] = connection.Password();
}

DataTree::ConnectionPtr DataTree::Connection() const
{
    const std::string tag = listTag();
    return tag.empty() ? nullptr : connectionOf(tag);
}

// Null means that no connection is set; a collection that is not null can still be empty, which is
// why Table tests both.
DataSourceItemsPtr DataTree::Columns() const
{
    if (listTag().empty()) return nullptr;
    return Utility::ItemsFromList(*lvSelected_);
}

DataSourceItemPtr DataTree::Table() const
{
    const DataSourceItemsPtr columns = Columns();
    if (!columns || columns->Count() == 0) return nullptr;
    // The collection counts from 1. The parent of the first column stands for the table of the
    // whole list.
    return columns->Item(1)->Parent();
}

namespace {

// Gives null both for a missing list and for no match, so the role getters do not hand out an
// empty collection.
DataSourceItemsPtr byRole(const DataSourceItemsPtr& columns, const std::function<bool(const DataSourceItem&)>& keep)
{
    if (!columns) return nullptr;
    auto out = std::make_shared<DataSourceItems>();
    for (const auto& item : columns->NewEnum())
        if (keep(*item)) out->Add(item);
    return out->Count() ? out : nullptr;
}

}  // namespace

DataSourceItemsPtr DataTree::Inputs() const
{
    // What is neither key nor predictable is an input. An item marked as both key and predictable
    // turns up in Keys and in Predictables.
    return byRole(Columns(), [](const DataSourceItem& i) { return !i.IsKey() && !i.IsPredictable(); });
}

DataSourceItemsPtr DataTree::Keys() const
{
    return byRole(Columns(), [](const DataSourceItem& i) { return i.IsKey(); });
}

DataSourceItemsPtr DataTree::Predictables() const
{
    return byRole(Columns(), [](const DataSourceItem& i) { return i.IsPredictable(); });
}

bool DataTree::SelectedDataReady() const
{
    if (listTag().empty()) return false;
    const auto inputs = Inputs(), predictables = Predictables(), keys = Keys();
    if (!inputs && !predictables && !keys) return false;
    return (inputs && inputs->Count() > 0) || (predictables && predictables->Count() > 0) || (keys && keys->Count() > 0);
}

// Reading this has a side effect, and so it is not const: roles become editable exactly when more
// than one column is allowed.
bool DataTree::SingleColumn()
{
    rolesEditable_ = !singleColumn_;
    return singleColumn_;
}

void DataTree::setSupportsKeys(bool value)
{
    supportsKeys_ = value;
    // The drop-down holds the roles of both kinds, so it stays visible while either is supported;
    // switching keys off hides it only if predictables are off too.
    showCommand(commands::RoleDropDown, supportsKeys_ || supportsPredictables_);
}

void DataTree::setSupportsPredictables(bool value)
{
    supportsPredictables_ = value;
    showCommand(commands::RoleDropDown, supportsKeys_ || supportsPredictables_);
}

void DataTree::setSingleDataSource(bool value)
{
    singleDataSource_ = value;
    // Only the edit command changes here. The limit on adding takes effect later, when a source is
    // added or a saved state is read.
    showCommand(commands::EditSource, !value);
}

void DataTree::setScoring(bool value)
{
    scoring_ = value;
    showCommand(commands::RoleDropDown, !value);
    showCommand(commands::ShowData, !value);
    showCommand(commands::EditSource, !value);
    try {
        if (CommandBars::Control* clear = command(commands::ClearList)) {
            // Kept as a property on the action because fitBars sets the style of the whole bar at
            // each layout; applyClearStyle reads it back afterwards.
            clear->action()->setProperty("buttonStyle", value ? 2 : 1);
            applyClearStyle();
        }
    } catch (...) {
        // The style is a matter of looks only.
    }
    // Scoring works with one source. Switching it off lifts the single-source mode as well, even
    // if that had been set on its own before.
    setSingleDataSource(value);
    rolesEditable_ = !value;
}

// --- commands ---------------------------------------------------------------

CommandBars::Control* DataTree::command(std::int32_t id) const
{
    // Looks in the upper bars first and takes the first match, so an id should be unique across
    // both frames. The result is null when no loaded bar holds the command.
    for (const auto* manager : {topBars_.get(), selectedBars_.get()}) {
        // The managers are made during build, so a look-up before that finds null pointers here.
        if (!manager) continue;
        for (int i = 1; i <= manager->count(); ++i)
            if (CommandBars::Control* control = manager->item(i).findControl(id, true)) return control;
    }
    return nullptr;
}

// Does nothing for a command that no bar holds, which lets the control work on when a layout
// failed to load.
void DataTree::enable(std::int32_t id, bool on) const
{
    if (CommandBars::Control* control = command(id)) control->setEnabled(on);
}

void DataTree::showCommand(std::int32_t id, bool on) const
{
    if (CommandBars::Control* control = command(id)) control->setVisible(on);
}

// Enters the click handlers directly and does not ask whether the command is enabled. Ids other
// than the three source commands go to the lower bar.
void DataTree::executeCommand(std::int32_t id)
{
    switch (id) {
    case commands::AddSource:
    case commands::EditSource:
    case commands::RemoveSource: topBarExecuted(id); break;
    default: selectedBarExecuted(id); break;
    }
}

void DataTree::topBarExecuted(std::int32_t id)
{
    try {
        switch (id) {
        case commands::AddSource:
            if (AddServer()) {
                if (autoDataSet_) runAutoDataSet();
                // With a single source allowed, a successful add switches the add command off; a
                // failed or cancelled one leaves the states as they were.
                enable(commands::AddSource, !singleDataSource_);
                enable(commands::RemoveSource, true);
            }
            break;
        case commands::EditSource:
            if (QTreeWidgetItem* node = tvTree_->currentItem()) {
                // A server node stands for its database, as on removal.
                if (isServerImage(imageOf(node)) && node->childCount() > 0) Utility::SelectNode(*tvTree_, node->child(0));
                // The empty object only tells which type to look for: editing starts if the
                // current node's tag holds a serialized connection, and other nodes are ignored.
                // The current node is read again because the line above may have moved it.
                const ConnectionInfo probe;
                if (Utility::IsSerializedAs(tagOf(tvTree_->currentItem()), &probe)) EditServer();
            }
            break;
        case commands::RemoveSource: RemoveServer(false); break;
        default: break;
        }
    } catch (...) {
        Utility::ReportCaught("DataTree_tlbTop_ButtonClick");
    }
}

void DataTree::selectedBarExecuted(std::int32_t id)
{
    try {
        switch (id) {
        case commands::ShowData: requestData(Connection(), Table(), Columns(), rtAll); break;
        case commands::ClearList: clearList(); break;
        case commands::RemoveSelected:
            // With no entry to remove, the command states are brought up to date instead.
            if (Utility::SelectedListItems(*lvSelected_, images::Help).empty()) UpdateSelectionCommands(nullptr);
            else removeSelectedEntries();
            break;
        // Adding by button runs the same code as a drop from the tree; the position is a mere
        // filler.
        case commands::AddSelection: dropOnList("tree", QPoint(0, 0)); break;
        // The drop-down itself does nothing, since its entries arrive with their own ids.
        case commands::RoleDropDown: break;
        // What is not listed above is taken for a role, and executeCommand sends unknown ids here
        // as well, so a new command needs its own case.
        default: SetColumnRole(id); break;
        }
    } catch (...) {
        Utility::ReportCaught("DataTree_tlbSelected_ButtonClick");
    }
}

void DataTree::prepareRolePopup()
{
    try {
        const bool none = Utility::SelectedListItems(*lvSelected_, images::Help).empty();
        for (std::int32_t id : {commands::RoleKey, commands::RoleInput, commands::RolePredictable}) enable(id, !none);
        if (!none) {
            // With several entries selected, one decides which role is ticked: the current entry,
            // or the first selected one if none is current.
            const DataSourceItemPtr item = itemOf(lvSelected_->currentItem() ? lvSelected_->currentItem()
                                                                              : Utility::SelectedListItems(*lvSelected_, images::Help).front());
            // Key is tested first, so an entry marked both key and predictable is ticked as key.
            const std::int32_t role = item->IsKey()           ? commands::RoleKey
                                      : item->IsPredictable() ? commands::RolePredictable
                                                              : commands::RoleInput;
            for (std::int32_t id : {commands::RoleKey, commands::RoleInput, commands::RolePredictable})
                if (CommandBars::Control* control = command(id)) control->setChecked(id == role);
        }
        showCommand(commands::RoleKey, supportsKeys_);
        showCommand(commands::RolePredictable, supportsPredictables_);
    } catch (...) {
        Utility::ReportCaught("DataTree_tlbSelected_ButtonMenuClick");
    }
}

void DataTree::UpdateSelectionCommands(QTreeWidgetItem* node)
{
    // The three groups stand in separate try blocks, so a failure in one does not keep the others
    // from being set. Callers on the list side pass null, which switches AddSelection off.
    try {
        const int image = imageOf(node);
        enable(commands::AddSelection,
               node && (image == images::Table || image == images::ColumnValid || image == images::ColumnInvalid));
    } catch (...) {
    }
    try {
        if (Utility::SelectedListItems(*lvSelected_, images::Help).empty()) {
            enable(commands::RemoveSelected, false);
            enable(commands::RoleDropDown, false);
        } else {
            enable(commands::RemoveSelected, true);
            enable(commands::RoleDropDown, !singleColumn_);
        }
    } catch (...) {
    }
    try {
        const bool any = lvSelected_->topLevelItemCount() > 0;
        // A first entry with the Help image is a prompt and not a choice, so the number of entries
        // alone would not tell.
        const bool chosen = any && smallIconOf(lvSelected_->topLevelItem(0)) != images::Help;
        enable(commands::ShowData, chosen);
        enable(commands::ClearList, chosen);
    } catch (...) {
    }
}

void DataTree::EnableSelectionCommands(bool enabled)
{
    enable(commands::RoleDropDown, enabled);
    enable(commands::ShowData, enabled);
    enable(commands::ClearList, enabled);
}

void DataTree::treeNodeClicked(QTreeWidgetItem* node)
{
    enable(commands::EditSource, false);
    enable(commands::RemoveSource, false);
    if (singleDataSource_) {
        // Nodes are counted at every level. A lone node does not allow removal, while a source
        // with one node below it counts 2 and does.
        int nodes = 0;
        for (QTreeWidgetItemIterator it(tvTree_); *it; ++it) ++nodes;
        enable(commands::RemoveSource, nodes > 1);
    } else if (const int image = imageOf(node); isServerImage(image) || image == images::Disk) {
        enable(commands::EditSource, true);
        enable(commands::RemoveSource, true);
        enable(commands::AddSelection, false);
    }
    // Runs last, since it decides from the clicked node whether AddSelection is on: for a table or
    // a column it is.
    UpdateSelectionCommands(node);
}

void DataTree::treeRightPress(QTreeWidgetItem* node, const QPoint& globalPos)
{
    if (!node) return;
    // The menu handlers read the tree's current node, so the pressed one has to become current
    // before the menu opens.
    tvTree_->setCurrentItem(node);
    if (!showContextMenus_) return;
    const int image = imageOf(node);
    QMenu* menu = nullptr;
    // Menu and handler are chosen together, because the same number means different things in
    // different menus. Images not listed here have no menu.
    void (DataTree::*handler)(int) = nullptr;
    if (image == images::ColumnValid || image == images::ColumnInvalid) {
        menu = ctxMenuColumns_;
        handler = &DataTree::mnuColumnReturn;
    } else if (image == images::Table) {
        menu = ctxMenuTables_;
        handler = &DataTree::mnuTableReturn;
    } else if (image == images::Disk || image == images::DbOk || image == images::DbInf) {
        menu = ctxMenuTree_;
        handler = &DataTree::mnuTree;
    }
    if (!menu) return;
    // The runner returns null when the menu is closed without a choice.
    if (QAction* chosen = popupRunner_(*menu, globalPos)) (this->*handler)(chosen->data().toInt());
}

void DataTree::listRightPress(QTreeWidgetItem* entry, const QPoint& globalPos)
{
    if (!entry || smallIconOf(entry) == images::Help) return;
    // The two menus exclude each other: with context menus on, the list offers data and removal;
    // otherwise it offers the role, if roles may be edited.
    if (showContextMenus_) {
        if (QAction* chosen = popupRunner_(*ctxMenuDepVar_, globalPos)) mnuItem(chosen->data().toInt());
    } else if (rolesEditable_) {
        const bool predictable = itemOf(entry)->IsPredictable();
        // The two entries behave like one choice. Input is ticked for whatever is not predictable,
        // a key included.
        ctxType_->actions().at(0)->setChecked(!predictable);
        ctxType_->actions().at(1)->setChecked(predictable);
        if (QAction* chosen = popupRunner_(*ctxType_, globalPos)) mnuType(chosen->data().toInt());
    }
}

// Packs the request into one event object and hands the same object to the buddies and then to the
// signal, so a change a buddy makes to it is seen by the signal's receivers. Connection, table and
// columns may each be null.
void DataTree::requestData(const ConnectionPtr& connection, const DataSourceItemPtr& table,
                           const DataSourceItemsPtr& columns, std::int32_t showWhat)
{
    const std::int32_t maxRows = Utility::RowLimit(showWhat, this);
    auto e = std::make_shared<DataTreeEventArgs>();
    // Init takes its values by position, so this order has to stay.
    e->Init({qlm::Variant(connection), qlm::Variant(table), qlm::Variant(columns), qlm::Variant(showWhat),
             qlm::Variant(static_cast<std::int32_t>(rwAll)), qlm::Variant(maxRows)});
    if (connection) e->setDataType(connection->DataType());
    NotifyBuddies("ShowData", e);
    emit ShowData(this, e);
}

void DataTree::mnuTableReturn(int index)
{
    try {
        QTreeWidgetItem* node = tvTree_->currentItem();
        // The connection is rebuilt from the holder's tag through connectionOf, which adds a
        // remembered password that the tag does not contain.
        requestData(Utility::GetSelectedConnection(*tvTree_) ? connectionOf(Utility::GetConnectionHolder(*tvTree_).Tag()) : nullptr,
                    itemOf(node), Utility::ColumnsOfTableNode(node), index);
    } catch (...) {
        // The table menu drops what fails.
    }
}

void DataTree::mnuColumnReturn(int index)
{
    try {
        QTreeWidgetItem* node = tvTree_->currentItem();
        const DataSourceItemPtr item = itemOf(node);
        auto columns = std::make_shared<DataSourceItems>();
        columns->Add(item);
        const auto holder = Utility::GetConnectionHolder(*tvTree_);
        // The table is the parent of the clicked column, and the collection holds that one column,
        // so the request covers it alone.
        requestData(holder ? connectionOf(holder.Tag()) : nullptr, item->Parent(), columns, index);
    } catch (...) {
        Utility::ReportCaught("DataTree_mnuColumnReturn_Click");
    }
}

void DataTree::mnuItem(int index)
{
    try {
        if (index >= 0 && index <= 2) requestData(Connection(), Table(), Columns(), index);
        else if (index == 4) removeSelectedEntries();
    } catch (...) {
        Utility::ReportCaught("DataTree_mnuItem_Click");
    }
}

// Goes through the toolbar's handler, so menu and button behave alike, including the error report.
// Number 2 is the separator.
void DataTree::mnuTree(int index)
{
    switch (index) {
    case 0: topBarExecuted(commands::AddSource); break;
    case 1: topBarExecuted(commands::EditSource); break;
    case 3: topBarExecuted(commands::RemoveSource); break;
    default: break;
    }
}

void DataTree::mnuType(int index)
{
    if (index == 0) SetColumnRole(commands::RoleInput);
    else if (index == 1) SetColumnRole(commands::RolePredictable);
}


// --- saved state and buddies -----------------------------------------------

std::string DataTree::ToString() const
{
    try {
        pugi::xml_document doc;
        doc.load_string("<DataTree/>");
        TAL4Utilities::ControlsShared shared;
        // Each view is serialized into a document of its own and copied under the common root.
        // FromString looks for the same two names, TreeView and ListView.
        doc.document_element().append_copy(shared.SerializeTreeView(*tvTree_, "TreeView")->document_element());
        doc.document_element().append_copy(shared.SerializeListView(*lvSelected_, "ListView")->document_element());
        std::ostringstream out;
        doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
        return out.str();
    } catch (const qlm::Error& e) {
        // When the handler takes the error, the caller gets an empty text, which IsTypeOf does not
        // recognise as a state.
        if (Utility::HandleError(e, "DataTree_ISimpleSerializable_ToString")) return {};
        throw;
    }
}

void DataTree::FromString(const std::string& value)
{
    try {
        if (!IsTypeOf(value)) qlm::raise(qlm::errc::TypeMismatch, kSource, "Type mismatch: the text is no data tree state.");
        pugi::xml_document doc;
        // Text with the right tag that cannot be parsed leaves the control unchanged and raises
        // nothing.
        if (!doc.load_string(value.c_str())) return;
        const pugi::xml_node tree = doc.select_node("//DataTree/TreeView").node();
        const pugi::xml_node list = doc.select_node("//DataTree/ListView").node();
        TAL4Utilities::ControlsShared shared;
        {
            // Read into scratch views first, so that a state that fails half
            // way leaves the control as it was.
            QTreeWidget scratchTree, scratchList;
            // The scratch views get the typeName of the real ones, so both passes read under the
            // same conditions.
            scratchTree.setProperty("typeName", tvTree_->property("typeName"));
            scratchList.setProperty("typeName", lvSelected_->property("typeName"));
            shared.DeSerializeTreeView2(tree, scratchTree);
            shared.DeSerializeListView2(list, scratchList);
        }
        // Reached only when both scratch reads went through without an exception.
        shared.DeSerializeTreeView2(tree, *tvTree_);
        shared.DeSerializeListView2(list, *lvSelected_);
        refreshIcons();
        // A first node with the Help image is a hint and not a source, so it must not block adding
        // one.
        const bool hasSource = tvTree_->topLevelItemCount() > 0 && imageOf(tvTree_->topLevelItem(0)) != images::Help;
        // Both commands start switched off after a restore and come back with the next click on a
        // suitable node.
        enable(commands::RemoveSource, false);
        enable(commands::EditSource, false);
        if (singleDataSource_ && hasSource) enable(commands::AddSource, false);
        UpdateSelectionCommands(nullptr);
    } catch (const qlm::Error& e) {
        if (!Utility::HandleError(e, "DataTree_ISimpleSerializable_FromString")) throw;
    }
}

bool DataTree::IsTypeOf(const std::string& value) const
{
    try {
        // Looks for the opening tag only, anywhere in the text; whether the XML is well formed
        // shows when FromString parses it.
        return value.find("<DataTree") != std::string::npos;
    } catch (...) {
        return false;
    }
}

void DataTree::SetErrorHandler(const std::shared_ptr<CoreInterfaces::IErrorHandler>& pErrorHandler)
{
    Utility::SetErrorHandler(pErrorHandler);
}

void DataTree::AddBuddy(const std::shared_ptr<IDataElementBuddy>& buddy)
{
    if (!buddy) qlm::raise(qlm::errc::InvalidProcedureCall, kSource, "Invalid procedure call or argument");
    const std::string key = buddy->BuddyKey();
    for (const auto& entry : buddies_) {
        // Keys are compared without regard to case, so "Grid" and "GRID" collide and the second is
        // refused.
        if (QString::fromStdString(entry.first).compare(QString::fromStdString(key), Qt::CaseInsensitive) == 0)
            qlm::raise(qlm::errc::KeyAlreadyExists, kSource, "This key is already associated with an element of this collection");
    }
    buddies_.emplace_back(key, buddy);
    hasBuddies_ = true;
}

void DataTree::RemoveBuddy(const std::shared_ptr<IDataElementBuddy>& buddy)
{
    if (!hasBuddies_ || !buddy) qlm::raise(qlm::errc::InvalidProcedureCall, kSource, "Invalid procedure call or argument");
    // The key is asked for again here, so a buddy must still give the key it was added under,
    // apart from case.
    const QString key = QString::fromStdString(buddy->BuddyKey());
    const auto it = std::find_if(buddies_.begin(), buddies_.end(), [&](const auto& entry) {
        return QString::fromStdString(entry.first).compare(key, Qt::CaseInsensitive) == 0;
    });
    if (it == buddies_.end()) qlm::raise(qlm::errc::InvalidProcedureCall, kSource, "Invalid procedure call or argument");
    buddies_.erase(it);
    if (buddies_.empty()) hasBuddies_ = false;
}

// Releases the references to all buddies; later notifications do nothing until one is added again.
void DataTree::Dispose()
{
    buddies_.clear();
    hasBuddies_ = false;
}

void DataTree::NotifyBuddies(const std::string& action, const EventArgsPtr& e)
{
    if (!hasBuddies_ || !active_) return;
    // The loop runs over a copy, so a buddy may add or remove buddies during DoAction without
    // spoiling the iteration, and each one stays alive until its turn is done.
    const auto buddies = buddies_;
    for (const auto& entry : buddies) entry.second->DoAction(action, e);
}

// --- layout and mouse -------------------------------------------------------

void DataTree::ArrangeControls(int splitterTop)
{
    // The whole layout is worked out in twips and turned into pixels only when a widget is placed.
    const int W = width() * kTwipsPerPixel;
    const int H = height() * kTwipsPerPixel;
    auto px = [](int twips) { return twips / kTwipsPerPixel; };
    const int left = 50;
    // 7., 8.
    const int treeWidth = W - 100;
    // The splitter does not go higher than 1500 twips from the top, whatever the caller asks for.
    splitterTopTwips_ = std::max(splitterTop, 1500);
    int topBarHeight = 0, selectedBarHeight = 0;
    for (int i = 1; i <= topBars_->count(); ++i)
        if (QWidget* bar = topBars_->item(i).widget()) topBarHeight += bar->sizeHint().height() * kTwipsPerPixel;
    for (int i = 1; i <= selectedBars_->count(); ++i)
        if (QWidget* bar = selectedBars_->item(i).widget()) selectedBarHeight += bar->sizeHint().height() * kTwipsPerPixel;
    // Here and below, a size of zero or less is skipped, so a control that has become too small
    // keeps its last geometry.
    if (treeWidth > 0) imgHSplitter_->setGeometry(px(left), px(splitterTopTwips_), px(treeWidth), px(kSplitterHeight));
    // 9.
    const int treeHeight = splitterTopTwips_ - topBarHeight;
    // Tree and bar heights add up to the splitter's position again: with the splitter at 3000 and
    // a bar of 400, the tree gets 2600 and the frame ends at 3000.
    if (treeWidth > 0 && treeHeight > 0) cbfServers_->setGeometry(px(left), 0, px(treeWidth), px(treeHeight + topBarHeight));
    // 10.
    const int frameTop = treeHeight + topBarHeight + 80;
    // The lower frame starts 80 twips below the splitter's top, at 3080 when that is 3000,
    // whatever the bar height.
    const int frameHeight = H - treeHeight - 550;
    if (treeWidth > 0 && frameHeight > 0) frSelected_->setGeometry(px(left), px(frameTop), px(treeWidth), px(frameHeight));
    // 11.
    const int listWidth = treeWidth - 80;
    const int listHeight = frameHeight - selectedBarHeight - 80;
    if (listWidth > 0 && listHeight > 0) {
        cbfSelected_->setGeometry(px(40), px(40), px(listWidth), px(listHeight + selectedBarHeight));
        // The single column follows the list's width less 4 pixels, but is at least 10 wide.
        lvSelected_->setColumnWidth(0, std::max(10, px(listWidth) - 4));
    }
    // Comes last because it compares the bars with the frame widths just set.
    fitBars();
}

void DataTree::fitBars()
{
    // Captions where they fit, pictures alone where they do not.
    const std::pair<CommandBars::CommandBarsManager*, QWidget*> frames[] = {{topBars_.get(), cbfServers_},
                                                                            {selectedBars_.get(), cbfSelected_}};
    for (const auto& [manager, frame] : frames) {
        for (int i = 1; i <= manager->count(); ++i) {
            auto* toolbar = qobject_cast<QToolBar*>(manager->item(i).widget());
            if (!toolbar) continue;
            // Captions are put back before measuring. Otherwise a bar once reduced to pictures
            // would be measured without them and stay that way in a wider frame.
            toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            if (toolbar->sizeHint().width() > frame->width()) toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        }
    }
    // The loop above gives all buttons the style of their bar, so the clear button's own style has
    // to be set again afterwards.
    applyClearStyle();
}

void DataTree::applyClearStyle()
{
    // Button style 2 shows the picture only, 1 the caption only; unset, the
    // button follows its bar.
    CommandBars::Control* clear = command(commands::ClearList);
    if (!clear) return;
    const QVariant style = clear->action()->property("buttonStyle");
    if (!style.isValid()) return;
    if (auto* toolbar = qobject_cast<QToolBar*>(clear->parent().widget())) {
        // Returns null if the bar shows no button for this action, and the style is then left
        // alone.
        if (auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(clear->action())))
            button->setToolButtonStyle(style.toInt() == 2 ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextOnly);
    }
}

void DataTree::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    try {
        if (!laidOut_) {
            laidOut_ = true;
            // The first resize puts the splitter half way down. Later ones keep its distance from
            // the top, so added height goes to the list.
            splitterTopTwips_ = height() * kTwipsPerPixel / 2;
        }
        ArrangeControls(splitterTopTwips_);
    } catch (...) {
    }
}

bool DataTree::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == imgHSplitter_) return splitterMouse(event);
    const bool onTree = watched == tvTree_->viewport();
    const bool onList = watched == lvSelected_->viewport();
    // A true result from this filter stops the event, while false lets the watched widget handle
    // it as usual.
    if (!onTree && !onList) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: return handleDrop(static_cast<QWidget*>(watched), event);
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: return onTree ? treeMouse(event) : listMouse(event);
    case QEvent::ContextMenu: return contextMenu(onTree, static_cast<QContextMenuEvent*>(event));
    default: return false;
    }
}

bool DataTree::treeMouse(QEvent* event)
{
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint pos = mouse->position().toPoint();
    if (event->type() == QEvent::MouseButtonPress) {
        try {
            QTreeWidgetItem* node = tvTree_->itemAt(pos);
            dragNode_ = node;
            pressPos_ = pos;
            if (mouse->button() == Qt::LeftButton) {
                const int image = imageOf(node);
                // A left drag can start from a valid column or from a table that has its columns
                // below it; for other nodes the candidate is dropped again.
                if (!(image == images::ColumnValid || (image == images::Table && node->childCount() > 0))) dragNode_ = nullptr;
            } else if (mouse->button() == Qt::RightButton) {
                // The press picks the node; its menu follows with the
                // context-menu event.
                if (node) tvTree_->setCurrentItem(node);
                // Swallows the right press, so the view does not act on it a second time.
                return true;
            }
        } catch (...) {
            Utility::ReportCaught("DataTree_tvTree_MouseDown");
        }
        // The view still gets the left press and does its normal selecting and clicking.
        return false;
    }
    if (event->type() == QEvent::MouseMove) {
        try {
            // Short moves do not count as a drag: with Qt's default distance of 10, a move of 6
            // right and 5 down makes 11 and starts one, 4 and 5 do not.
            if ((mouse->buttons() & Qt::LeftButton) && dragNode_ &&
                (pos - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
                QTreeWidgetItem* node = dragNode_;
                // Cleared before the drag, which blocks while it runs, so further moves cannot
                // start a second one from the same press.
                dragNode_ = nullptr;
                Utility::SelectNode(*tvTree_, node);
                startDrag("tree", image(imageOf(node)));
                return true;
            }
        } catch (...) {
        }
        return false;
    }
    // A release ends the chance of a drag from this press.
    dragNode_ = nullptr;
    return false;
}

bool DataTree::listMouse(QEvent* event)
{
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint pos = mouse->position().toPoint();
    if (event->type() == QEvent::MouseButtonPress) {
        try {
            QTreeWidgetItem* entry = lvSelected_->itemAt(pos);
            pressPos_ = pos;
            if (mouse->button() == Qt::RightButton) {
                if (entry) {
                    lvSelected_->setCurrentItem(entry);
                    // Selected as well as made current, because the menu's commands work on the
                    // selected entries.
                    entry->setSelected(true);
                }
                return true;
            }
        } catch (...) {
            Utility::ReportCaught("DataTree_lvSelected_MouseDown");
        }
        return false;
    }
    if (event->type() == QEvent::MouseMove) {
        try {
            if ((mouse->buttons() & Qt::LeftButton) &&
                (pos - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
                // Unlike in the tree, the entry under the mouse at this moment is dragged, not the
                // one that was pressed.
                QTreeWidgetItem* entry = lvSelected_->itemAt(pos);
                if (entry) lvSelected_->setCurrentItem(entry);
                // The prompt with the Help image cannot be dragged.
                if (entry && smallIconOf(entry) != images::Help) {
                    startDrag("list", image(entry->data(0, roles::Image).toInt()));
                    return true;
                }
            }
        } catch (...) {
            Utility::ReportCaught("DataTree_lvSelected_MouseMove");
        }
        return false;
    }
    try {
        // A release may have changed the selection, also where no entry was clicked, so the
        // command states follow here.
        UpdateSelectionCommands(nullptr);
    } catch (...) {
    }
    return false;
}

bool DataTree::contextMenu(bool onTree, QContextMenuEvent* event)
{
    try {
        QTreeWidget* view = onTree ? tvTree_ : lvSelected_;
        // From the keyboard the menu is that of the current node or entry.
        QTreeWidgetItem* item = event->reason() == QContextMenuEvent::Keyboard ? view->currentItem() : view->itemAt(event->pos());
        QPoint at = event->globalPos();
        // A menu called up by key opens at the centre of the current item, since the mouse may be
        // somewhere else. With no item the event's own position stays.
        if (event->reason() == QContextMenuEvent::Keyboard && item)
            at = view->viewport()->mapToGlobal(view->visualItemRect(item).center());
        if (onTree) {
            treeRightPress(item, at);
        } else {
            if (item) {
                lvSelected_->setCurrentItem(item);
                item->setSelected(true);
            }
            listRightPress(item, at);
        }
    } catch (...) {
        Utility::ReportCaught(onTree ? "DataTree_tvTree_MouseDown" : "DataTree_lvSelected_MouseDown");
    }
    // Accepted even after a failure, so the event does not travel on to a parent that might open a
    // menu of its own.
    event->accept();
    return true;
}

bool DataTree::splitterMouse(QEvent* event)
{
    try {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const QRect r = imgHSplitter_->geometry();
            picHSplitter_->setGeometry(r.x(), r.y(), r.width(), std::max(1, r.height() / 2));
            // Starting from the present place means that a click without a move leaves the
            // splitter where it is.
            splitterBarTopTwips_ = splitterTopTwips_;
            picHSplitter_->show();
            picHSplitter_->raise();
            splitterMoving_ = true;
            return true;
        }
        case QEvent::MouseMove:
            if (splitterMoving_) {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                // The mouse position is relative to the splitter, which does not move during the
                // drag, so its stored top plus the offset gives the wanted place.
                const int wanted = splitterTopTwips_ + static_cast<int>(mouse->position().y()) * kTwipsPerPixel;
                // The bar stops 1000 twips above the bottom edge. The upper limit is applied only
                // on release, by ArrangeControls.
                splitterBarTopTwips_ = std::min(wanted, height() * kTwipsPerPixel - 1000);
                picHSplitter_->move(picHSplitter_->x(), splitterBarTopTwips_ / kTwipsPerPixel);
            }
            return true;
        case QEvent::MouseButtonRelease:
            if (splitterMoving_) ArrangeControls(splitterBarTopTwips_);
            picHSplitter_->hide();
            splitterMoving_ = false;
            return true;
        default: return false;
        }
    } catch (...) {
        return false;
    }
}

bool DataTree::handleDrop(QWidget* target, QEvent* event)
{
    auto* drop = static_cast<QDropEvent*>(event);
    const std::string from = payloadOf(drop->mimeData());
    // A drag that does not carry this control's payload is left to the view.
    if (from.empty()) return false;
    // Enter and move events are kinds of QDropEvent, so the cast above holds for all three. Before
    // the drop they need only be accepted, or Qt would not deliver the drop.
    if (event->type() != QEvent::Drop) {
        drop->acceptProposedAction();
        return true;
    }
    drop->acceptProposedAction();
    try {
        // The view dropped on decides the action, and the payload's word tells where the drag came
        // from.
        if (target == lvSelected_->viewport()) dropOnList(from, drop->position().toPoint());
        else dropOnTree(from, drop->position().toPoint());
    } catch (...) {
        // A failed drop changes what it changed; it reports nothing.
    }
    return true;
}

// The payload holds only the name of the view the drag began in, "tree" or "list", and no item.
// This is why the mouse code makes the dragged item current before calling. The payload object
// belongs to the runner from here on.
void DataTree::startDrag(const std::string& from, const QIcon& icon)
{
    auto* payload = new QMimeData;
    payload->setData(kDragMime, QByteArray::fromStdString(from));
    dragRunner_(payload, icon.pixmap(16, 16));
}

}  // namespace DataParts
