#pragma once
// The widgets over the report grid and the property grid: a table view whose
// column widths follow the report's, and a read-only tree of the property
// grid's categories and items.

#include <QTableView>
#include <QTreeWidget>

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

class PropertyGridView : public QTreeWidget {
    Q_OBJECT
public:
    explicit PropertyGridView(QWidget* parent = nullptr);
    // Shows the grid as it is now: categories, their open flags, the
    // visible items and the selected category.
    void Show(const PropertyGrid& grid);
};

}  // namespace QLMAnalysisViews
