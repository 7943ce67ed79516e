#pragma once
// The SELECT text that reads the chosen columns of a data source, joining
// their tables along the foreign keys the catalogue reports.
//
// A row cap is written as TOP only for SQL Server; for every other kind the
// recordset applies it (RowLimit, Execute), since their SQL has no TOP.
// Tables are joined only with tables of the FROM list, on every column of a
// key. Names are quoted for the driver kind; an ODBC data source uses its
// driver's identifier quote.

#include "DataPartsLib/ConnectionInfo.h"
#include "DataPartsLib/DataSourceItems.h"
#include "DataAccess/DataAccess.h"
#include "TALInterfaces/Lifecycle.h"

#include <cstdint>
#include <memory>
#include <string>

namespace DataPartsLib {

class SQLAnalyser : public qlm::Object, public TALInterfaces::IConstructor {
public:
    // Exactly three values: the open DataAccess connection, the
    // ConnectionInfo, the DataSourceItems of chosen columns (450 for another
    // count, 13 for a value of the wrong kind).
    qlm::Variant Init(const qlm::VariantArray& params) override;
    // The statement; numRows > 0 caps the records. 5 without columns.
    std::string Create(std::int32_t numRows);
    // The cap the recordset must apply to Create(numRows)'s text (-1: none).
    std::int64_t RowLimit(std::int32_t numRows) const;
    // Create and run it with its cap.
    DataAccess::RecordsetPtr Execute(std::int32_t numRows);

private:
    std::string quote(const std::string& name) const;
    std::string fullPath(const DataSourceItem& item) const;

    DataAccess::ConnectionPtr connection_;
    std::shared_ptr<ConnectionInfo> info_;
    DataSourceItemsPtr columns_;
    char open_ = '"';
    char close_ = '"';
};

}  // namespace DataPartsLib
