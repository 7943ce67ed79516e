#pragma once
// The yardsticks of the large set browser benchmark, built with the
// machine's best flags: the same work without our layers.

#include <QAbstractTableModel>

#include <cstdint>
#include <string>
#include <vector>

namespace yardstick {

// The first `rows` records (all for -1) of the statement through the SQLite
// C interface into doubles, row after row.
std::vector<double> sqliteRows(const std::string& file, const std::string& sql, std::int64_t rows);

// A table model over doubles held in a vector.
class VectorModel : public QAbstractTableModel {
public:
    VectorModel(const std::vector<double>& values, int columns);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const std::vector<double>& values_;
    int columns_;
};

}  // namespace yardstick
