#pragma once
// Record checks of binary data and the library's locations helper.

#include "TALInterfaces/DataSet.h"

#include <cstdint>

namespace CoreUtility {
class ILocationsHelper;
}

namespace TAL4RunWiz::Utility {

// The library's one "CoreUtility.LocationsHelper", made on first use: its
// data folder holds "templates" and "grammars".
CoreUtility::ILocationsHelper& LocationsHelper();

// The value of the last column (columns - 1, the dependent variable) of the
// row is exactly 0 or 1.
bool IsZeroOrOne(TALInterfaces::IDataSet& set, std::int32_t columns, std::int32_t row);
// The values of columns 0 .. columns - 1 of the row are all exactly 0 or 1
// (true when columns is below 1).
bool AllZeroOrOne(TALInterfaces::IDataSet& set, std::int32_t columns, std::int32_t row);

}  // namespace TAL4RunWiz::Utility
