// A thin read layer over the SQLite C interface: a connection, a query that
// steps through the rows of one statement, and the exception that carries an
// error code and message. Every error is thrown; the loaders catch it and turn
// it into their own status.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace tal3ff {

// Errors of this layer itself (not SQLite result codes).
constexpr int32_t kAccessLayerError = 1000;

class CppSQLite3Exception {
public:
    // Message "<code name>[<code>]: <detail>".
    CppSQLite3Exception(int32_t errorCode, const char* detail);
    virtual ~CppSQLite3Exception() = default;
    CppSQLite3Exception(const CppSQLite3Exception&) = default;
    CppSQLite3Exception& operator=(const CppSQLite3Exception&) = default;

    int32_t ErrorCode() const { return code_; }
    const std::string& ErrorMessage() const { return message_; }

    static const char* CodeName(int32_t code);

private:
    int32_t code_;
    std::string message_;
};

class CppSQLite3Query {
public:
    CppSQLite3Query(sqlite3* db, sqlite3_stmt* statement, bool atEnd);
    virtual ~CppSQLite3Query();
    CppSQLite3Query(const CppSQLite3Query&) = delete;
    CppSQLite3Query& operator=(const CppSQLite3Query&) = delete;

    bool AtEnd() const;
    void StepRow();
    int32_t FieldCount() const;
    int32_t FieldIndexOf(const char* name) const;
    int32_t FieldType(int32_t field) const;
    int32_t IntField(int32_t field, int32_t defaultValue = 0) const;
    int32_t IntField(const char* name, int32_t defaultValue = 0) const;
    double RealField(int32_t field, double defaultValue = 0.0) const;
    std::string TextField(int32_t field, const char* defaultValue = "") const;
    std::string TextField(const char* name, const char* defaultValue = "") const;
    void Finalize();

private:
    void checkStatement() const;
    void checkField(int32_t field) const;

    sqlite3* db_;
    sqlite3_stmt* statement_;
    bool atEnd_;
    int32_t columns_;
    bool ownsStatement_ = true;
};

class CppSQLite3DB {
public:
    CppSQLite3DB() = default;
    virtual ~CppSQLite3DB();
    CppSQLite3DB(const CppSQLite3DB&) = delete;
    CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;

    // Opens the file read-only (the engine never writes a run file); a
    // missing file is an error, not a new empty database.
    void OpenFile(const char* path);
    void CloseFile();
    // Prepares the whole text, takes one step; the caller owns the query.
    CppSQLite3Query* RunQuery(const char* sql);

    bool IsOpen() const { return db_ != nullptr; }

    // How many times OpenFile was called in this process (for tests).
    static int64_t OpenCount();

private:
    sqlite3* db_ = nullptr;
    int32_t busyTimeoutMs_ = 60000;
    // The log and shared-memory files a read-only connection makes beside a
    // run file in write-ahead-log mode, when this connection made them:
    // removed at close.
    std::string ownShm_, ownWal_;
};

}  // namespace tal3ff
