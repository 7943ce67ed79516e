// Tables in memory and the SELECT statements the system writes over them.
#include "Internal.h"

#include "qlm/Error.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace DataAccess {

namespace {

// Compares byte by byte, so a UTF-8 letter of several bytes is not folded as one letter. The casts
// are needed because std::tolower is undefined for negative values.
bool equalFold(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Being noreturn, it lets Execute use an optional right after the check that calls this.
[[noreturn]] void unsupported(const std::string& sql)
{
    qlm::raise(ErrNotSupported, kSource,
               "This source reads only SELECT [TOP n] columns FROM one table: " + qlm::outsideText(sql));
}

// A small reader over the statement's text.
class Lexer {
public:
    // The text is held by reference and must outlive the reader. Each reading method skips blanks
    // first and moves past a token only when it matched, so the caller can try one form after
    // another.
    explicit Lexer(const std::string& text) : text_(text) {}

    void blanks()
    {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    }
    bool atEnd()
    {
        blanks();
        // One semicolon as the very last character counts as the end; one with anything behind it,
        // even a blank, does not.
        return pos_ >= text_.size() || (text_[pos_] == ';' && pos_ + 1 == text_.size());
    }
    bool keyword(const char* word)
    {
        blanks();
        const std::size_t n = std::char_traits<char>::length(word);
        if (pos_ + n > text_.size() || !equalFold(text_.substr(pos_, n), word)) return false;
        // The word must end here, or "SELECT Topic FROM t" would be read as TOP followed by a
        // column "ic".
        if (pos_ + n < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_ + n])) || text_[pos_ + n] == '_'))
            return false;
        pos_ += n;
        return true;
    }
    bool symbol(char c)
    {
        blanks();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    std::optional<std::int64_t> number()
    {
        blanks();
        std::int64_t value = 0;
        // from_chars takes a leading minus but no plus, and stops at the first character that is
        // not a digit. A number too large for 64 bits gives nothing and leaves the position alone.
        const auto [end, ec] = std::from_chars(text_.data() + pos_, text_.data() + text_.size(), value);
        if (ec != std::errc()) return std::nullopt;
        pos_ = static_cast<std::size_t>(end - text_.data());
        return value;
    }
    // A name: "..." or [...] with the closing delimiter doubled, `...`, or plain.
    std::optional<std::string> name()
    {
        blanks();
        if (pos_ >= text_.size()) return std::nullopt;
        const char open = text_[pos_];
        const char close = open == '[' ? ']' : open;
        if (open == '"' || open == '[' || open == '`') {
            std::string out;
            for (std::size_t i = pos_ + 1; i < text_.size(); ++i) {
                if (text_[i] == close) {
                    // "[a]]b]" gives the name a]b.
                    if (i + 1 < text_.size() && text_[i + 1] == close) {
                        out += close;
                        ++i;
                        continue;
                    }
                    pos_ = i + 1;
                    return out;
                }
                out += text_[i];
            }
            // The closing delimiter is missing; the position has not moved.
            return std::nullopt;
        }
        std::size_t end = pos_;
        // Bytes from 0x80 up are let through so that UTF-8 letters can stand in a plain name.
        // Keywords are not excluded: "SELECT FROM t" takes FROM as a column and then fails for
        // want of a second FROM.
        while (end < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[end])) || text_[end] == '_' ||
                                      text_[end] == '$' || static_cast<unsigned char>(text_[end]) >= 0x80))
            ++end;
        if (end == pos_) return std::nullopt;
        std::string out = text_.substr(pos_, end - pos_);
        pos_ = end;
        return out;
    }

private:
    const std::string& text_;
    std::size_t pos_ = 0;
};

// Rows held by the recordset itself (a client cursor's).
using OwnRows = std::vector<std::vector<qlm::Variant>>;

