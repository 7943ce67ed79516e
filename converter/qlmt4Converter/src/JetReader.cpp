// The Jet reader over libmdb.
//
// libmdb opens the file by path, read-only; it knows no database password,
// so openOlderRun has checked the first page before (checkJetFile). Every
// user table is copied into an in-memory SQLite snapshot, which then
// answers every read and runs the stored queries (libmdb's SQL has no ORDER
// BY, and one query path is easier to keep safe). Text and memo values come
// from libmdb's own binding, bound large enough that a cut value shows; the
// numbers are read from the row's raw bytes, never through locale-dependent
// text. Every count and size libmdb hands over is checked before use.

#include "JetReader.h"
#include "SnapshotReader.h"

#include "qlm/Error.h"

#include <sqlite3.h>

#include <cstring>

#ifdef QLM_HAVE_LIBMDB
#include <mdbtools.h>
#endif

namespace qlmt4Converter {

namespace jet {

namespace {
template <class T>
T readLittleEndian(const unsigned char* data)
{
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) bits |= static_cast<std::uint64_t>(data[i]) << (8 * i);
    T value{};
    if constexpr (sizeof(T) == 8) {
        std::memcpy(&value, &bits, 8);
    } else if constexpr (sizeof(T) == 4) {
        const auto low = static_cast<std::uint32_t>(bits);
        std::memcpy(&value, &low, 4);
    } else if constexpr (sizeof(T) == 2) {
        const auto low = static_cast<std::uint16_t>(bits);
        std::memcpy(&value, &low, 2);
    } else {
        value = static_cast<T>(bits);
    }
    return value;
}

void needSize(std::size_t size, std::size_t wanted)
{
    if (size < wanted)
        qlm::raise(ErrDamaged, kSource, "A value of the run file of the older format is shorter than its type needs.");
}
}  // namespace

bool isTextType(int type) { return type == Text || type == Memo; }

OlderValue fixedValue(int type, const unsigned char* data, std::size_t size, bool isNull)
{
    // A Jet boolean has no bytes: its value is the bit of the null mask
    // (set for true).
    if (type == Bool) return static_cast<std::int64_t>(isNull ? 0 : 1);
    if (isNull) return std::monostate{};
    switch (type) {
    case Byte: needSize(size, 1); return static_cast<std::int64_t>(data[0]);
    case Int: needSize(size, 2); return static_cast<std::int64_t>(readLittleEndian<std::int16_t>(data));
    case LongInt: needSize(size, 4); return static_cast<std::int64_t>(readLittleEndian<std::int32_t>(data));
    case Float: needSize(size, 4); return static_cast<double>(readLittleEndian<float>(data));
    case Double: needSize(size, 8); return readLittleEndian<double>(data);
    case DateTime: needSize(size, 8); return readLittleEndian<double>(data);
    case Money: needSize(size, 8); return static_cast<double>(readLittleEndian<std::int64_t>(data)) / 10000.0;
    default: break;
    }
    qlm::raise(ErrBadValue, kSource,
               "The run file of the older format holds a column of type " + std::to_string(type) +
                   ", which the converter does not read.");
}

}  // namespace jet

#ifdef QLM_HAVE_LIBMDB

namespace {

// The bind buffer of text and memo columns: a value that fills it may have
// been cut, which fails the import.
constexpr std::size_t kBindSize = 4u << 20;
// Room past the bind size for the terminating NUL libmdb may write.
constexpr std::size_t kBindSlack = 16;

struct MdbCloser {
    void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
struct TableCloser {
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};

[[noreturn]] void damaged(const std::string& why)
{
    qlm::raise(ErrDamaged, kSource, "The run file of the older format cannot be read: " + why);
}

std::string quoteName(const std::string& name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

void exec(sqlite3* db, const std::string& sql)
{
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        damaged(qlm::outsideText(sqlite3_errmsg(db)));
}

void copyTable(MdbHandle* mdb, MdbCatalogEntry* entry, sqlite3* snapshot)
{
    std::unique_ptr<MdbTableDef, TableCloser> table(
        mdb_read_table_by_name(mdb, entry->object_name, MDB_TABLE));
    if (!table) damaged("the table " + qlm::outsideText(entry->object_name) + " cannot be opened.");
    GPtrArray* columns = mdb_read_columns(table.get());
    if (!columns || table->num_cols == 0 || table->num_cols > MDB_MAX_COLS || columns->len != table->num_cols)
        damaged("the table " + qlm::outsideText(table->name) + " has an impossible number of columns.");
    const unsigned count = table->num_cols;
    const std::string name(table->name, strnlen(table->name, sizeof table->name));

    std::string create = "CREATE TABLE " + quoteName(name) + " (";
    std::string insert = "INSERT INTO " + quoteName(name) + " VALUES (";
    std::vector<int> types(count);
    std::vector<std::vector<char>> buffers(count);
    std::vector<int> lengths(count, 0);
    for (unsigned c = 0; c < count; ++c) {
        auto* column = static_cast<MdbColumn*>(g_ptr_array_index(columns, c));
        if (!column) damaged("a column of " + qlm::outsideText(name) + " is missing.");
        const std::string columnName(column->name, strnlen(column->name, sizeof column->name));
        create += (c ? ", " : "") + quoteName(columnName);
        insert += c ? ", ?" : "?";
        types[c] = column->col_type;
        if (jet::isTextType(column->col_type)) {
            buffers[c].assign(kBindSize + kBindSlack, '\0');
            mdb_bind_column(table.get(), static_cast<int>(c) + 1, buffers[c].data(), &lengths[c]);
        }
    }
    exec(snapshot, create + ")");
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(snapshot, (insert + ")").c_str(), -1, &raw, nullptr) != SQLITE_OK)
        damaged(qlm::outsideText(sqlite3_errmsg(snapshot)));
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);

