#pragma once
// Older run files written with SQL: the older tables (same names, columns
// and types as the older format) in an SQLite file, read by the snapshot
// reader exactly as the Jet reader's snapshot is read.

#include <cstdint>
#include <string>
#include <vector>

namespace olderrun {

// The older tables, empty.
extern const char* const kSchema;

// Runs the SQL on the SQLite file at path (made when missing).
void exec(const std::string& path, const std::string& sql);
// The text between single quotes, quotes doubled (for the tests' own SQL).
std::string q(const std::string& text);
// An INSERT of one RunParameters row with the value in the column of its
// type code and -1, -1, '--' in the others; value is SQL text.
std::string parameter(const std::string& key, int type, const std::string& value);

// The items text of a chromosome (head, tail and the codes of every gene).
std::string items(const std::vector<std::int32_t>& codes, int head, int tail, int genes);

// A function-finding run of the older format: head 4, three genes linked by
// addition (older code 43), +, -, *, / with older spellings, the training
// set "Training" of `samples` records over the table TrainData (y = x² + x),
// optionally the testing set "Testing" over TestData, and two models.
std::string functionFindingRun(int samples = 12, bool testing = false);

// Writes kSchema and the SQL to a new file.
void write(const std::string& path, const std::string& sql);

}  // namespace olderrun
