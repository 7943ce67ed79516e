/*
 * Shows report grids and property grids in Qt views. ReportView puts a ReportGrid into a flat
 * table, while GroupedReportView shows the same grid as a tree through ReportGroups, a two-level
 * model that stores only row numbers and asks the grid for the cells. Both views set their column
 * widths again after each model reset. PropertyGridView copies a PropertyGrid into tree items, so
 * Show must be called again after a change. The grid is held by pointer and must outlive the views
 * and the groups.
 */
#include "QLMAnalysisViews/Views.h"

#include "QLMAnalysisViews/PropertyGrid.h"
#include "QLMAnalysisViews/ReportGrid.h"

#include <QHeaderView>
#include <QStyle>

#include <algorithm>
#include <map>
#include <set>

namespace QLMAnalysisViews {

namespace {

// A header that knows how wide a section must be to show its caption whole.
class ReportHeader : public QHeaderView {
public:
    explicit ReportHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}
    // The size hint is a protected member of QHeaderView, so this subclass is needed to reach it.
    int captionWidth(int section) const { return sectionSizeFromContents(section).width(); }
};

// A report's column is as wide as the report made it, and never narrower
// than its caption: the widths are the reports' own, the captions must read.
void applyColumnWidths(ReportHeader& header, const ReportGrid& grid)
{
    const auto& columns = grid.Columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int section = static_cast<int>(i);
        // The grid may list more columns than the header has sections at the moment; the surplus
        // is skipped.
        if (section >= header.count()) break;
        // A column of 40 whose caption needs 65 pixels becomes 65 wide; one of 120 stays at 120.
        header.resizeSection(section, std::max(columns[i].width, header.captionWidth(section)));
    }
}

}  // namespace

ReportView::ReportView(ReportGrid* grid, QWidget* parent) : QTableView(parent), grid_(grid)
{
    auto* header = new ReportHeader(this);
    // A newly made QHeaderView does not react to clicks, and without this the sectionClicked
    // signal used below would not come.
    header->setSectionsClickable(true);
    setHorizontalHeader(header);
    setModel(grid_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { grid_->SetFocusedColumn(column); });
    // Connected after setModel, so the header has taken in the reset before the widths are
    // applied. The direct call below serves the columns already there.
    connect(grid_, &QAbstractItemModel::modelReset, this, &ReportView::applyColumns);
    applyColumns();
}

void ReportView::applyColumns()
{
    const auto& columns = grid_->Columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int section = static_cast<int>(i);
        // A fixed section cannot be dragged by the user, but resizeSection still sets its width
        // from code.
        horizontalHeader()->setSectionResizeMode(section, columns[i].resizable ? QHeaderView::Interactive
                                                                               : QHeaderView::Fixed);
    }
    // The cast relies on the constructor having installed a ReportHeader; another header class
    // here would break it.
    applyColumnWidths(*static_cast<ReportHeader*>(horizontalHeader()), *grid_);
}

ReportGroups::ReportGroups(ReportGrid* grid, QObject* parent) : QAbstractItemModel(parent), grid_(grid) {}

void ReportGroups::GroupBy(int column)
{
    beginResetModel();
    groups_.clear();
    // A column outside the grid becomes -1, which leaves the model without groups and the tree
    // empty.
    column_ = column >= 0 && column < static_cast<int>(grid_->Columns().size()) ? column : -1;
    if (column_ >= 0) {
        // Numbers in their order, then texts in theirs.
        struct Key {
            bool text;
            double number;
            std::string value;
            bool operator<(const Key& o) const
            {
                // A number sorts before any text; two of the same kind compare by value. Thus 2
                // comes before 10, which a comparison as text would reverse.
                if (text != o.text) return !text;
                return text ? value < o.value : number < o.number;
            }
        };
        std::map<Key, std::size_t> found;
        for (int row = 0; row < grid_->RecordCount(); ++row) {
            const auto value = grid_->Value(row, column_);
            Key key{!value.isNumeric(), value.isNumeric() ? value.toDouble() : 0.0,
                    value.isNumeric() ? std::string() : value.toText()};
            // If the key is already known, emplace adds nothing and returns the earlier entry, so
            // its position leads to the existing group. A new group takes its text from its first
            // row.
            auto [at, added] = found.emplace(key, groups_.size());
            if (added) groups_.push_back({QString::fromStdString(grid_->DisplayText(row, column_)), {}});
            groups_[at->second].rows.push_back(row);
        }
        // Groups were collected as they first appeared and are now put in key order: values 10, 2,
        // b, 2 give the groups 10, 2, b and then 2, 10, b. Rows within a group keep the grid's
        // order.
        std::vector<Group> ordered;
        ordered.reserve(groups_.size());
        for (const auto& [key, position] : found) ordered.push_back(std::move(groups_[position]));
        groups_ = std::move(ordered);
    }
    endResetModel();
}

QString ReportGroups::GroupCaption(int group) const
{
    const auto& g = groups_.at(static_cast<std::size_t>(group));
    const QString caption = QString::fromStdString(grid_->Columns().at(static_cast<std::size_t>(column_)).caption);
    // For the caption Class, the text Yes and three rows this reads "Class: Yes (3 items)".
    return QStringLiteral("%1: %2 (%3 %4)")
        .arg(caption, g.text)
        .arg(g.rows.size())
        .arg(g.rows.size() == 1 ? QStringLiteral("item") : QStringLiteral("items"));
}

const std::vector<int>& ReportGroups::GroupRows(int group) const { return groups_.at(static_cast<std::size_t>(group)).rows; }

int ReportGroups::GridRow(const QModelIndex& index) const
{
    // The internal id tells the levels apart: 0 is a group line, and a record carries its group's
    // number plus 1. Group lines and invalid indexes give -1.
    if (!index.isValid() || index.internalId() == 0) return -1;
    return groups_.at(index.internalId() - 1).rows.at(static_cast<std::size_t>(index.row()));
}

