#pragma once
// The floors the wizard's loads are measured against, built -O3 -march=native.
#include <string>
#include <vector>

namespace yardstick {
// The CSV read whole and every value after its labels row parsed with from_chars.
std::vector<double> csvDoubles(const std::string& path);
// Every value of the query read through the SQLite C interface.
std::vector<double> sqliteDoubles(const std::string& file, const std::string& sql);
}  // namespace yardstick
