#pragma once
// The descriptor of one data source: a delimited text file or a database
// reached through one of the driver kinds of DatabaseShared.
//
// The password lives in memory only: the text form never carries it (a
// Password attribute of older texts is still read), and ConnectionString,
// which holds it, is for opening connections only. HashCode and Equals use
// the connection text without the password, so a live connection and the
// same source read back from its text are one source.

#include "DataPartsLib/DataPartsCommon.h"
#include "DataAccess/DataAccess.h"
#include "TALInterfaces/Controls.h"

#include <cstdint>
#include <string>

namespace DataPartsLib {

class ConnectionInfo : public qlm::Object, public TALInterfaces::ISimpleSerializable, public IValid {
public:
    const std::string& Connection() const { return connection_; }
    void setConnection(const std::string& value) { connection_ = value; }
    const std::string& Database() const { return database_; }
    void setDatabase(const std::string& value) { database_ = value; }
    std::int32_t Driver() const { return driver_; }
    void setDriver(std::int32_t value) { driver_ = value; }
    std::int32_t Separator() const { return separator_; }
    void setSeparator(std::int32_t value) { separator_ = value; }
    const std::string& UserId() const { return userId_; }
    void setUserId(const std::string& value) { userId_ = value; }
    const std::string& Password() const { return password_; }
    void setPassword(const std::string& value) { password_ = value; }
    bool HasLabels() const { return hasLabels_; }
    void setHasLabels(bool value) { hasLabels_ = value; }
    const std::string& Schema() const { return schema_; }
    void setSchema(const std::string& value) { schema_ = value; }
    std::int32_t DataType() const { return dataType_; }
    void setDataType(std::int32_t value) { dataType_ = value; }

    std::string FullPath() const;
    std::string Filename() const;
    std::string Path() const;
    // The provider's connection text, password included: never log or show it.
    std::string ConnectionString() const;
    std::string HashCode() const;
    bool Equals(const qlm::ObjectPtr& pObj) const;

    // Opens the source through the data-access layer (the text provider gets
    // Schema in memory).
    DataAccess::ConnectionPtr Open(bool readOnly = false) const;

    std::string ToString() const override;
    void FromString(const std::string& value) override;
    bool IsTypeOf(const std::string& value) const override;

    bool Validate() override;
    std::string Error() const override { return error_; }

private:
    std::string PasswordFreeConnectionString() const;

    std::string connection_;
    std::string database_;
    std::int32_t driver_ = 0;
    std::int32_t separator_ = 0;
    std::string userId_;
    std::string password_;
    bool hasLabels_ = false;
    std::string schema_;
    std::int32_t dataType_ = 0;
    std::string error_;
};

}  // namespace DataPartsLib
