/*
 * Reads and writes the state that tree and list items carry, and paints the icons that show it. An
 * item keeps that state in data roles on its column 0: a text tag, a key and image numbers. The
 * tag is the lasting form of a DataSourceItem: itemOf builds a new object from it, and a change to
 * that object counts only after setTag has stored its text again. The image number is both the
 * index into the icons from makeImageList and the mark by which the tree's code tells servers,
 * tables and columns apart. The helpers sit in an unnamed namespace, so each source that includes
 * them has its own copy.
 */
#pragma once
// The tree's item roles, images and drag payloads, which the data tree's
// sources share.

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


namespace DataParts {

using namespace DataPartsLib;
namespace roles = TAL4Utilities::roles;

namespace {

// Factor from pixels to twips: a height of 20 pixels is 300 twips, and the 90 twips of the
// splitter are 6 pixels.
constexpr int kTwipsPerPixel = 15;
constexpr int kSplitterHeight = 90;  // twips

// A null item gives an empty tag, so callers can pass the current item without testing it first.
inline std::string tagOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, roles::Tag).toString().toStdString() : std::string();
}
inline void setTag(QTreeWidgetItem* item, const std::string& tag) { item->setData(0, roles::Tag, QString::fromStdString(tag)); }
// Gives 0 for a null item and also for one without an image role, so 0 alone does not prove that
// an item exists.
inline int imageOf(const QTreeWidgetItem* item) { return item ? item->data(0, roles::Image).toInt() : 0; }
inline int smallIconOf(const QTreeWidgetItem* item) { return item ? item->data(0, roles::SmallIcon).toInt() : 0; }
inline void setKey(QTreeWidgetItem* item, const std::string& key) { item->setData(0, roles::Key, QString::fromStdString(key)); }

// Each call makes a separate object and never returns null. Two calls for one node do not share
// changes.
inline DataSourceItemPtr itemOf(const QTreeWidgetItem* node)
{
    auto item = std::make_shared<DataSourceItem>();
    Utility::DeserializeObject(tagOf(node), item.get());
    return item;
}

// A table without parent and data type is set up from two values, everything else from four. A
// table named Orders passes type and name only; a column adds its data type and the table it
// belongs to.
inline DataSourceItemPtr newItem(std::int32_t type, const std::string& name, std::int32_t dataType = 0,
                          const DataSourceItemPtr& parent = nullptr)
{
    auto item = std::make_shared<DataSourceItem>();
    if (type == dsiTable && !parent && dataType == 0) item->Init({qlm::Variant(type), qlm::Variant(name)});
    else item->Init({qlm::Variant(type), qlm::Variant(name), qlm::Variant(dataType), qlm::Variant(parent)});
    return item;
}

// Tells a server node from the nodes below it. RemoveServer uses this to step down to the database
// node, which holds the connection.
inline bool isServerImage(int image) { return image == images::ServerOk || image == images::ServerInf; }


// --- the image list -----------------------------------------------------

inline QPixmap canvas() { QPixmap p(16, 16); p.fill(Qt::transparent); return p; }

// The lid is painted last and in a lighter shade, so it covers the top edge of the body; the
// ellipse at the bottom rounds off the lower edge in the same way.
inline QIcon cylinder(const QColor& body)
{
    QPixmap p = canvas();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(body.darker(160), 1));
    g.setBrush(body);
    g.drawRect(QRectF(2.5, 3.5, 11, 9));
    g.drawEllipse(QRectF(2.5, 10, 11, 4.5));
    g.setBrush(body.lighter(130));
    g.drawEllipse(QRectF(2.5, 1.5, 11, 4.5));
    return QIcon(p);
}

