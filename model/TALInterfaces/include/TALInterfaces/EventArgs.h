#pragma once
// Arguments of the data-set events. Every member is a property with get and
// set; the raiser creates one object per check or load and hands the same
// object to every handler, which may change it (Cancel, Error).

#include <cstdint>
#include <string>

namespace TALInterfaces {

class IParseEventArgs {
public:
    virtual ~IParseEventArgs() = default;
    virtual bool Cancel() const = 0;
    virtual void setCancel(bool value) = 0;
    virtual std::int32_t Columns() const = 0;
    virtual void setColumns(std::int32_t value) = 0;
    virtual std::string Source() const = 0;
    virtual void setSource(const std::string& value) = 0;
    virtual std::string Message() const = 0;
    virtual void setMessage(const std::string& value) = 0;
    virtual std::int32_t Rows() const = 0;
    virtual void setRows(std::int32_t value) = 0;
    virtual std::int32_t ParseType() const = 0;
    virtual void setParseType(std::int32_t value) = 0;
};

class IRecordParsedEventArgs {
public:
    virtual ~IRecordParsedEventArgs() = default;
    virtual std::int32_t Current() const = 0;
    virtual void setCurrent(std::int32_t value) = 0;
    virtual bool Cancel() const = 0;
    virtual void setCancel(bool value) = 0;
    virtual std::int32_t Columns() const = 0;
    virtual void setColumns(std::int32_t value) = 0;
    virtual std::int32_t Error() const = 0;
    virtual void setError(std::int32_t value) = 0;
};

}  // namespace TALInterfaces
