#pragma once
// The yardsticks of the data-access benchmark, built with the machine's best
// flags: what the same work costs without our layer.

#include <string>
#include <vector>

namespace yardstick {

// Every value of a table through the SQLite C interface into doubles.
std::vector<double> sqliteDirect(const std::string& file, const std::string& sql);
// The same through the ODBC driver manager with bound columns, row by row.
std::vector<double> odbcBound(const std::string& connection, const std::string& sql, int columns);
// A workbook's first sheet inflated and parsed into a DOM, no cell read:
// the floor of any DOM reader. Returns the number of row elements.
long xlsxInflateAndParse(const std::string& path);
// The same sheet read plainly: inflated, parsed into a DOM, and every
// cell's value read into a double, row by row. Returns the values read.
std::vector<double> xlsxPlainRead(const std::string& path);
// Every cell of an .xls workbook's first sheet through FreeXL in this
// process: what reading it costs without the reader program. Returns the
// number of number cells.
long xlsFreeXLInProcess(const std::string& path);

}  // namespace yardstick
