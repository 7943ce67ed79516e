/*
 * Reads SQLite files through a connection and a query object, turning error codes into exceptions.
 * OpenFile opens the file read-only; RunQuery prepares a statement and already makes its first
 * step, so the query starts on its first row or at the end. Callers test AtEnd, read fields, then
 * call StepRow, and repeat. Finalize or the destructor releases the statement, and CloseFile also
 * clears away side files that appeared through the opening.
 */
#include "RunFileAccess.h"

#include <atomic>
#include <filesystem>
#include <cstring>

namespace tal3ff {

// Builds for example "SQLITE_BUSY[5]: database is locked"; a null detail becomes an empty text.
CppSQLite3Exception::CppSQLite3Exception(int32_t errorCode, const char* detail) : code_(errorCode) {
    message_ = std::string(CodeName(errorCode)) + "[" + std::to_string(errorCode) + "]: " + (detail ? detail : "");
}

// Knows primary result codes only; an extended code such as 266 comes out as UNKNOWN_ERROR, though
// its number still stands in the message.
const char* CppSQLite3Exception::CodeName(int32_t code) {
    switch (code) {
    case 0: return "SQLITE_OK";
    case 1: return "SQLITE_ERROR";
    case 2: return "SQLITE_INTERNAL";
    case 3: return "SQLITE_PERM";
    case 4: return "SQLITE_ABORT";
    case 5: return "SQLITE_BUSY";
    case 6: return "SQLITE_LOCKED";
    case 7: return "SQLITE_NOMEM";
    case 8: return "SQLITE_READONLY";
    case 9: return "SQLITE_INTERRUPT";
    case 10: return "SQLITE_IOERR";
    case 11: return "SQLITE_CORRUPT";
    case 12: return "SQLITE_NOTFOUND";
    case 13: return "SQLITE_FULL";
    case 14: return "SQLITE_CANTOPEN";
    case 15: return "SQLITE_PROTOCOL";
    case 16: return "SQLITE_EMPTY";
    case 17: return "SQLITE_SCHEMA";
    case 18: return "SQLITE_TOOBIG";
    case 19: return "SQLITE_CONSTRAINT";
    case 20: return "SQLITE_MISMATCH";
    case 21: return "SQLITE_MISUSE";
    case 22: return "SQLITE_NOLFS";
    case 23: return "SQLITE_AUTH";
    case 24: return "SQLITE_FORMAT";
    case 25: return "SQLITE_RANGE";
    case 100: return "SQLITE_ROW";
    case 101: return "SQLITE_DONE";
    case 1000: return "CPPSQLITE_ERROR";
    default: return "UNKNOWN_ERROR";
    }
}

// --- query ------------------------------------------------------------------

CppSQLite3Query::CppSQLite3Query(sqlite3* db, sqlite3_stmt* statement, bool atEnd)
    : db_(db), statement_(statement), atEnd_(atEnd), columns_(sqlite3_column_count(statement)) {}

// An exception leaving a destructor would end the program, so a finalize error is dropped here.
// Call Finalize directly to see it.
CppSQLite3Query::~CppSQLite3Query() {
    try {
        Finalize();
    } catch (...) {
    }
}

void CppSQLite3Query::checkStatement() const {
    if (!statement_) throw CppSQLite3Exception(kAccessLayerError, "Null Virtual Machine pointer");
}

// A query without columns has columns_ 0, so every index is refused.
void CppSQLite3Query::checkField(int32_t field) const {
    checkStatement();
    if (field < 0 || field > columns_ - 1) throw CppSQLite3Exception(kAccessLayerError, "Invalid field index requested");
}

bool CppSQLite3Query::AtEnd() const {
    checkStatement();
    return atEnd_;
}

// Not to be called once AtEnd is true: SQLite would start the statement over while atEnd_ stays
// true.
void CppSQLite3Query::StepRow() {
    checkStatement();
    int rc = sqlite3_step(statement_);
    if (rc == SQLITE_DONE) {
        atEnd_ = true;
    } else if (rc != SQLITE_ROW) {
        // Finalizing returns the error of the failed step. The pointer is cleared so that later
        // calls throw through checkStatement instead of using a freed statement.
        int finalizeCode = sqlite3_finalize(statement_);
        statement_ = nullptr;
        throw CppSQLite3Exception(finalizeCode, sqlite3_errmsg(db_));
    }
}

int32_t CppSQLite3Query::FieldCount() const {
    checkStatement();
    return columns_;
}

// The comparison is case-sensitive, and of several columns with the same name the first wins. A
// null name is treated like an unknown one. The search runs on each call, so a loop over many rows
// does better to look the index up once.
int32_t CppSQLite3Query::FieldIndexOf(const char* name) const {
    checkStatement();
    if (name) {
        for (int32_t i = 0; i < columns_; ++i) {
            const char* column = sqlite3_column_name(statement_, i);
            if (column && std::strcmp(column, name) == 0) return i;
        }
    }
    throw CppSQLite3Exception(kAccessLayerError, "Invalid field name requested");
}

int32_t CppSQLite3Query::FieldType(int32_t field) const {
    checkField(field);
    return sqlite3_column_type(statement_, field);
}

// The NULL test is needed because SQLite itself converts NULL to 0, which could not be told from a
// stored 0. FieldType also checks the index.
int32_t CppSQLite3Query::IntField(int32_t field, int32_t defaultValue) const {
    if (FieldType(field) == SQLITE_NULL) return defaultValue;
    return sqlite3_column_int(statement_, field);
}

int32_t CppSQLite3Query::IntField(const char* name, int32_t defaultValue) const {
    return IntField(FieldIndexOf(name), defaultValue);
}

double CppSQLite3Query::RealField(int32_t field, double defaultValue) const {
    if (FieldType(field) == SQLITE_NULL) return defaultValue;
    return sqlite3_column_double(statement_, field);
}

std::string CppSQLite3Query::TextField(int32_t field, const char* defaultValue) const {
    if (FieldType(field) == SQLITE_NULL) return defaultValue ? defaultValue : "";
    const unsigned char* text = sqlite3_column_text(statement_, field);
    // Asked after the text, since fetching the text may convert the value and change its length.
    // Using the byte count keeps any NUL characters inside the text.
    int bytes = sqlite3_column_bytes(statement_, field);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(bytes)) : std::string();
}

