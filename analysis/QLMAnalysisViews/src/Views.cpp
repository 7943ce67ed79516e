#include "QLMAnalysisViews/Views.h"

#include "QLMAnalysisViews/PropertyGrid.h"
#include "QLMAnalysisViews/ReportGrid.h"

#include <QHeaderView>

#include <algorithm>

namespace QLMAnalysisViews {

ReportView::ReportView(ReportGrid* grid, QWidget* parent) : QTableView(parent), grid_(grid)
{
    setModel(grid_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { grid_->SetFocusedColumn(column); });
    connect(grid_, &QAbstractItemModel::modelReset, this, &ReportView::applyColumns);
    applyColumns();
}

void ReportView::applyColumns()
{
    const auto& columns = grid_->Columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int section = static_cast<int>(i);
        horizontalHeader()->setSectionResizeMode(section, columns[i].resizable ? QHeaderView::Interactive
                                                                               : QHeaderView::Fixed);
        setColumnWidth(section, columns[i].width);
    }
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
    int position = 0;
    QTreeWidgetItem* selected = nullptr;
    for (const auto& category : grid.Categories()) {
        ++position;
        auto* node = new QTreeWidgetItem(this, {QString::fromStdString(category.caption)});
        node->setFirstColumnSpanned(true);
        QFont bold = node->font(0);
        bold.setBold(true);
        node->setFont(0, bold);
        node->setBackground(0, palette().alternateBase());
        for (const auto& item : category.items) {
            auto* child = new QTreeWidgetItem(node, {QString::fromStdString(item.caption),
                                                     QString::fromStdString(item.value)});
            child->setHidden(item.hidden);
            if (item.readOnly) child->setForeground(1, palette().text());
        }
        node->setExpanded(category.open);
        if (position == grid.Selected()) selected = node;
    }
    resizeColumnToContents(0);
    // The captions may be cut short in a narrow grid, the values never.
    setColumnWidth(0, std::min(columnWidth(0) + 24, std::max(160, width() * 3 / 5)));
    if (selected) setCurrentItem(selected);
}

}  // namespace QLMAnalysisViews