// The raise is kept out of line so that the checks made for every cell stay small.
[[noreturn, gnu::cold, gnu::noinline]] void noCurrentRecord()
{
    qlm::raise(ErrNoCurrentRecord, kSource, "Either BOF or EOF is True, or the current record has been deleted.");
}
[[noreturn, gnu::cold, gnu::noinline]] void noSuchField()
{
    qlm::raise(qlm::errc::SubscriptOutOfRange, kSource, "Item cannot be found in the collection.");
}

// A forward recordset over rows in memory: its own, or the first `count`
// rows of a table it shares, read in place through a map of its fields to
// the table's columns (a row shorter than a column gives Null there).
class MemoryRecordset final : public Recordset {
public:
    MemoryRecordset(std::vector<FieldInfo> fields, OwnRows rows)
        : fields_(std::move(fields)), own_(std::make_shared<OwnRows>(std::move(rows)))
    {
        // Points into the rows just stored. identity_ keeps its default of true, because these
        // rows already lie in field order.
        rows_ = own_.get();
        count_ = rows_->size();
        seat();
    }
    // The shared pointer keeps the table alive even after the connection has closed and dropped
    // it. count must not exceed the table's rows, as seat() tests against count alone.
    MemoryRecordset(std::vector<FieldInfo> fields, std::shared_ptr<const MemoryTable> table,
                    std::vector<std::size_t> columns, std::size_t count)
        : fields_(std::move(fields)), table_(std::move(table)), columns_(std::move(columns)), count_(count)
    {
        rows_ = &table_->Rows;
        identity_ = true;
        // True when field i is column i throughout, as with "*" or the leading columns in order;
        // cell() can then skip the map. Columns 0, 1 qualify, while 1, 0 do not.
        for (std::size_t i = 0; i < columns_.size(); ++i) identity_ = identity_ && columns_[i] == i;
        seat();
    }
    const std::vector<FieldInfo>& Fields() const override { return fields_; }
    // The recordset starts on its first record, so this is true there and false after one
    // MoveNext. With no rows both BOF and EOF are true.
    bool IsBOF() const override { return at_ == 0 && !closed_; }
    bool IsEOF() const override { return closed_ || at_ >= count_; }
    void MoveNext() override
    {
        if (IsEOF()) [[unlikely]]
            noCurrentRecord();
        ++at_;
        seat();
    }
    qlm::Variant Value(std::size_t field) const override { return cell(field); }
    bool IsNull(std::size_t field) const override { return cell(field).isNull(); }
    double GetDouble(std::size_t field) const override
    {
        // Most cells of a sheet's number column hold a double: taken here at once.
        const qlm::Variant& v = cell(field);
        if (const double* d = v.ifDouble()) return *d;
        return detail::toDouble(v);
    }
    std::int64_t RecordCount() const override { return static_cast<std::int64_t>(count_); }
    void Close() override
    {
        // EOF is now true, so cell() raises before it could reach row_, which still points at the
        // released cells.
        closed_ = true;
        count_ = 0;
        rows_ = nullptr;
        own_.reset();
        table_.reset();
    }

private:
    // The current record's cells, looked up once per record.
    void seat()
    {
        // Past the last record row_ keeps its old value; cell() tests for EOF before using it.
        if (at_ >= count_) return;
        const std::vector<qlm::Variant>& row = (*rows_)[at_];
        row_ = row.data();
        rowSize_ = row.size();
    }
    const qlm::Variant& cell(std::size_t field) const
    {
        // A lasting Null is needed because cell() returns a reference.
        static const qlm::Variant null = qlm::Variant::null();
        if (IsEOF()) [[unlikely]]
            noCurrentRecord();
        if (field >= fields_.size()) [[unlikely]]
            noSuchField();
        const std::size_t c = table_ && !identity_ ? columns_[field] : field;
        return c < rowSize_ ? row_[c] : null;
    }
    std::vector<FieldInfo> fields_;
    std::shared_ptr<OwnRows> own_;
    std::shared_ptr<const MemoryTable> table_;
    std::vector<std::size_t> columns_;
    bool identity_ = true;
    // Points into own_ or table_, whichever this recordset uses, until Close.
    const OwnRows* rows_ = nullptr;
    const qlm::Variant* row_ = nullptr;  // the current record's cells
    std::size_t rowSize_ = 0;
    std::size_t count_ = 0;
    std::size_t at_ = 0;
    bool closed_ = false;
};

}  // namespace

