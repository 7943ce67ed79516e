#pragma once
// Small pieces the analysis procedures share: the key parameters of a model
// and data set, and reads of a variant cell as a number.

#include "QLMAnalysis/Helpers.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace QLMAnalysis::detail {

inline Vellumdb::Params key(std::int32_t model, std::int32_t dataSet)
{
    return {qlm::Variant(model), qlm::Variant(dataSet)};
}

// A column of the current row as a double; NULL reads as 0.
inline double columnDouble(const Vellumdb::IRowReader& reader, int index) { return reader.GetDoubleAt(index); }

// A column's double as a 32-bit integer, as columnInt reads it.
inline std::int32_t wholeNumber(double value) { return static_cast<std::int32_t>(std::llround(value)); }

inline std::int32_t columnInt(const Vellumdb::IRowReader& reader, int index)
{
    return wholeNumber(columnDouble(reader, index));
}

// Calls f with the reader on each row, closing the reader at the end and
// when f or a read fails.
template <class F>
void eachRow(Vellumdb::IReader& reader, F&& f)
{
    try {
        while (reader.Read()) f(reader);
    } catch (...) {
        reader.Close();
        throw;
    }
    reader.Close();
}

// One value of a row: a number or NULL is kept as it is, to be bound as
// Statement::bind binds its variant; any other value by its variant.
class RowValue {
public:
    RowValue(std::int32_t value) : kind_(Kind::Integer), integer_(value) {}
    RowValue(double value) : kind_(Kind::Real), real_(value) {}
    RowValue(const qlm::Variant& value)
    {
        switch (value.type()) {
        case qlm::VarType::Empty:
        case qlm::VarType::Null: kind_ = Kind::Null; break;
        case qlm::VarType::Int16:
        case qlm::VarType::Int32: kind_ = Kind::Integer, integer_ = value.toInt32(); break;
        case qlm::VarType::Double: kind_ = Kind::Real, real_ = value.toDouble(); break;
        default: kind_ = Kind::Other, other_ = &value;
        }
    }

private:
    friend class RowBatch;
    enum class Kind : std::uint8_t { Null, Integer, Real, Other };
    Kind kind_ = Kind::Null;
    std::int64_t integer_ = 0;
    double real_ = 0;
    const qlm::Variant* other_ = nullptr;  // only while the row is added
};

// Rows inserted in their order by statements of many rows each, which cost
// SQLite far less per row than a statement per row. Each row gives the
// columns that are not fixed, in the order of the column list; the fixed
// ones (1-based positions in that list) are bound once per statement.
class RowBatch {
public:
    RowBatch(Connection& conn, std::string head, int columns, std::vector<std::pair<int, qlm::Variant>> fixed,
             std::size_t rows = 64)
        : conn_(conn), head_(std::move(head)), columns_(columns), fixed_(std::move(fixed)), rows_(rows)
    {
        values_.reserve(rows_ * static_cast<std::size_t>(columns_));
    }
    RowBatch(const RowBatch&) = delete;
    RowBatch& operator=(const RowBatch&) = delete;

    void add(std::initializer_list<RowValue> row)
    {
        for (const auto& value : row) {
            Value v{value.kind_, value.integer_, value.real_, 0};
            if (value.kind_ == RowValue::Kind::Other) {
                v.other = others_.size();
                others_.push_back(*value.other_);
            }
            values_.push_back(v);
        }
        if (++pending_ == rows_) flush();
    }
    // Inserts the rows added since the last statement.
    void flush()
    {
        if (pending_ == 0) return;
        std::unique_ptr<Vellumdb::Statement> partial;
        if (pending_ < rows_) partial = prepare(pending_);
        if (!full_ && !partial) full_ = prepare(rows_);
        auto& statement = partial ? *partial : *full_;
        statement.reset();
        std::size_t next = 0;
        for (std::size_t r = 0; r < pending_; ++r)
            for (int c = 1; c <= columns_; ++c) {
                if (isFixed(c)) continue;
                const int index = static_cast<int>(r) * columns_ + c;
                const Value& v = values_[next++];
                switch (v.kind) {
                case RowValue::Kind::Null: statement.bindNull(index); break;
                case RowValue::Kind::Integer: statement.bind(index, v.integer); break;
                case RowValue::Kind::Real: statement.bind(index, v.real); break;
                case RowValue::Kind::Other: statement.bind(index, others_[v.other]); break;
                }
            }
        statement.execute();
        lastId_ = conn_.LastInsertRowId();
        if (firstId_ == 0) firstId_ = lastId_ - static_cast<std::int64_t>(pending_) + 1;
        values_.clear();
        others_.clear();
        pending_ = 0;
    }
    // The rowids of the first and the last row inserted (0 before any).
    std::int64_t firstId() const { return firstId_; }
    std::int64_t lastId() const { return lastId_; }

private:
    bool isFixed(int column) const
    {
        for (const auto& f : fixed_)
            if (f.first == column) return true;
        return false;
    }
    std::unique_ptr<Vellumdb::Statement> prepare(std::size_t rows)
    {
        std::string tuple = "(";
        for (int c = 0; c < columns_; ++c) tuple += c == 0 ? "?" : ", ?";
        tuple += ")";
        std::string sql = head_;
        for (std::size_t r = 0; r < rows; ++r) sql += (r == 0 ? "" : ", ") + tuple;
        auto statement = conn_.Prepare(sql);
        for (std::size_t r = 0; r < rows; ++r)
            for (const auto& [column, value] : fixed_) statement->bind(static_cast<int>(r) * columns_ + column, value);
        return statement;
    }

    Connection& conn_;
    std::string head_;
    int columns_;
    std::vector<std::pair<int, qlm::Variant>> fixed_;
    std::size_t rows_;
    std::unique_ptr<Vellumdb::Statement> full_;
    struct Value {
        RowValue::Kind kind;
        std::int64_t integer;
        double real;
        std::size_t other;
    };
    std::vector<Value> values_;
    std::vector<qlm::Variant> others_;
    std::size_t pending_ = 0;
    std::int64_t firstId_ = 0, lastId_ = 0;
};

// The share of positives among the analysed rows of a model and data set.
inline double overallPositiveRate(Connection& conn, std::int32_t model, std::int32_t dataSet)
{
    // Every analysed record lies in one of the grouped buckets, and the
    // sums of whole numbers do not depend on the grouping.
    if (DecileHelper::HasBucketRows(conn, model, dataSet))
        return Helper::ScalarDouble(conn, "SELECT 1.0 * SUM(Positives) / SUM(Items) FROM temp.BucketRows");
    return Helper::ScalarDouble(conn,
                                "SELECT 1.0 * SUM(TargetValue) / COUNT(*) FROM ModelDecileValues WHERE ModelId = ?1 "
                                "AND DataSet = ?2 AND CalculationError = 0",
                                key(model, dataSet));
}

// The quantile table's smoothed percentage of positives of one bucket.
inline double laplacePercent(double positives, double records, double overallRate)
{
    return (positives + 0.01 * overallRate) / (records + 0.01) * 100.0;
}

// A quotient whose zero denominator reads as 0, as a NULL rate of the
// run file's views does.
inline double rate(double numerator, double denominator)
{
    return denominator == 0 ? 0.0 : numerator / denominator;
}

}  // namespace QLMAnalysis::detail
