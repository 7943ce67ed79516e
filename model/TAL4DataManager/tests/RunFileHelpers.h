#pragma once
// A run file in a temporary folder, and sets made on it.

#include "DataSetLite.h"
#include "EventArgs.h"
#include "InMemorySet.h"
#include "TestHelpers.h"
#include "Vellumdb/Vellumdb.h"
#include "qlmtest/TestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace dstest {

// The run file at path, made empty when there is none.
inline std::shared_ptr<Vellumdb::IConnection> openRunFile(const std::string& path)
{
    auto connection = Vellumdb::createConnection();
    if (!connection->Create(path)) throw std::runtime_error("cannot open " + path);
    return connection;
}

inline qlm::Variant asStream(const std::shared_ptr<Vellumdb::IConnection>& connection)
{
    return qlm::Variant(std::dynamic_pointer_cast<qlm::Object>(connection));
}

inline std::shared_ptr<TAL4DataManager::DataSetLite> runFileSet(const std::shared_ptr<Vellumdb::IConnection>& connection,
                                                                 std::int32_t setType)
{
    auto set = std::make_shared<TAL4DataManager::DataSetLite>();
    set->Init({asStream(connection), qlm::Variant(setType)});
    return set;
}

inline std::shared_ptr<TAL4DataManager::DataSetLite> loadedSet(const std::shared_ptr<Vellumdb::IConnection>& connection,
                                                               std::int32_t setType)
{
    auto set = runFileSet(connection, setType);
    qlm::Variant stream = asStream(connection), type(setType);
    if (!set->Load(stream, type)) return nullptr;
    return set;
}

// An in-memory set parsed from text with blank separators (a text without
// blanks is read as one column).
inline std::shared_ptr<TAL4DataManager::InMemorySet> memorySet(std::string text, std::int32_t setType = 1)
{
    auto set = std::make_shared<TAL4DataManager::InMemorySet>();
    TAL4DataManager::ParseEventArgs e;
    set->ParseString(text, text.find(' ') == std::string::npos ? -1 : 0, false, setType, 0, &e);
    return set;
}

// The items of a set, row after row.
inline std::vector<std::vector<double>> itemsOf(TALInterfaces::IDataSet& set)
{
    std::vector<std::vector<double>> rows;
    for (std::int32_t r = 0; r < set.Rows(); ++r) {
        std::vector<double> row;
        for (std::int32_t c = 0; c < set.Columns(); ++c) row.push_back(set.GetItem(c, r));
        rows.push_back(row);
    }
    return rows;
}

// The rows of a table as read by SQL, row after row.
inline std::vector<std::vector<double>> tableRows(Vellumdb::IConnection& connection, const std::string& table)
{
    std::vector<std::vector<double>> rows;
    auto reader = connection.ExecuteReader("SELECT * FROM " + Vellumdb::quoteIdentifier(table) + " ORDER BY row");
    while (reader->Read()) {
        std::vector<double> row;
        for (int c = 0; c + 1 < reader->ColumnCount(); ++c) row.push_back(reader->GetDoubleAt(c));
        rows.push_back(row);
    }
    return rows;
}

inline std::string seriesText(int n)
{
    std::string text;
    for (int i = 0; i < n; ++i) text += std::to_string(i * 10) + "\n";
    return text;
}

}  // namespace dstest