QModelIndex ReportGroups::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columnCount()) return {};
    if (!parent.isValid())
        return row < GroupCount() ? createIndex(row, column, quintptr{0}) : QModelIndex();
    // Records have no children, so the tree ends at the second level.
    if (parent.internalId() != 0) return {};
    const auto group = static_cast<std::size_t>(parent.row());
    if (row >= static_cast<int>(groups_.at(group).rows.size())) return {};
    // The third record of the second group gets row 2 and id 2; parent() turns that id back into
    // row 1. Both must use the same offset.
    return createIndex(row, column, static_cast<quintptr>(group + 1));
}

QModelIndex ReportGroups::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == 0) return {};
    return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr{0});
}

int ReportGroups::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid()) return GroupCount();
    // Only column 0 of a group line has children, the usual Qt rule for tree models.
    if (parent.internalId() != 0 || parent.column() != 0) return 0;
    return static_cast<int>(groups_.at(static_cast<std::size_t>(parent.row())).rows.size());
}

int ReportGroups::columnCount(const QModelIndex&) const { return static_cast<int>(grid_->Columns().size()); }

QVariant ReportGroups::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    if (index.internalId() == 0) {
        // The caption sits in the first column alone; the view spans that column over the whole
        // line.
        if (role == Qt::DisplayRole && index.column() == 0) return GroupCaption(index.row());
        if (role == Qt::FontRole) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    }
    // A record's cell is the grid's own, with the row translated, so text and other roles match
    // the flat table.
    return grid_->data(grid_->index(GridRow(index), index.column()), role);
}

QVariant ReportGroups::headerData(int section, Qt::Orientation orientation, int role) const
{
    return grid_->headerData(section, orientation, role);
}

GroupedReportView::GroupedReportView(ReportGrid* grid, QWidget* parent)
    : QTreeView(parent), groups_(new ReportGroups(grid, this))
{
    auto* header = new ReportHeader(this);
    // As a tree's own header is.
    header->setSectionsMovable(true);
    header->setStretchLastSection(true);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setHeader(header);
    setModel(groups_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Lets the tree measure one row for all, which is only right while every row has the same
    // height.
    setUniformRowHeights(true);
    setWordWrap(false);
    setAllColumnsShowFocus(true);
    // A reset clears the tree's spans and open branches, so they are set again after each GroupBy.
    // Connected after setModel, so that the view has finished its own reset first.
    connect(groups_, &QAbstractItemModel::modelReset, this, [this, grid] {
        applyColumnWidths(*static_cast<ReportHeader*>(this->header()), *grid);
        for (int g = 0; g < groups_->GroupCount(); ++g) setFirstColumnSpanned(g, QModelIndex(), true);
        expandAll();
    });
}

std::vector<int> GroupedReportView::SelectedGridRows() const
{
    std::set<int> rows;
    // Group lines yield -1 and are left out. The set returns the grid rows in ascending order and
    // not in the order of selection or grouping.
    for (const auto& index : selectionModel()->selectedRows())
        if (const int row = groups_->GridRow(index); row >= 0) rows.insert(row);
    return {rows.begin(), rows.end()};
}

PropertyGridView::PropertyGridView(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(2);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(false);
}

void PropertyGridView::Show(const PropertyGrid& grid)
{
    clear();
    // Counts categories from 1 to match grid.Selected(); a number that matches no category leaves
    // nothing selected.
    int position = 0;
    QTreeWidgetItem* selected = nullptr;
    for (const auto& category : grid.Categories()) {
        ++position;
        // Created inside the tree at once, because spanning, hiding and expanding an item take
        // effect only when it belongs to a tree.
        auto* node = new QTreeWidgetItem(this, {QString::fromStdString(category.caption)});
        node->setFirstColumnSpanned(true);
        QFont bold = node->font(0);
        bold.setBold(true);
        node->setFont(0, bold);
        node->setBackground(0, palette().alternateBase());
        for (const auto& item : category.items) {
            auto* child = new QTreeWidgetItem(node, {QString::fromStdString(item.caption),
                                                     QString::fromStdString(item.value)});
            // A caption cut short in a narrow grid reads whole in its tip.
            child->setToolTip(0, child->text(0));
            child->setToolTip(1, child->text(1));
            child->setHidden(item.hidden);
            if (item.readOnly) child->setForeground(1, palette().text());
        }
        node->setExpanded(category.open);
        if (position == grid.Selected()) selected = node;
    }
    // The captions may be cut short in a narrow grid, the values never: the
    // value column keeps the room its widest value needs (with the scroll
    // bar the grid shows when every category is open).
    int captions = 0, values = 0;
    for (int i = 0; i < topLevelItemCount(); ++i)
        for (int j = 0; j < topLevelItem(i)->childCount(); ++j) {
            // Hidden items are measured too, so the columns stay put when such an item is later
            // shown.
            const QTreeWidgetItem* child = topLevelItem(i)->child(j);
            captions = std::max(captions, fontMetrics().horizontalAdvance(child->text(0)));
            values = std::max(values, fontMetrics().horizontalAdvance(child->text(1)));
        }
    // The style's text margin on both sides plus 4 spare pixels.
    const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 4;
    const int room = contentsRect().width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) -
                     (values + margins);
    // With 300 pixels, a scroll bar of 16, values of 60 and margins of 10, the captions have room
    // for 214. A need of 210 is granted in full, one of 250 is cut to 214.
    setColumnWidth(0, std::min(indentation() + captions + margins, room));
    setColumnWidth(1, values + margins);
    if (selected) setCurrentItem(selected);
}

}  // namespace QLMAnalysisViews
