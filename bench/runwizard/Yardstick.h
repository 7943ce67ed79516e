#pragma once
// The floor of the save into a new run: the values written as rows of an
// SQLite table in one transaction, built for this machine (-O3
// -march=native). The load floors are bench/wizardload's.
#include <string>
#include <vector>

namespace runwizardyard {

// A new table "data" (c1 ... cN REAL) holding the values, row after row.
void writeTable(const std::string& database, const std::vector<double>& values, int columns);

}  // namespace runwizardyard
