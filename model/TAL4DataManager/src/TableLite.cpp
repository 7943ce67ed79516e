#include "TableLite.h"

#include "EventArgs.h"
#include "SharedFunctions.h"
#include "TextData.h"
#include "UserNumbers.h"
#include "qlm/Error.h"
#include "qlm/NumberForm.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace TAL4DataManager {

// ------------------------------------------------------------ TransactionScope

TransactionScope::TransactionScope(Vellumdb::IConnection& connection) : connection_(connection)
{
    connection_.BeginTransaction();
}

TransactionScope::~TransactionScope()
{
    if (open_) {
        try {
            connection_.Rollback();
        } catch (...) {
        }
    }
}

void TransactionScope::commit()
{
    connection_.Commit();
    open_ = false;
}

void TransactionScope::rollback()
{
    open_ = false;
    try {
        connection_.Rollback();
    } catch (...) {
    }
}

// ------------------------------------------------------------------ TableLite

namespace {

// "d" and the 0-based index (built by appending: GCC 12 warns falsely on
// the one-character literal + string form at -O3).
std::string columnName(std::int32_t index)
{
    std::string name(1, 'd');
    name += std::to_string(index);
    return name;
}

std::string columnList(std::int32_t columns)
{
    std::string text;
    for (std::int32_t i = 0; i < columns; ++i) text += columnName(i) + " FLOAT, ";
    return text + "row INTEGER PRIMARY KEY";
}

// A stored value as a double: numbers as they are, texts (left by older
// writers) in the fixed form or the user's format, anything else NaN.
double storedValue(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_FLOAT:
    case SQLITE_INTEGER: return sqlite3_column_double(statement, column);
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        const std::string_view view(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
        if (auto fixed = qlm::number::parse(view)) return *fixed;
        double value = 0;
        if (utility::UserNumbers().read(view, value)) return value;
        return std::numeric_limits<double>::quiet_NaN();
    }
    default: return std::numeric_limits<double>::quiet_NaN();
    }
}

}  // namespace

std::string TableLite::tableName(std::int32_t setType)
{
    switch (setType) {
    case 1: return "TrainingSet";
    case 2: return "TestingSet";
    case 3: return "TimeSeriesTrainingSet";
    case 5: return "TimeSeriesTestingSet";
    case 1000: return "Unknown";
    default: return "";
    }
}

void TableLite::checkColumnLimit(Vellumdb::IConnection& connection, std::int64_t columns)
{
    sqlite3* db = connection.handle();
    if (!db) return;
    const int columnLimit = sqlite3_limit(db, SQLITE_LIMIT_COLUMN, -1);
    const int variableLimit = sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    const bool byColumns = columnLimit <= variableLimit;
    const std::int64_t most = (byColumns ? columnLimit : variableLimit) - 1;
    if (columns <= most) return;
    qlm::raise(err::CopyFailed, "TableLite",
               "The data set has " + std::to_string(columns) + " columns, but a run-file table holds at most " +
                   std::to_string(most) + " data columns (" +
                   (byColumns ? "SQLite's limit of " + std::to_string(columnLimit) + " columns per table"
                              : "SQLite's limit of " + std::to_string(variableLimit) + " values per statement") +
                   ", one of them taken by the row number).");
}

std::string TableLite::quotedName() const { return Vellumdb::quoteIdentifier(Name()); }
std::string TableLite::quotedBackup() const { return Vellumdb::quoteIdentifier(Name() + "Backup"); }

void TableLite::requireConnection() const
{
    if (!connection_) qlm::raise(91, "TableLite", "Object variable not set");
}

std::int32_t TableLite::Columns() const
{
    if (!open_) qlm::raise(91, "TableLite", "Object variable not set");
    return columns_;
}

std::int32_t TableLite::Rows() const
{
    if (!open_) qlm::raise(91, "TableLite", "Object variable not set");
    return static_cast<std::int32_t>(rowIds_.size());
}

void TableLite::Create(std::int32_t columns, std::int32_t setType, bool createBackup)
{
    requireConnection();
    setType_ = setType;
    checkColumnLimit(*connection_, columns);
    const std::string name = quotedName();
    const std::string backup = quotedBackup();
    TransactionScope transaction(*connection_);
    connection_->Execute("DROP TABLE IF EXISTS " + name + ";");
    if (createBackup) connection_->Execute("DROP TABLE IF EXISTS " + backup + ";");
    connection_->Execute("CREATE TABLE " + name + " (" + columnList(columns) + ");");
    if (createBackup) connection_->Execute("CREATE TABLE " + backup + " (" + columnList(columns) + ");");
    transaction.commit();
    justCreated_ = true;
    createdColumns_ = columns;
}

