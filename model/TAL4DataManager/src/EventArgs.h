/*
 * Carries what a data load tells its event handlers and what they answer. The loader writes
 * counts, source and message; a handler sets the cancel flag or an error code, which the loader
 * reads back once the event returns. Both classes are plain stores that check nothing, so a value
 * stays until someone overwrites it.
 */
#pragma once
// The two argument classes of the data-set events.

#include "TALInterfaces/EventArgs.h"
#include "qlm/Object.h"

namespace TAL4DataManager {

class ParseEventArgs : public qlm::Object, public TALInterfaces::IParseEventArgs {
public:
    bool Cancel() const override { return cancel_; }
    void setCancel(bool value) override { cancel_ = value; }
    std::int32_t Columns() const override { return columns_; }
    void setColumns(std::int32_t value) override { columns_ = value; }
    std::string Source() const override { return source_; }
    void setSource(const std::string& value) override { source_ = value; }
    std::string Message() const override { return message_; }
    void setMessage(const std::string& value) override { message_ = value; }
    std::int32_t Rows() const override { return rows_; }
    void setRows(std::int32_t value) override { rows_ = value; }
    std::int32_t ParseType() const override { return parseType_; }
    void setParseType(std::int32_t value) override { parseType_ = value; }

private:
    bool cancel_ = false;
    std::int32_t columns_ = 0;
    std::string source_;
    std::string message_;
    std::int32_t rows_ = 0;
    std::int32_t parseType_ = 0;
};

// InMemorySet uses one object for all rows of a load and changes only the row index between
// events, so a handler reads it during the event.
class RecordParsedEventArgs : public qlm::Object, public TALInterfaces::IRecordParsedEventArgs {
public:
    std::int32_t Current() const override { return current_; }
    void setCurrent(std::int32_t value) override { current_ = value; }
    bool Cancel() const override { return cancel_; }
    void setCancel(bool value) override { cancel_ = value; }
    std::int32_t Columns() const override { return columns_; }
    void setColumns(std::int32_t value) override { columns_ = value; }
    std::int32_t Error() const override { return error_; }
    void setError(std::int32_t value) override { error_ = value; }

private:
    std::int32_t current_ = 0;
    bool cancel_ = false;
    std::int32_t columns_ = 0;
    // 0 means no error; InMemorySet raises a code of 1 or more itself, even when cancel_ is set
    // too.
    std::int32_t error_ = 0;
};

}  // namespace TAL4DataManager