// Copies what is left of the source, from its current record on, and leaves the source at its end
// without closing it. The copy knows its full RecordCount at once. A null source gives null.
RecordsetPtr ClientCursor(const RecordsetPtr& source)
{
    if (!source) return nullptr;
    std::vector<FieldInfo> fields = source->Fields();
    std::vector<std::vector<qlm::Variant>> rows;
    for (; !source->IsEOF(); source->MoveNext()) {
        std::vector<qlm::Variant> row;
        row.reserve(fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i) row.push_back(source->Value(i));
        rows.push_back(std::move(row));
    }
    return std::make_shared<MemoryRecordset>(std::move(fields), std::move(rows));
}

MemoryConnection::MemoryConnection(std::string productName, std::vector<MemoryTable> tables)
    : product_(std::move(productName))
{
    tables_.reserve(tables.size());
    // Each table gets its own shared object, so recordsets can go on using it independently of
    // this list.
    for (MemoryTable& t : tables) tables_.push_back(std::make_shared<const MemoryTable>(std::move(t)));
}

const MemoryTable& MemoryConnection::addTable(MemoryTable table)
{
    // The reference returned stays valid when later tables make the list grow, because the list
    // moves pointers and not the tables.
    tables_.push_back(std::make_shared<const MemoryTable>(std::move(table)));
    return *tables_.back();
}

const MemoryTable* MemoryConnection::FindTable(const std::string& name)
{
    // The exact name is tried over all tables first: "data" finds "data" even when "DATA" stands
    // before it in the list.
    for (const auto& t : tables_)
        if (t->Name == name) return t.get();
    for (const auto& t : tables_)
        if (equalFold(t->Name, name)) return t.get();
    return nullptr;
}