void TableLite::afterInsert(const double* items, std::int64_t rows, std::int32_t columns, std::size_t stride,
                            std::int64_t firstRow)
{
    std::vector<double> values;
    if (justCreated_ && columns == createdColumns_) {
        values.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
        for (std::int64_t i = 0; i < rows; ++i)
            std::copy(items + static_cast<std::size_t>(i) * stride, items + static_cast<std::size_t>(i) * stride + columns,
                      values.begin() + static_cast<std::ptrdiff_t>(i * columns));
    }
    afterInsert(std::move(values), rows, columns, firstRow);
}

void TableLite::afterInsert(std::vector<double>&& values, std::int64_t rows, std::int32_t columns,
                            std::int64_t firstRow)
{
    if (!justCreated_ || columns != createdColumns_) {
        LoadRecordSet();
        return;
    }
    justCreated_ = false;
    changed_.clear();
    columns_ = columns;
    values_ = std::move(values);
    rowIds_.resize(static_cast<std::size_t>(rows));
    for (std::int64_t i = 0; i < rows; ++i) rowIds_[static_cast<std::size_t>(i)] = firstRow + i;
    open_ = true;
    workOutBinaryFlag();
}

void TableLite::workOutBinaryFlag()
{
    // The number of distinct values of the last column, as SQL's
    // COUNT(DISTINCT ...) counts them (no NULLs), stopping at three.
    if (columns_ <= 0) return;
    double seen[2] = {0, 0};
    int distinct = 0;
    for (std::size_t r = 0; r < rowIds_.size() && distinct < 3; ++r) {
        const double value = values_[r * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(columns_ - 1)];
        if (std::isnan(value)) continue;
        bool known = false;
        for (int k = 0; k < distinct && k < 2; ++k) known = known || seen[k] == value;
        if (known) continue;
        if (distinct < 2) seen[distinct] = value;
        ++distinct;
    }
    binary_ = distinct == 2;
}

void TableLite::insertRows(const double* items, std::int64_t rows, std::int32_t columns, std::size_t stride,
                           const RecordHandler& onRecord, bool& cancelled)
{
    requireConnection();
    sqlite3* db = connection_->handle();
    // Records go in batches of up to 64 per statement (fewer when they are
    // wide); RecordParsed still follows each record.
    const int variables = sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    const std::int64_t batch = std::max<std::int64_t>(1, std::min<std::int64_t>(64, variables / (columns + 1)));
    auto prepare = [&](std::int64_t records) {
        std::string sql = "INSERT INTO " + quotedName() + " VALUES ";
        for (std::int64_t r = 0; r < records; ++r) {
            sql += r ? ", (" : "(";
            for (std::int32_t j = 0; j <= columns; ++j) sql += j ? ", ?" : "?";
            sql += ")";
        }
        return connection_->Prepare(sql + ";");
    };
    std::unique_ptr<Vellumdb::Statement> full, rest;
    RecordParsedEventArgs record;
    record.setColumns(columns);
    cancelled = false;
    for (std::int64_t first = 0; first < rows; first += batch) {
        const std::int64_t count = std::min(batch, rows - first);
        auto& statement = count == batch ? full : rest;
        if (!statement) statement = prepare(count);
        sqlite3_stmt* h = statement->handle();
        int index = 1;
        for (std::int64_t i = first; i < first + count; ++i) {
            const double* row = items + static_cast<std::size_t>(i) * stride;
            for (std::int32_t j = 0; j < columns; ++j, ++index) {
                if (std::isnan(row[j]))
                    sqlite3_bind_null(h, index);
                else
                    sqlite3_bind_double(h, index, row[j]);
            }
            sqlite3_bind_int64(h, index++, rowCounter_ + (i - first));
        }
        const int rc = sqlite3_step(h);
        sqlite3_reset(h);
        if (rc != SQLITE_DONE)
            qlm::raise(Vellumdb::kErrorBase + (rc & 0xff), "Vellumdb", qlm::outsideText(sqlite3_errmsg(db)));
        for (std::int64_t i = 0; i < count; ++i) {
            if (onRecord) {
                record.setCurrent(static_cast<std::int32_t>(rowCounter_));
                onRecord(record);
            }
            ++rowCounter_;
            if (onRecord && record.Cancel()) {
                cancelled = true;
                return;
            }
        }
    }
}