std::string CppSQLite3Query::TextField(const char* name, const char* defaultValue) const {
    return TextField(FieldIndexOf(name), defaultValue);
}

// Does nothing when the statement is already gone or not owned, so it may be called repeatedly.
void CppSQLite3Query::Finalize() {
    if (statement_ && ownsStatement_) {
        int rc = sqlite3_finalize(statement_);
        // Cleared before the throw, or the destructor would finalize the same statement again.
        statement_ = nullptr;
        if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
    }
}

// --- connection -------------------------------------------------------------

CppSQLite3DB::~CppSQLite3DB() { CloseFile(); }

namespace {
// Counts attempts: it is raised before the file is opened, so failed openings are included.
std::atomic<int64_t> openCount{0};
}

int64_t CppSQLite3DB::OpenCount() { return openCount.load(); }

// Closes a connection still open first, so the object can be used for one file after another.
void CppSQLite3DB::OpenFile(const char* path) {
    openCount.fetch_add(1);
    CloseFile();
    // A run file in write-ahead-log mode (set by some other program) makes
    // SQLite create "<file>-wal" and "<file>-shm" beside it even for reading;
    // the engine leaves nothing behind that it made.
    const std::string shm = std::string(path ? path : "") + "-shm";
    const std::string wal = std::string(path ? path : "") + "-wal";
    // Must be looked up before the opening, as afterwards a side file made by this connection
    // could not be told from one that was there.
    const bool shmBefore = std::filesystem::exists(shm);
    const bool walBefore = std::filesystem::exists(wal);
    int rc = sqlite3_open_v2(path ? path : "", &db_, SQLITE_OPEN_READONLY, nullptr);
    if (!shmBefore) ownShm_ = shm;
    if (!walBefore) ownWal_ = wal;
    if (rc != SQLITE_OK) {
        // SQLite usually supplies a handle even when opening fails, and it must be closed. The
        // message belongs to that handle, so it is copied before CloseFile.
        std::string detail = db_ ? sqlite3_errmsg(db_) : "";
        CloseFile();
        throw CppSQLite3Exception(rc, detail.c_str());
    }
    sqlite3_busy_timeout(db_, busyTimeoutMs_);
}

// Closes before touching the side files, as SQLite may still use or remove them itself. Can be
// called repeatedly: the handle and both names are cleared.
void CppSQLite3DB::CloseFile() {
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    // Errors go into ec instead of being thrown, since the destructor calls this too. A missing
    // file sets ec and is passed over; a log that is not empty is left in place.
    std::error_code ec;
    // A log this connection made can hold nothing: it only read.
    if (!ownWal_.empty() && std::filesystem::file_size(ownWal_, ec) == 0 && !ec) std::filesystem::remove(ownWal_, ec);
    if (!ownShm_.empty()) std::filesystem::remove(ownShm_, ec);
    ownShm_.clear();
    ownWal_.clear();
}

// The caller owns the returned query and must delete it. Only the first statement in sql is run,
// as the rest of the text is not asked for.
CppSQLite3Query* CppSQLite3DB::RunQuery(const char* sql) {
    if (!db_) throw CppSQLite3Exception(kAccessLayerError, "Database not open");
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, "");
    // The first step happens here, so errors in running the statement already show now, and the
    // first row can be read without calling StepRow.
    rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) return new CppSQLite3Query(db_, statement, true);
    if (rc == SQLITE_ROW) return new CppSQLite3Query(db_, statement, false);
    int finalizeCode = sqlite3_finalize(statement);
    throw CppSQLite3Exception(finalizeCode, sqlite3_errmsg(db_));
}

}  // namespace tal3ff
