#pragma once
// TableLite: one data-set table of the run file (d0 .. d(n-1) FLOAT, then
// row INTEGER PRIMARY KEY) and its backup twin (the name + "Backup").
//
// The table's rows are held in memory as one block of doubles after each
// load; value reads and writes go to that block, and Save writes the changed
// values back. Every bulk insert is one transaction with one prepared
// statement and bound doubles. Table names come only from the set type.

#include "TALInterfaces/EventArgs.h"
#include "TALInterfaces/Lifecycle.h"
#include "Vellumdb/Vellumdb.h"
#include "qlm/Object.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace TAL4DataManager {

class ParsedRows;

// The innermost transaction level of a connection: rolled back when it goes
// without Commit (a failing rollback is ignored).
class TransactionScope {
public:
    explicit TransactionScope(Vellumdb::IConnection& connection);
    ~TransactionScope();
    TransactionScope(const TransactionScope&) = delete;
    TransactionScope& operator=(const TransactionScope&) = delete;
    void commit();
    void rollback();

private:
    Vellumdb::IConnection& connection_;
    bool open_ = true;
};

class TableLite : public qlm::Object,
                  public TALInterfaces::IPersistable,
                  public TALInterfaces::ICloneableEx,
                  public TALInterfaces::IDisposable {
public:
    using RecordHandler = std::function<void(TALInterfaces::IRecordParsedEventArgs&)>;

    // "TrainingSet", "TestingSet", "TimeSeriesTrainingSet",
    // "TimeSeriesTestingSet", "Unknown" (1000) or "" by set type.
    static std::string tableName(std::int32_t setType);
    // Raises 41019 before anything is written when a table of `columns` data
    // columns is wider than the run file can store.
    static void checkColumnLimit(Vellumdb::IConnection& connection, std::int64_t columns);

    bool IsBinary() const { return binary_; }
    std::string Name() const { return tableName(setType_); }
    std::int32_t Columns() const;
    std::int32_t Rows() const;
    std::int32_t setType() const { return setType_; }
    const std::shared_ptr<Vellumdb::IConnection>& connection() const { return connection_; }

    void Init(std::shared_ptr<Vellumdb::IConnection> connection) { connection_ = std::move(connection); }
    // Makes the table anew (an existing one is dropped), and its backup too
    // when asked; without it an existing backup is left alone.
    void Create(std::int32_t columns, std::int32_t setType, bool createBackup = false);
    // Copies rows x columns items (row after row, `stride` apart) into the
    // table, raising RecordParsed after each record; false when a handler
    // cancelled (the insert is rolled back).
    bool ParseDataSet(const double* items, std::int32_t rows, std::int32_t columns, std::size_t stride,
                      const RecordHandler& onRecord = {});
    // The `records` records of text (as RecordCursor finds them) of
    // `columns` values separated by blanks or by delimiter, in the user's
    // number format; raises 41020 / 41011 for a bad record (rolled back).
    void ParseArray(std::string_view text, std::int32_t records, std::int32_t columns, char delimiter = ' ');
    // The same with the records one after the other from nextRecord.
    void ParseArray(const std::function<bool(std::string_view&)>& nextRecord, std::int32_t records,
                    std::int32_t columns, char delimiter);
    void ParseDoubleArray(const std::vector<double>& items);
    void Drop(bool dropBackup = false);
    void CreateCopy();
    void UndoCopy();
    void ClearCopy();
    bool GetValue(std::int32_t column, std::int32_t row, double& value) const;
    bool PutValue(std::int32_t column, std::int32_t row, double value);
    std::string GetRow(std::int32_t row, const std::string& separator = " ") const;
    bool LoadRecordSet();

    // The owner's forms of Load and Clone.
    bool load(std::shared_ptr<Vellumdb::IConnection> connection, std::int32_t setType);
    std::shared_ptr<TableLite> cloneAs(std::int32_t newSetType);
    // The backup's number of data columns and rows (-1 when it is missing).
    std::int32_t backupColumns() const;
    std::int64_t backupRows() const;
    // In one transaction: the backup made anew in the table's layout with
    // the table's rows, then the table made anew in the layout of `source`
    // with its rows. Raises (rolled back) on any failure.
    void backupAndReplaceWith(const std::string& source);
    // In one transaction: the table made anew in the backup's layout with
    // the backup's rows, and the backup emptied. False (nothing changed)
    // when the backup holds no rows.
    bool restoreBackup();

    // IPersistable: Load(connection, set type); Save writes changed values back.
    bool Save(qlm::Variant& pStream, qlm::Variant& pParams) override;
    bool Load(qlm::Variant& pStream, qlm::Variant& pParams) override;
    // ICloneableEx
    qlm::ObjectPtr Clone(qlm::Variant& pNewSetEnum) override;
    // IDisposable: true releases the rows held in memory; the connection stays.
    void Dispose(bool pIsDisposing) override;

private:
    std::string quotedName() const;
    std::string quotedBackup() const;
    // With `parsed`, a record is written only once the parser has put it
    // in place (and the insert stops at the parser's failure).
    void insertRows(const double* items, std::int64_t rows, std::int32_t columns, std::size_t stride,
                    const RecordHandler& onRecord, bool& cancelled, ParsedRows* parsed = nullptr);
    void requireConnection() const;
    // After a bulk insert: takes the inserted rows as the rows in memory when
    // the table was made just before (so it holds exactly them), else reads
    // the table again.
    void afterInsert(const double* items, std::int64_t rows, std::int32_t columns, std::size_t stride,
                     std::int64_t firstRow);
    // The same for rows already laid out as the table holds them (moved in).
    void afterInsert(std::vector<double>&& values, std::int64_t rows, std::int32_t columns, std::int64_t firstRow);
    void workOutBinaryFlag();

    std::shared_ptr<Vellumdb::IConnection> connection_;
    std::int32_t setType_ = 0;
    std::int64_t rowCounter_ = 0;
    bool binary_ = false;
    bool open_ = false;  // the rows are loaded
    bool justCreated_ = false;
    std::int32_t createdColumns_ = 0;
    std::vector<double> values_;
    std::vector<std::int64_t> rowIds_;
    std::int32_t columns_ = 0;
    std::set<std::pair<std::int64_t, std::int32_t>> changed_;  // (record index, column)
};

}  // namespace TAL4DataManager
