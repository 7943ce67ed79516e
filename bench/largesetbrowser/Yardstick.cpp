/*
 * Reads the result of an SQL statement into one flat vector of doubles, row after row, and shows
 * such a vector as a Qt table. The model keeps a reference to the vector, not a copy, so the
 * vector has to outlive the model, and the column count passed with it has to be the one the
 * values were laid out by.
 */
#include "Yardstick.h"

#include <QLocale>
#include <sqlite3.h>

namespace yardstick {

std::vector<double> sqliteRows(const std::string& file, const std::string& sql, std::int64_t rows)
{
    std::vector<double> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return out;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        const int n = sqlite3_column_count(stmt);
        // The limit is tested before the step, so no record past it is fetched.
        for (std::int64_t r = 0; (rows < 0 || r < rows) && sqlite3_step(stmt) == SQLITE_ROW; ++r)
            for (int c = 0; c < n; ++c) out.push_back(sqlite3_column_double(stmt, c));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

VectorModel::VectorModel(const std::vector<double>& values, int columns) : values_(values), columns_(columns) {}

int VectorModel::rowCount(const QModelIndex& parent) const
{
    // Counts whole rows only: 10 values in 4 columns make 2 rows.
    return parent.isValid() ? 0 : static_cast<int>(values_.size() / static_cast<std::size_t>(columns_));
}

int VectorModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

QVariant VectorModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole) return {};
    // Shown as the browser shows numbers: the user's format, 15 digits.
    return QLocale().toString(values_[static_cast<std::size_t>(index.row()) * static_cast<std::size_t>(columns_) +
                                      static_cast<std::size_t>(index.column())],
                              'g', 15);
}

}  // namespace yardstick
