#pragma once
// The report grid that the analysis window's eight reports share: columns
// (item index, caption, width) and rows that are read on demand from the
// report's own copy of its result array, so a table of one row per record
// costs nothing until it is scrolled into view. A report lays the columns
// out, hands the grid a row source and populates it; only then do the
// columns and rows show.

#include "qlm/Variant.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace QLMAnalysisViews {

class ReportGrid : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        int itemIndex = 0;
        std::string caption;
        int width = 100;
        bool resizable = true;
    };

    // The records of one table; rows count from 0, items by item index.
    class RowSource {
    public:
        virtual ~RowSource() = default;
        virtual int RowCount() const = 0;
        virtual qlm::Variant Value(int row, int itemIndex) const = 0;
        // The display text of an item (its value's text when it has none).
        virtual std::string Text(int row, int itemIndex) const = 0;
        // The row's background (RGB, red in the low byte), when marked.
        virtual std::optional<std::uint32_t> BackColor(int row) const = 0;
    };

    explicit ReportGrid(QObject* parent = nullptr);

    // Deletes every column and every record.
    void Clear();
    void ClearRecords();
    void AddColumn(int itemIndex, std::string caption, int width, bool resizable);
    void SetRecords(std::shared_ptr<const RowSource> records);
    // Shows the columns and records set up since the last populate.
    void Populate();

    const std::vector<Column>& Columns() const { return shown_.columns; }
    int RecordCount() const;
    qlm::Variant Value(int row, int column) const;
    std::string DisplayText(int row, int column) const;
    std::optional<std::uint32_t> BackColor(int row) const;
    // The column the user clicked last (a position), -1 when none.
    int FocusedColumn() const { return focused_; }
    void SetFocusedColumn(int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Layout {
        std::vector<Column> columns;
        std::shared_ptr<const RowSource> records;
    };
    Layout pending_;
    Layout shown_;
    int focused_ = -1;
};

}  // namespace QLMAnalysisViews
