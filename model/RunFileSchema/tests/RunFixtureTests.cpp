/*
 * Writes small fixtures into a temporary directory and reads the files back with plain SQL, so the
 * stored rows are checked rather than what some reader makes of them. The query() helper returns
 * each value as text, which lets a test compare a whole result with one literal table. The cases
 * cover the parameter columns, the data tables and their derived keys, the function set in XML and
 * in rows, refused input, and the optional model and data-set tables.
 */
#include "RunFixture/RunFixture.h"

#include <gtest/gtest.h>
#include <qlmtest/TestSupport.h>
#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Reads every row of a query as texts (NULL as "<null>").
std::vector<std::vector<std::string>> query(const std::string& path, const std::string& sql) {
    // EXPECT is used because ASSERT needs a function returning void. After a failed prepare st
    // stays null, the loop is skipped and the caller gets no rows.
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    std::vector<std::vector<std::string>> rows;
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            // The text belongs to SQLite and lasts only until the next step, so it is copied into
            // the row. Reals keep a decimal point ("-1.0") and integers do not ("-1"), so the
            // comparison also shows how a value was stored.
            auto t = sqlite3_column_text(st, i);
            row.push_back(t ? reinterpret_cast<const char*>(t) : "<null>");
        }
        rows.push_back(row);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

using Rows = std::vector<std::vector<std::string>>;

// Covers an integer, a real and a text column, plus code 27 given by hand, whose double lands in
// the text column as "12.5". The apostrophe in the author value would break the SQL if values were
// pasted in instead of bound.
TEST(RunFixture, ParametersUseTheRowFormatOfTheirTypeCode) {
    qlmtest::TempDir dir;
    std::string path = dir.file("run.evx");
    qlm::RunFixture()
        .set("set_gen#ProblemCategory", 0)
        .set("set_gen#Head", 7)
        .set("set_gop#Mutation", 0.044)
        .set("set_gen#SaveRunHistory", "1")
        .set("run_gen#Author", "O'Brien")
        .setTyped("results_status#Fitness", 27, 12.5)
        .write(path);
    auto rows = query(path, "SELECT namespace, element, elemtype, valtype, intvalue, floatvalue, longtextvalue "
                            "FROM RunParameters ORDER BY Id");
    EXPECT_EQ(rows, (Rows{
                        {"set_gen", "ProblemCategory", "2", "2", "0", "-1.0", "--"},
                        {"set_gen", "Head", "3", "3", "7", "-1.0", "--"},
                        {"set_gop", "Mutation", "5", "5", "-1", "0.044", "--"},
                        {"set_gen", "SaveRunHistory", "11", "11", "-1", "-1.0", "1"},
                        {"run_gen", "Author", "8", "8", "-1", "-1.0", "O'Brien"},
                        {"results_status", "Fitness", "27", "27", "-1", "-1.0", "12.5"},
                    }));
    // Readers compare the type as an integer.
    EXPECT_EQ(query(path, "SELECT count(*) FROM RunParameters WHERE valtype = 5"), (Rows{{"1"}}));
}

// The last value of each expected row is the "row" key that SQLite assigned. Three columns give a
// terminal count of 2 because the target is not counted, and the training keys come before the
// testing ones.
TEST(RunFixture, DataSetsGetColumnsByPositionAndSampleKeys) {
    qlmtest::TempDir dir;
    std::string path = dir.file("run.evx");
    qlm::RunFixture().trainingSet({{1, 2, 3}, {4, 5, 6}}).testingSet({{7, 8, 9}}).write(path);
    EXPECT_EQ(query(path, "SELECT * FROM TrainingSet"), (Rows{{"1.0", "2.0", "3.0", "1"}, {"4.0", "5.0", "6.0", "2"}}));
    EXPECT_EQ(query(path, "SELECT name FROM pragma_table_info('TestingSet')"), (Rows{{"d0"}, {"d1"}, {"d2"}, {"row"}}));
    EXPECT_EQ(query(path, "SELECT element, intvalue FROM RunParameters ORDER BY Id"),
              (Rows{{"train_Samples", "2"}, {"train_TerminalCount", "2"}, {"test_Samples", "1"}, {"test_TerminalCount", "2"}}));
}

