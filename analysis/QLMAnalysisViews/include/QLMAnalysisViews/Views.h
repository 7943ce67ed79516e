#pragma once
// The widgets over the report grid and the property grid: a table view whose
// column widths follow the report's, and a read-only tree of the property
// grid's categories and items.

#include <QAbstractItemModel>
#include <QTableView>
#include <QTreeView>
#include <QTreeWidget>

#include <vector>

namespace QLMAnalysisViews {

class PropertyGrid;
class ReportGrid;

class ReportView : public QTableView {
    Q_OBJECT
public:
    explicit ReportView(ReportGrid* grid, QWidget* parent = nullptr);
    ReportGrid* grid() const { return grid_; }

private:
    void applyColumns();
    ReportGrid* grid_;
};

// The rows of a report grid under one header per value of one column: the
// groups in the order of their values (numbers before texts), the rows in
// their own order within a group. Grouping reads the column once; the cells
// are read from the grid as they are shown.
class ReportGroups : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit ReportGroups(ReportGrid* grid, QObject* parent = nullptr);
    // Groups by the grid column at that position; -1 ungroups.
    void GroupBy(int column);
    int GroupColumn() const { return column_; }
    int GroupCount() const { return static_cast<int>(groups_.size()); }
    // "<caption>: <value> (<n> items)"
    QString GroupCaption(int group) const;
    const std::vector<int>& GroupRows(int group) const;
    // The grid row an index shows; -1 for a group's header.
    int GridRow(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Group {
        QString text;
        std::vector<int> rows;
    };
    ReportGrid* grid_;
    int column_ = -1;
    std::vector<Group> groups_;
};

// The grouped rows as a tree under the same columns as the flat grid.
class GroupedReportView : public QTreeView {
    Q_OBJECT
public:
    explicit GroupedReportView(ReportGrid* grid, QWidget* parent = nullptr);
    ReportGroups* groups() const { return groups_; }
    // The grid rows selected, in grid order.
    std::vector<int> SelectedGridRows() const;

private:
    ReportGroups* groups_;
};

class PropertyGridView : public QTreeWidget {
    Q_OBJECT
public:
    explicit PropertyGridView(QWidget* parent = nullptr);
    // Shows the grid as it is now: categories, their open flags, the
    // visible items and the selected category.
    void Show(const PropertyGrid& grid);
};

}  // namespace QLMAnalysisViews