bool TableLite::ParseDataSet(const double* items, std::int32_t rows, std::int32_t columns, std::size_t stride,
                             const RecordHandler& onRecord)
{
    requireConnection();
    TransactionScope transaction(*connection_);
    bool cancelled = false;
    const std::int64_t firstRow = rowCounter_;
    insertRows(items, rows, columns, stride, onRecord, cancelled);
    if (cancelled) {
        transaction.rollback();
        return false;
    }
    transaction.commit();
    afterInsert(items, rows, columns, stride, firstRow);
    return rows > 0;
}

void TableLite::ParseArray(const std::vector<std::string_view>& records, std::int32_t columns, char delimiter)
{
    requireConnection();
    const utility::UserNumbers numbers;
    const std::size_t count = records.size() * static_cast<std::size_t>(columns);
    std::vector<double> values;
    values.reserve(count);
    adviseLargePages(values.data(), count * sizeof(double));
    values.resize(count);
    for (std::size_t i = 0; i < records.size(); ++i)
        parseRow(records[i], delimiter, columns, static_cast<std::int32_t>(i + 1), numbers,
                 values.data() + i * static_cast<std::size_t>(columns));
    TransactionScope transaction(*connection_);
    bool cancelled = false;
    const std::int64_t firstRow = rowCounter_;
    insertRows(values.data(), static_cast<std::int64_t>(records.size()), columns, static_cast<std::size_t>(columns),
               {}, cancelled);
    transaction.commit();
    afterInsert(std::move(values), static_cast<std::int64_t>(records.size()), columns, firstRow);
}

void TableLite::ParseDoubleArray(const std::vector<double>& items)
{
    requireConnection();
    TransactionScope transaction(*connection_);
    bool cancelled = false;
    const std::int64_t firstRow = rowCounter_;
    insertRows(items.data(), static_cast<std::int64_t>(items.size()), 1, 1, {}, cancelled);
    transaction.commit();
    afterInsert(items.data(), static_cast<std::int64_t>(items.size()), 1, 1, firstRow);
}

void TableLite::Drop(bool dropBackup)
{
    requireConnection();
    connection_->Execute("DROP TABLE " + quotedName());
    if (dropBackup) connection_->Execute("DROP TABLE " + quotedBackup() + ";");
    rowCounter_ = 0;
    justCreated_ = false;
}

void TableLite::CreateCopy()
{
    requireConnection();
    connection_->Execute("INSERT INTO " + quotedBackup() + " SELECT * FROM " + quotedName() + ";");
}

void TableLite::UndoCopy()
{
    requireConnection();
    connection_->Execute("INSERT INTO " + quotedName() + " SELECT * FROM " + quotedBackup() + ";");
    justCreated_ = false;
    ClearCopy();
}

void TableLite::ClearCopy()
{
    requireConnection();
    connection_->Execute("DELETE FROM " + quotedBackup() + ";");
}

bool TableLite::GetValue(std::int32_t column, std::int32_t row, double& value) const
{
    if (!open_ || row < 0 || static_cast<std::size_t>(row) >= rowIds_.size() || column < 0 || column >= columns_)
        return false;
    value = values_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column)];
    return true;
}

bool TableLite::PutValue(std::int32_t column, std::int32_t row, double value)
{
    if (!open_ || column < 0 || column >= columns_ || row < 0 || static_cast<std::size_t>(row) >= rowIds_.size())
        return false;
    values_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column)] = value;
    changed_.emplace(row, column);
    return true;
}

std::string TableLite::GetRow(std::int32_t row, const std::string& separator) const
{
    if (!open_ || row < 0 || static_cast<std::size_t>(row) >= rowIds_.size()) return {};
    const utility::UserNumbers numbers;
    std::string text;
    for (std::int32_t c = 0; c < columns_; ++c) {
        if (c) text += separator;
        text += numbers.write(values_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                                      static_cast<std::size_t>(c)]);
    }
    return text;
}

bool TableLite::LoadRecordSet()
{
    requireConnection();
    open_ = false;
    values_.clear();
    rowIds_.clear();
    changed_.clear();
    auto statement = connection_->Prepare("SELECT * FROM " + quotedName() + ";");
    sqlite3_stmt* h = statement->handle();
    const int fields = sqlite3_column_count(h);
    columns_ = fields - 1;
    while (statement->step()) {
        for (int c = 0; c < columns_; ++c) values_.push_back(storedValue(h, c));
        rowIds_.push_back(sqlite3_column_int64(h, columns_));
    }
    open_ = true;
    justCreated_ = false;
    workOutBinaryFlag();
    return !rowIds_.empty();
}

