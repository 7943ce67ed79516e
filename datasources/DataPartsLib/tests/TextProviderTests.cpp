// Delimited text files as tables, read by the data-set library's rules.
#include "DataPartsLib/ConnectionInfo.h"
#include "DataPartsLib/SQLAnalyser.h"

#include "TAL4Utilities/DatabaseShared.h"
#include "qlmtest/DatabaseServers.h"
#include "qlmtest/Errors.h"
#include "qlmtest/TestSupport.h"
#include "qlm/NumberForm.h"

#include <gtest/gtest.h>

namespace {

using namespace DataPartsLib;
using namespace TAL4Utilities;

// Builds the connection both tests query. The separator is given twice, as text for the schema and
// as a number for the connection, so a caller must pass a matching pair: ";" with 3, "," with 2.
std::shared_ptr<ConnectionInfo> textSource(const std::string& path, const std::string& separator, std::int32_t kind,
                                           bool labels, std::int32_t columns = 0)
{
    auto info = std::make_shared<ConnectionInfo>();
    info->setConnection(path);
    info->setSeparator(kind);
    info->setHasLabels(labels);
    // Filename() is asked of the info itself, so the path has to be set before this step.
    info->setSchema(DatabaseShared().CreateTextDriverSchema(info->Filename(), separator, labels, columns));
    return info;
}

TEST(TextProvider, ReadsADebianDataSetThroughTheDataSetRules)
{
    if (const std::string missing = qlmtest::debianDataSetsMissing(); !missing.empty()) GTEST_SKIP() << missing;
    const qlmtest::DebianDataSet spector = qlmtest::debianDataSet("spector");
    qlmtest::TempDir dir;
    // The set as a semicolon file with labels, as a user would give it.
    std::string text;
    for (std::size_t i = 0; i < spector.columns.size(); ++i) text += (i ? ";" : "") + spector.columns[i];
    text += "\n";
    for (const auto& row : spector.rows) {
        // Exact number text lets the values read back be compared with EXPECT_EQ, without a
        // tolerance.
        for (std::size_t i = 0; i < row.size(); ++i) text += (i ? ";" : "") + qlm::number::toTextExact(row[i]);
        text += "\n";
    }
    qlmtest::writeFile(dir.path() / "spector.txt", text);
    const auto info = textSource(dir.file("spector.txt"), ";", 3, true);
    const DataAccess::ConnectionPtr c = info->Open(true);
    ASSERT_EQ(c->Tables().size(), 1u);
    EXPECT_EQ(c->Tables()[0].Name, "spector.txt");
    const auto columns = c->Columns("spector.txt");
    ASSERT_EQ(columns.size(), spector.columns.size());
    EXPECT_EQ(columns[1].Name, "GPA");

    auto table = std::make_shared<DataSourceItem>();
    table->Init({qlm::Variant(1), qlm::Variant("spector.txt")});
    auto items = std::make_shared<DataSourceItems>();
    for (const char* name : {"GRADE", "GPA"}) {
        auto col = std::make_shared<DataSourceItem>();
        // Both columns hold the same table item, and the expected SQL names that table once in
        // FROM.
        col->Init({qlm::Variant(0), qlm::Variant(name), qlm::Variant(5), qlm::Variant(table)});
        items->Add(col);
    }
    SQLAnalyser analyser;
    analyser.Init({qlm::Variant(c), qlm::Variant(info), qlm::Variant(items)});
    // The limit of 10 leaves no trace in the SQL text; only the number of rows Execute(10) returns
    // shows it.
    EXPECT_EQ(analyser.Create(10), "SELECT \"GRADE\", \"GPA\" FROM \"spector.txt\"");
    const DataAccess::RecordsetPtr rs = analyser.Execute(10);
    ASSERT_EQ(rs->Fields().size(), 2u);
    std::size_t row = 0;
    for (; !rs->IsEOF(); rs->MoveNext(), ++row) {
        // Fields follow the order of the items, not of the file: field 0 is GRADE, at index 4 of a
        // source row, and field 1 is GPA, at index 1.
        EXPECT_EQ(rs->GetDouble(0), spector.rows[row][4]);
        EXPECT_EQ(rs->GetDouble(1), spector.rows[row][1]);
    }
    // Also catches an empty recordset, for which the loop above would compare nothing and pass.
    EXPECT_EQ(row, 10u);
    // A limit of -1 returns every row of the file.
    EXPECT_EQ(analyser.Execute(-1)->RecordCount(), static_cast<std::int64_t>(spector.rows.size()));
}

TEST(TextProvider, FilesWithoutLabelsAndWrongNames)
{
    qlmtest::TempDir dir;
    qlmtest::writeFile(dir.path() / "plain.csv", "1,2,3\n4,5,6\n");
    // This file really exists one folder above the connection's, so the refusal of ../outside.csv
    // below can't be put down to a missing file.
    qlmtest::writeFile(dir.path() / "outside.csv", "a,b\n1,2\n");
    std::filesystem::create_directories(dir.path() / "inner");
    // The schema is made before plain.csv is copied into inner, so the count of 3 columns comes
    // from the argument and not from the file. The folder must already exist.
    const auto info = textSource((dir.path() / "inner" / "plain.csv").string(), ",", 2, false, 3);
    std::filesystem::copy_file(dir.path() / "plain.csv", dir.path() / "inner" / "plain.csv");
    const DataAccess::ConnectionPtr c = info->Open();
    const DataAccess::RecordsetPtr rs = c->Execute("SELECT * FROM [plain.csv]");
    ASSERT_EQ(rs->Fields().size(), 3u);
    // Without labels the names are generated: the first column is d0 and the last of the three is
    // DV.
    EXPECT_EQ(rs->Fields()[0].Name, "d0");
    EXPECT_EQ(rs->Fields()[2].Name, "DV");
    // The row separator also follows the last row, hence the closing semicolon.
    EXPECT_EQ(rs->GetString(",", ";"), "1,2,3;4,5,6;");
    // A table is a file of the folder, never a path elsewhere.
    EXPECT_EQ(qlmtest::errorNumber([&] { c->Execute("SELECT * FROM [../outside.csv]"); }), DataAccess::ErrNoTable);
    EXPECT_EQ(qlmtest::errorNumber([&] { c->Execute("SELECT * FROM [none.csv]"); }) != 0, true);
    // A file that breaks the data-set rules gives the data-set library's error.
    qlmtest::writeFile(dir.path() / "inner" / "bad.csv", "1,2\n3,x\n");
    std::string description;
    // The file is written after the connection was opened, so the error has to come from the
    // query; the x in its second row is no number.
    EXPECT_NE(qlmtest::errorNumber([&] { c->Execute("SELECT * FROM [bad.csv]"); }, &description), 0);
    EXPECT_FALSE(description.empty());
}

}  // namespace
