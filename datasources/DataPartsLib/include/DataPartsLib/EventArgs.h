#pragma once
// The arguments of the data-source controls' events.

#include "DataPartsLib/ConnectionInfo.h"
#include "DataPartsLib/DataSourceItems.h"
#include "TALInterfaces/Lifecycle.h"

#include <cstdint>
#include <memory>
#include <string>

namespace DataPartsLib {

// A delimited text file chosen in the text-file selector; handlers report
// back through FileIsValid, Columns and Rows.
class SimpleTextFileEventArgs : public qlm::Object, public TALInterfaces::IConstructor {
public:
    const std::string& Path() const { return path_; }
    std::int32_t Separator() const { return separator_; }
    bool HasLabels() const { return hasLabels_; }
    bool FileIsValid() const { return fileIsValid_; }
    void setFileIsValid(bool value) { fileIsValid_ = value; }
    std::int32_t Columns() const { return columns_; }
    void setColumns(std::int32_t value) { columns_ = value; }
    std::int32_t Rows() const { return rows_; }
    void setRows(std::int32_t value) { rows_ = value; }
    std::int32_t DataType() const { return dataType_; }
    void setDataType(std::int32_t value) { dataType_ = value; }

    // Exactly four values: path, separator, has labels, data type (450 otherwise).
    qlm::Variant Init(const qlm::VariantArray& params) override;

private:
    std::string path_;
    std::int32_t separator_ = 0;
    bool hasLabels_ = false;
    bool fileIsValid_ = false;
    std::int32_t columns_ = 0;
    std::int32_t rows_ = 0;
    std::int32_t dataType_ = 0;
};

// An event or action of the data tree.
class DataTreeEventArgs : public qlm::Object, public TALInterfaces::IConstructor {
public:
    const std::shared_ptr<ConnectionInfo>& Connection() const { return connection_; }
    const DataSourceItemPtr& Table() const { return table_; }
    const DataSourceItemsPtr& Columns() const { return columns_; }
    std::int32_t ShowWhat() const { return showWhat_; }
    std::int32_t ShowWhich() const { return showWhich_; }
    std::int32_t MaxRows() const { return maxRows_; }
    bool Cancel() const { return cancel_; }
    void setCancel(bool value) { cancel_ = value; }
    std::int32_t DataType() const { return dataType_; }
    void setDataType(std::int32_t value) { dataType_ = value; }

    // connection [, table, columns, ShowWhat, ShowWhich [, MaxRows]]: one,
    // five or six values; an empty array fails with 9, a value of the wrong
    // kind with 13. Nothing changes when it fails.
    qlm::Variant Init(const qlm::VariantArray& params) override;

private:
    std::shared_ptr<ConnectionInfo> connection_;
    DataSourceItemPtr table_;
    DataSourceItemsPtr columns_;
    std::int32_t showWhat_ = 0;
    std::int32_t showWhich_ = 0;
    std::int32_t maxRows_ = -1;
    bool cancel_ = false;
    std::int32_t dataType_ = 0;
};

}  // namespace DataPartsLib