// Reads the whole statement before it looks for the table, so a form it does not know is reported
// as unsupported whatever the names are. The smaller limit wins: "SELECT TOP 5 a FROM t" over 100
// rows with maxRows 3 gives 3 rows. A maxRows of 0 or less sets no limit, while TOP 0 gives no
// rows.
RecordsetPtr MemoryConnection::Execute(const std::string& sql, std::int64_t maxRows)
{
    if (!open_) qlm::raise(ErrClosed, kSource, "The connection is closed.");
    Lexer lex(sql);
    if (!lex.keyword("SELECT")) unsupported(sql);
    // -1 stands for no TOP, since 0 is a valid count.
    std::int64_t top = -1;
    if (lex.keyword("TOP")) {
        const auto n = lex.number();
        if (!n || *n < 0) unsupported(sql);
        top = *n;
    }
    // Columns as (table or empty, name); empty list for "*".
    std::vector<std::pair<std::string, std::string>> wanted;
    // A star must stand alone; "*, a" fails at the FROM test below.
    if (!lex.symbol('*')) {
        do {
            auto first = lex.name();
            if (!first) unsupported(sql);
            if (lex.symbol('.')) {
                auto second = lex.name();
                if (!second) unsupported(sql);
                wanted.emplace_back(*first, *second);
            } else {
                wanted.emplace_back(std::string(), *first);
            }
        } while (lex.symbol(','));
    }
    if (!lex.keyword("FROM")) unsupported(sql);
    const auto tableName = lex.name();
    if (!tableName) unsupported(sql);
    if (lex.symbol(',')) unsupported(sql);
    bool none = false;
    if (lex.keyword("WHERE")) {
        // Only the probe for a table's fields: WHERE 0 = 1.
        const auto a = lex.number();
        if (!a || !lex.symbol('=')) unsupported(sql);
        const auto b = lex.number();
        if (!b) unsupported(sql);
        // "0 = 1" leaves a recordset with fields and no rows, while "1 = 1" keeps them all.
        none = *a != *b;
    }
    // Whatever is left over, such as ORDER BY or a join, is refused here and not ignored.
    if (!lex.atEnd()) unsupported(sql);

    const MemoryTable* table = FindTable(*tableName);
    if (!table) qlm::raise(ErrNoTable, kSource, "The source holds no table " + qlm::outsideText(*tableName) + ".");
    std::vector<std::size_t> columns;
    if (wanted.empty()) {
        for (std::size_t i = 0; i < table->Columns.size(); ++i) columns.push_back(i);
    } else {
        for (const auto& [owner, name] : wanted) {
            if (!owner.empty() && owner != table->Name && !equalFold(owner, table->Name))
                qlm::raise(ErrNoTable, kSource, "The source holds no table " + qlm::outsideText(owner) + ".");
            // The column count stands for "not found" and also ends both loops at the first hit.
            // An exact name goes before one that differs in case.
            std::size_t found = table->Columns.size();
            for (std::size_t i = 0; i < table->Columns.size() && found == table->Columns.size(); ++i)
                if (table->Columns[i].Name == name) found = i;
            for (std::size_t i = 0; i < table->Columns.size() && found == table->Columns.size(); ++i)
                if (equalFold(table->Columns[i].Name, name)) found = i;
            if (found == table->Columns.size())
                qlm::raise(ErrQuery, kSource, "The table has no column " + qlm::outsideText(name) + ".");
            columns.push_back(found);
        }
    }
    std::vector<FieldInfo> fields;
    for (const std::size_t c : columns) fields.push_back({table->Columns[c].Name, table->Columns[c].Type});
    std::size_t count = none ? 0 : table->Rows.size();
    if (top >= 0) count = std::min<std::size_t>(count, static_cast<std::size_t>(top));
    if (maxRows > 0) count = std::min<std::size_t>(count, static_cast<std::size_t>(maxRows));
    // The table's rows are read in place when the connection holds the
    // table; a table it does not hold is copied.
    for (const auto& t : tables_)
        if (t.get() == table) return std::make_shared<MemoryRecordset>(std::move(fields), t, std::move(columns), count);
    // The copy is laid out in field order with short rows filled up by Null, so the recordset
    // needs no column map.
    OwnRows rows(count);
    for (std::size_t r = 0; r < count; ++r) {
        rows[r].reserve(columns.size());
        for (const std::size_t c : columns)
            rows[r].push_back(c < table->Rows[r].size() ? table->Rows[r][c] : qlm::Variant::null());
    }
    return std::make_shared<MemoryRecordset>(std::move(fields), std::move(rows));
}

void MemoryConnection::Close()
{
    open_ = false;
    // Recordsets already handed out keep their own hold on the table and can still be read.
    tables_.clear();
}

std::vector<TableInfo> MemoryConnection::Tables(const std::string& type)
{
    std::vector<TableInfo> out;
    // These tables have one kind, so another type gives an empty list; an empty type asks for
    // everything.
    if (!type.empty() && !equalFold(type, "TABLE")) return out;
    for (const auto& t : tables_) out.push_back({t->Name, "TABLE", {}});
    return out;
}

std::vector<ColumnInfo> MemoryConnection::Columns(const std::string& table)
{
    const MemoryTable* t = FindTable(table);
    if (!t) qlm::raise(ErrNoTable, kSource, "The source holds no table " + qlm::outsideText(table) + ".");
    return t->Columns;
}

// Tables in memory carry no keys, so both lists are empty for any name.
std::vector<std::string> MemoryConnection::PrimaryKey(const std::string&) { return {}; }
std::vector<ForeignKey> MemoryConnection::ForeignKeys(const std::string&) { return {}; }

}  // namespace DataAccess
