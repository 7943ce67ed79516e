#pragma once
// The older-run reader over an SQLite snapshot of the older tables.

#include "qlmt4Converter/OlderRunReader.h"

#include <memory>

struct sqlite3;

namespace qlmt4Converter {

class SnapshotReader : public IOlderRunReader {
public:
    // Takes an open database (a read-only file or the Jet reader's
    // in-memory copy) and switches it to query-only.
    explicit SnapshotReader(std::shared_ptr<sqlite3> db);
    OlderTable ReadTable(const std::string& table) override;
    OlderTable RunStoredQuery(const std::string& query, const std::string& dataSetName) override;

private:
    OlderTable run(const std::string& sql, bool storedQuery, const std::string& name);
    std::shared_ptr<sqlite3> db_;
};

}  // namespace qlmt4Converter