// One row would give a count of 1; the 10 set beforehand must survive.
TEST(RunFixture, ExplicitSampleCountIsKept) {
    qlmtest::TempDir dir;
    std::string path = dir.file("run.evx");
    qlm::RunFixture().set("data#train_Samples", 10).trainingSet({{1, 2}}).write(path);
    EXPECT_EQ(query(path, "SELECT intvalue FROM RunParameters WHERE element = 'train_Samples'"), (Rows{{"10"}}));
}

// Compares the document character for character, attribute order included, then reads one back and
// checks the rows it leads to.
TEST(RunFixture, FunctionSetXmlRoundTripsIntoRows) {
    qlm::RunFixture::Function udf;
    udf.part = 1;
    udf.idx = 300;
    udf.name = "u1";
    udf.symbol = "u1";
    udf.itemType = 2;
    udf.definition = "{ return d0 * 2; }";
    std::vector<qlm::RunFixture::Function> items = {qlm::RunFixture::builtIn(0, "+", 2, 2), udf};
    std::string xml = qlm::RunFixture::functionSetXml(items);
    EXPECT_EQ(xml,
              "<FunctionSet><Dynamic><item idx=\"0\" name=\"+\" arity=\"2\" selected=\"1\" editable=\"0\" "
              "shortdef=\"+\" symbol=\"+\" weight=\"2\" itemtype=\"0\" paramlst=\"\"/></Dynamic><Static>"
              "<item idx=\"300\" name=\"u1\" arity=\"0\" selected=\"1\" editable=\"0\" shortdef=\"\" symbol=\"u1\" "
              "weight=\"1\" itemtype=\"2\" paramlst=\"\">{ return d0 * 2; }</item></Static></FunctionSet>");

    qlmtest::TempDir dir;
    std::string path = dir.file("run.evx");
    // Static items are written after the dynamic ones whatever the order given.
    qlm::RunFixture f;
    // The static item is added first on purpose: the expected rows below still start with the
    // dynamic "/".
    f.addFunction(udf).addFunctionSetXml(qlm::RunFixture::functionSetXml({qlm::RunFixture::builtIn(3, "/", 2)}));
    f.write(path);
    EXPECT_EQ(query(path, "SELECT type, idx, symbol, weight, itemtype, definition FROM FunctionSet ORDER BY Id"),
              (Rows{{"0", "3", "/", "1", "0", ""}, {"1", "300", "u1", "1", "2", "{ return d0 * 2; }"}}));
    EXPECT_EQ(query(path, "SELECT count(*) FROM FunctionSet WHERE type = '0' AND selected = 1"), (Rows{{"1"}}));
}

// Each call fails at a different point: a non-numeric idx, an element that is never closed, and a
// key without '#'.
TEST(RunFixture, MalformedInputIsRefusedAndLeavesNoFile) {
    qlm::RunFixture f;
    EXPECT_THROW(f.addFunctionSetXml("<FunctionSet><Dynamic><item idx='x'/></Dynamic></FunctionSet>"), std::runtime_error);
    EXPECT_THROW(f.addFunctionSetXml("<FunctionSet>"), std::runtime_error);
    EXPECT_THROW(f.set("nohash", 1), std::runtime_error);

    qlmtest::TempDir dir;
    std::string path = dir.file("run.evx");
    // The first row fixes two columns and is inserted before the short second one throws, so a
    // temporary file did exist. The checks below show that it was removed and that nothing reached
    // the target path.
    EXPECT_THROW(qlm::RunFixture().trainingSet({{1, 2}, {3}}).write(path), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
}

// The two fitnesses differ so that swapping training and testing would show. The join also proves
// that the ModelStats row points at the selected model. No data sets are given, yet DataSets still
// lists both.
TEST(RunFixture, SelectedModelAndDataSetsTable) {
    qlmtest::TempDir dir;
    std::string path = dir.file("run.evx");
    qlm::RunFixture().selectedModel(12.5, 7.25).withDataSetsTable().write(path);
    EXPECT_EQ(query(path, "SELECT TrainFitness, TestFitness FROM ModelStats s, Models m WHERE s.ModelId = m.Id and m.Selected = 1;"),
              (Rows{{"12.5", "7.25"}}));
    EXPECT_EQ(query(path, "SELECT DataSetId, TableName FROM DataSets"), (Rows{{"1", "TrainingSet"}, {"2", "TestingSet"}}));
    EXPECT_EQ(query(path, "SELECT HashCode FROM RunSettings"), (Rows{{"default"}}));
}

}  // namespace