inline QIcon grid()
{
    QPixmap p = canvas();
    QPainter g(&p);
    g.setPen(QColor(60, 90, 140));
    g.setBrush(Qt::white);
    g.drawRect(1, 2, 13, 11);
    // The header band is filled before the lines are drawn, so the line at y = 6 closes it off.
    // The lines leave two rows of three cells below.
    g.fillRect(2, 3, 12, 3, QColor(110, 150, 210));
    for (int y : {6, 9}) g.drawLine(1, y, 14, y);
    for (int x : {5, 10}) g.drawLine(x, 6, x, 13);
    return QIcon(p);
}

inline QIcon column(const QColor& colour, bool plus)
{
    QPixmap p = canvas();
    QPainter g(&p);
    g.setPen(colour.darker(150));
    g.setBrush(Qt::white);
    g.drawRect(4, 1, 7, 13);
    g.fillRect(5, 2, 6, 3, colour);
    g.drawLine(4, 8, 11, 8);
    g.drawLine(4, 11, 11, 11);
    // The plus is drawn last, over the lower right corner of the sheet, so that it stays visible
    // at this size.
    if (plus) {
        g.setPen(QPen(QColor(20, 130, 20), 2));
        g.drawLine(12, 9, 12, 15);
        g.drawLine(9, 12, 15, 12);
    }
    return QIcon(p);
}

inline QIcon keyIcon()
{
    QPixmap p = canvas();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(150, 110, 0), 1.5));
    g.setBrush(QColor(240, 200, 40));
    g.drawEllipse(QRectF(1.5, 4.5, 6, 6));
    g.drawLine(QPointF(7.5, 7.5), QPointF(14.5, 7.5));
    g.drawLine(QPointF(12.5, 7.5), QPointF(12.5, 10.5));
    g.drawLine(QPointF(10.5, 7.5), QPointF(10.5, 9.5));
    return QIcon(p);
}

inline QIcon target()
{
    QPixmap p = canvas();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(200, 40, 40));
    g.drawEllipse(QRectF(1, 1, 14, 14));
    g.setBrush(Qt::white);
    g.drawEllipse(QRectF(3.5, 3.5, 9, 9));
    g.setBrush(QColor(200, 40, 40));
    g.drawEllipse(QRectF(6, 6, 4, 4));
    return QIcon(p);
}

inline std::vector<QIcon> makeImageList(QStyle* style)
{
    // The image numbers are used directly as indexes, so each must stay below 15; a larger one
    // needs a longer vector. A slot that is not assigned keeps an empty icon.
    std::vector<QIcon> icons(15);
    icons[images::ServerOk] = style->standardIcon(QStyle::SP_DriveNetIcon);
    // Both server states show the same picture, so they differ only in the stored image number.
    icons[images::ServerInf] = style->standardIcon(QStyle::SP_DriveNetIcon);
    icons[images::Disk] = style->standardIcon(QStyle::SP_DriveHDIcon);
    icons[images::DbOk] = cylinder(QColor(90, 140, 210));
    icons[images::DbInf] = cylinder(QColor(210, 70, 60));
    icons[images::Table] = grid();
    icons[images::Folder] = style->standardIcon(QStyle::SP_DirClosedIcon);
    icons[images::FolderOpen] = style->standardIcon(QStyle::SP_DirOpenIcon);
    icons[images::ColumnValid] = column(QColor(60, 150, 60), false);
    icons[images::ColumnInvalid] = column(QColor(160, 160, 160), false);
    icons[images::ColumnAdd] = column(QColor(60, 150, 60), true);
    icons[images::Help] = style->standardIcon(QStyle::SP_MessageBoxInformation);
    icons[images::Key] = keyIcon();
    icons[images::Predictable] = target();
    return icons;
}

inline QAction* addIndexed(QMenu* menu, const char* caption, int index)
{
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    // The index travels in the action's data, so whoever handles the action can identify it
    // without comparing captions.
    action->setData(index);
    return action;
}

// Gives empty text for null data or another format, so a foreign drag needs no separate test.
inline std::string payloadOf(const QMimeData* mime)
{
    return mime && mime->hasFormat(kDragMime) ? mime->data(kDragMime).toStdString() : std::string();
}

}  // namespace

}  // namespace DataParts
