#pragma once
// Delimited text data: the file check and the reading of prepared rows.
//
// Prepared text has one record per line feed; its values are separated by
// single blanks or by one delimiter character. A line that holds nothing but
// blanks and delimiters is no record, in the check and in every parse alike.

#include "DataSetCommon.h"
#include "UtilityStandIns.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace TAL4DataManager {

// The records of prepared text, in order.
std::vector<std::string_view> dataRows(std::string_view text, char delimiter);

// The number of values of a record: trimmed of blanks and delimiters, split
// at each of them (two in a row give an empty value).
std::int32_t countValues(std::string_view row, char delimiter);

// Reads a record of `columns` values into out. Raises 41020 (another number
// of values) or 41011 (a value that is empty or no number), source "Parse",
// with the record's 1-based number in the description.
void parseRow(std::string_view row, char delimiter, std::int32_t columns, std::int32_t rowNumber,
              const utility::LocalSharedStandIn& numbers, double* out);

// Checks a delimited text file without loading it; raises the check's
// events through the hub and never raises itself.
bool checkDataFile(const std::string& path, bool hasLabels, std::int32_t separator, std::string& outMessage,
                   EventHub& hub);

}  // namespace TAL4DataManager
