// The yardstick's table model: a QTableView over doubles held in a vector,
// row after row, shown as they are. It lives in the including benchmark's own
// translation unit, so it is compiled with that benchmark's flags.
#pragma once

#include <QAbstractTableModel>

#include <cstddef>
#include <vector>

namespace benchtable {

class VectorModel : public QAbstractTableModel {
public:
    VectorModel(const std::vector<double>& v, int rows, int cols) : values_(v), rows_(rows), cols_(cols) {}
    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : cols_; }
    QVariant data(const QModelIndex& i, int role) const override
    {
        if (role != Qt::DisplayRole) return {};
        return values_[static_cast<std::size_t>(i.row()) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(i.column())];
    }

private:
    const std::vector<double>& values_;
    int rows_, cols_;
};

}  // namespace benchtable