    mdb_rewind_table(table.get());
    std::vector<MdbField> fields(MDB_MAX_COLS);
    unsigned rows = 0;
    while (mdb_fetch_row(table.get())) {
        if (++rows > table->num_rows)
            damaged("the table " + qlm::outsideText(name) + " gives more rows than it holds.");
        // The numbers from the row's own bytes: find the row just fetched on
        // its page again and split it into fields.
        int start = 0;
        size_t length = 0;
        if (table->cur_row == 0 || mdb_find_row(mdb, static_cast<int>(table->cur_row) - 1, &start, &length) != 0 ||
            start < 0 || length == 0 || mdb->fmt->pg_size <= 0 ||
            static_cast<std::size_t>(start) + length > static_cast<std::size_t>(mdb->fmt->pg_size))
            damaged("a row of " + qlm::outsideText(name) + " lies outside its page.");
        const int cracked = mdb_crack_row(table.get(), start, length, fields.data());
        if (cracked != static_cast<int>(count)) damaged("a row of " + qlm::outsideText(name) + " is malformed.");
        for (unsigned c = 0; c < count; ++c) {
            const int at = static_cast<int>(c) + 1;
            if (jet::isTextType(types[c])) {
                if (fields[c].is_null) {
                    sqlite3_bind_null(stmt.get(), at);
                    continue;
                }
                if (lengths[c] < 0 || static_cast<std::size_t>(lengths[c]) >= kBindSize - 1)
                    damaged("a text of " + qlm::outsideText(name) + " is longer than the converter reads.");
                sqlite3_bind_text(stmt.get(), at, buffers[c].data(), lengths[c], SQLITE_TRANSIENT);
                continue;
            }
            const MdbField& field = fields[c];
            const auto* base = static_cast<const unsigned char*>(field.value);
            const std::size_t size = field.siz < 0 ? 0 : static_cast<std::size_t>(field.siz);
            if (base && (base < mdb->pg_buf || base + size > mdb->pg_buf + sizeof mdb->pg_buf))
                damaged("a value of " + qlm::outsideText(name) + " lies outside its page.");
            OlderValue value;
            try {
                value = jet::fixedValue(types[c], base, base ? size : 0, field.is_null != 0);
            } catch (const qlm::Error& error) {
                // Columns the converter never reads (binary, OLE, decimal)
                // are kept as null; a null where a number is needed fails
                // later with the data set's and column's name.
                if (error.number() != ErrBadValue) throw;
                value = std::monostate{};
            }
            if (const auto* i = std::get_if<std::int64_t>(&value))
                sqlite3_bind_int64(stmt.get(), at, *i);
            else if (const auto* d = std::get_if<double>(&value))
                sqlite3_bind_double(stmt.get(), at, *d);
            else
                sqlite3_bind_null(stmt.get(), at);
        }
        if (sqlite3_step(stmt.get()) != SQLITE_DONE) damaged(qlm::outsideText(sqlite3_errmsg(snapshot)));
        sqlite3_reset(stmt.get());
        sqlite3_clear_bindings(stmt.get());
    }
}

}  // namespace

bool jetReaderAvailable() { return true; }

std::unique_ptr<IOlderRunReader> openJetSnapshot(const std::string& path)
{
    std::unique_ptr<MdbHandle, MdbCloser> mdb(mdb_open(path.c_str(), MDB_NOFLAGS));
    if (!mdb) qlm::raise(ErrNotOlderRun, kSource, "The file is not a run file of the older format.");
    mdb_set_bind_size(mdb.get(), kBindSize);
    GPtrArray* catalog = mdb_read_catalog(mdb.get(), MDB_TABLE);
    if (!catalog) damaged("its table catalogue cannot be read.");
    if (mdb->num_catalog != catalog->len) damaged("its table catalogue is inconsistent.");

    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close(raw);
        qlm::raise(7, kSource, "Out of memory.");
    }
    std::shared_ptr<sqlite3> snapshot(raw, [](sqlite3* d) { sqlite3_close_v2(d); });
    exec(raw, "BEGIN");
    for (unsigned i = 0; i < catalog->len; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(catalog, i));
        if (!entry || entry->object_type != MDB_TABLE || !mdb_is_user_table(entry)) continue;
        copyTable(mdb.get(), entry, raw);
    }
    exec(raw, "COMMIT");
    return std::make_unique<SnapshotReader>(std::move(snapshot));
}

#else

bool jetReaderAvailable() { return false; }

std::unique_ptr<IOlderRunReader> openJetSnapshot(const std::string&)
{
    qlm::raise(ErrNotOlderRun, kSource, "This installation cannot read run files of the older format.");
}

#endif

}  // namespace qlmt4Converter