bool TableLite::load(std::shared_ptr<Vellumdb::IConnection> connection, std::int32_t setType)
{
    connection_ = std::move(connection);
    setType_ = setType;
    return LoadRecordSet();
}

std::int32_t TableLite::backupColumns() const
{
    requireConnection();
    if (!connection_->TableExists(Name() + "Backup")) return -1;
    auto statement = connection_->Prepare("SELECT * FROM " + quotedBackup() + " LIMIT 0;");
    return statement->ColumnCount() - 1;
}

std::int64_t TableLite::backupRows() const
{
    requireConnection();
    if (!connection_->TableExists(Name() + "Backup")) return -1;
    auto statement = connection_->Prepare("SELECT COUNT(*) FROM " + quotedBackup() + ";");
    return statement->step() ? statement->GetInt64At(0) : 0;
}

void TableLite::backupAndReplaceWith(const std::string& source)
{
    requireConnection();
    const std::string quotedSource = Vellumdb::quoteIdentifier(source);
    const std::int32_t sourceColumns = connection_->Prepare("SELECT * FROM " + quotedSource + " LIMIT 0;")->ColumnCount() - 1;
    {
        TransactionScope transaction(*connection_);
        connection_->Execute("DROP TABLE IF EXISTS " + quotedBackup() + ";");
        connection_->Execute("CREATE TABLE " + quotedBackup() + " (" + columnList(Columns()) + ");");
        CreateCopy();
        connection_->Execute("DROP TABLE " + quotedName() + ";");
        connection_->Execute("CREATE TABLE " + quotedName() + " (" + columnList(sourceColumns) + ");");
        connection_->Execute("INSERT INTO " + quotedName() + " SELECT * FROM " + quotedSource + ";");
        transaction.commit();
    }
    LoadRecordSet();
}

bool TableLite::restoreBackup()
{
    if (backupRows() <= 0) return false;
    const std::int32_t columns = backupColumns();
    {
        TransactionScope transaction(*connection_);
        connection_->Execute("DROP TABLE IF EXISTS " + quotedName() + ";");
        connection_->Execute("CREATE TABLE " + quotedName() + " (" + columnList(columns) + ");");
        UndoCopy();
        transaction.commit();
    }
    LoadRecordSet();
    return true;
}

bool TableLite::Save(qlm::Variant&, qlm::Variant&)
{
    try {
        if (changed_.empty()) return true;
        requireConnection();
        TransactionScope transaction(*connection_);
        for (const auto& [row, column] : changed_) {
            auto statement = connection_->Prepare("UPDATE " + quotedName() + " SET " +
                                                  Vellumdb::quoteIdentifier(columnName(column)) +
                                                  " = ? WHERE row = ?;");
            double value = 0;
            GetValue(column, static_cast<std::int32_t>(row), value);
            statement->bind(1, value).bind(2, rowIds_[static_cast<std::size_t>(row)]);
            statement->execute();
        }
        transaction.commit();
        changed_.clear();
        return true;
    } catch (...) {
        return false;
    }
}

bool TableLite::Load(qlm::Variant& pStream, qlm::Variant& pParams)
{
    auto connection = pStream.isObject() ? pStream.as<Vellumdb::IConnection>() : nullptr;
    if (!connection) return false;
    return load(std::move(connection), pParams.toInt32());
}

std::shared_ptr<TableLite> TableLite::cloneAs(std::int32_t newSetType)
{
    if (newSetType == setType_)
        qlm::raise(err::SameCloneType, "CloneExt", "The clone must be assigned a different type/name.");
    requireConnection();
    auto clone = std::make_shared<TableLite>();
    clone->Init(connection_);
    {
        TransactionScope transaction(*connection_);
        clone->Create(Columns(), newSetType, true);
        connection_->Execute("INSERT INTO " + clone->quotedName() + " SELECT * FROM " + quotedName() + ";");
        transaction.commit();
    }
    // An empty table makes a valid, empty clone.
    clone->load(connection_, newSetType);
    return clone;
}

qlm::ObjectPtr TableLite::Clone(qlm::Variant& pNewSetEnum) { return cloneAs(pNewSetEnum.toInt32()); }

void TableLite::Dispose(bool pIsDisposing)
{
    if (!pIsDisposing) return;
    open_ = false;
    values_ = {};
    rowIds_ = {};
    changed_.clear();
}

}  // namespace TAL4DataManager
