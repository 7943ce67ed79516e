#pragma once
// The same work as the wizard's, in plain code: a numeric CSV parsed into
// doubles, the doubles written as rows of an SQLite table in one
// transaction, the table read back. Built for this machine (-O3 -march=native).
#include <string>
#include <vector>

namespace yardstick {

// Every value of the file, row after row; the count of rows.
long parseCsv(const std::string& path, int columns, std::vector<double>& values);
// A new table "data" (c1 ... cN REAL) holding the values.
void writeTable(const std::string& database, const std::vector<double>& values, int columns);
// The table's values, row after row; the count of rows.
long readTable(const std::string& database, int columns, std::vector<double>& values);

}  // namespace yardstick
