/*
 * Supplies what the in-memory and the run-file set share: properties whose change marks the set
 * dirty, the file check and a column's extremes. GetMax and GetMin both run extreme, which asks
 * the derived class for the row count through extremeRows and for the values through extremeValue,
 * so the walk does not depend on how rows are stored.
 */
#include "DataSetBase.h"

#include "SharedFunctions.h"
#include "TextData.h"

#include <limits>

namespace TAL4DataManager {

std::int32_t DataSetBase::TerminalCount()
{
    return guarded(err::TerminalCount, [&] { return Columns() - 1; });
}

std::string DataSetBase::SetProperty(const std::string& pValue, const std::string& pKey)
{
    properties_.set(pKey, pValue);
    dirty_ = true;
    return pValue;
}

void DataSetBase::ResetProperties()
{
    properties_.clear();
    dirty_ = true;
}

std::string DataSetBase::SeparatorToString(std::int32_t pType)
{
    return guarded(err::Separator, [&] { return SharedFunctions::SeparatorToText(pType); });
}

bool DataSetBase::IsValidDataSet(const std::string& pPath, bool pHasLabels, std::int32_t& pSeparator,
                                 std::string& outMessage)
{
    return checkDataFile(pPath, pHasLabels, pSeparator, outMessage, hub_);
}

qlm::Variant DataSetBase::InvalidPosition(std::int32_t& pColumn, std::int32_t& pRow)
{
    pColumn = lastInvalidPosition().column;
    pRow = lastInvalidPosition().row;
    return {};
}

double DataSetBase::extreme(std::int32_t column, std::int32_t startRow, std::int32_t endRow, bool largest)
{
    std::int32_t rows = 0;
    if (!extremeRows(rows)) return 0;
    // The default end row 0 means the last row: with 10 rows, start 0 and end 0 walk rows 0 to 9.
    // An empty set gives end row -1 and the loop does not run.
    if (endRow < 1 || endRow >= rows) endRow = rows - 1;
    if (startRow < 0) startRow = 0;
    constexpr double infinity = std::numeric_limits<double>::infinity();
    double kept = largest ? -infinity : infinity;
    bool found = false;
    for (std::int32_t r = startRow; r <= endRow; ++r) {
        double value = 0;
        // The first value read is kept even if it equals the starting infinity, which a strict
        // comparison alone would pass over.
        if (extremeValue(column, r, value) && (!found || (largest ? value > kept : value < kept))) {
            kept = value;
            found = true;
        }
    }
    if (!found) return largest ? kMaxStart : kMinStart;
    return kept;
}

double DataSetBase::GetMax(std::int32_t pColumn, std::int32_t pStartRow, std::int32_t pEndRow)
{
    return extreme(pColumn, pStartRow, pEndRow, true);
}

double DataSetBase::GetMin(std::int32_t pColumn, std::int32_t pStartRow, std::int32_t pEndRow)
{
    return extreme(pColumn, pStartRow, pEndRow, false);
}

}  // namespace TAL4DataManager
