// Workbooks written at test time from scikit-learn's files by the Python
// writers Debian ships, read back in process.
#include "DataAccess/DataAccess.h"

#include "qlmtest/DatabaseServers.h"
#include "qlmtest/Errors.h"
#include "qlmtest/TestSupport.h"

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

#define EXPECT_ERROR(number, ...) EXPECT_EQ(qlmtest::errorNumber(__VA_ARGS__), number)
using namespace DataAccess;

class Workbooks : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new qlmtest::TempDir;
        const fs::path script = qlmtest::sourceDir() / "platform/dataaccess/tests/write_workbooks.py";
        const int rc = std::system(("/usr/bin/python3 '" + script.string() + "' '" + dir->path().string() + "'").c_str());
        written = rc == 0;
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override
    {
        if (!written) GTEST_SKIP() << "python3-openpyxl, python3-xlwt or python3-odf is missing";
    }
    static const MemoryTable& sheet(const Workbook& book, const std::string& name)
    {
        for (const MemoryTable& t : book.Sheets)
            if (t.Name == name) return t;
        throw std::runtime_error("no sheet " + name);
    }
    static std::string copyWith(const std::string& from, const std::string& name,
                                const std::function<void(std::string&)>& change)
    {
        std::string bytes = qlmtest::readFile(dir->path() / from);
        change(bytes);
        const std::string path = dir->file(name);
        qlmtest::writeFile(path, bytes);
        return path;
    }
    static qlmtest::TempDir* dir;
    static bool written;
};

qlmtest::TempDir* Workbooks::dir = nullptr;
bool Workbooks::written = false;

TEST_F(Workbooks, ReadBackTheDataSetsBitForBit)
{
    for (const char* file : {"data.xlsx", "data.xls", "data.ods"}) {
        SCOPED_TRACE(file);
        const Workbook book = readWorkbook(dir->file(file));
        std::vector<std::string> names;
        for (const MemoryTable& t : book.Sheets) names.push_back(t.Name);
        EXPECT_EQ(names, (std::vector<std::string>{"iris", "wine", "mixed"}));
        for (const char* set : {"iris", "wine"}) {
            const qlmtest::DebianDataSet expected = qlmtest::debianDataSet(set);
            const MemoryTable& t = sheet(book, set);
            ASSERT_EQ(t.Columns.size(), expected.columns.size());
            for (std::size_t c = 0; c < t.Columns.size(); ++c) {
                EXPECT_EQ(t.Columns[c].Name, expected.columns[c]);
                EXPECT_EQ(t.Columns[c].Type, adDouble);
            }
            ASSERT_EQ(t.Rows.size(), expected.rows.size());
            for (std::size_t r = 0; r < t.Rows.size(); ++r)
                for (std::size_t c = 0; c < t.Columns.size(); ++c)
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(t.Rows[r][c].toDouble()),
                              std::bit_cast<std::uint64_t>(expected.rows[r][c]))
                        << set << " row " << r << " column " << c;
        }
    }
}

TEST_F(Workbooks, KeepTextsDatesAndEmptyCells)
{
    for (const char* file : {"data.xlsx", "data.xls", "data.ods"}) {
        SCOPED_TRACE(file);
        const MemoryTable t = sheet(readWorkbook(dir->file(file)), "mixed");
        ASSERT_EQ(t.Columns.size(), 4u);
        EXPECT_EQ(t.Columns[0].Name, "name");
        EXPECT_EQ(t.Columns[0].Type, adVarWChar);
        EXPECT_EQ(t.Columns[3].Type, adDouble);
        ASSERT_EQ(t.Rows.size(), 2u);
        EXPECT_EQ(t.Rows[0][0].toText(), "it's & <ok>");
        EXPECT_EQ(t.Rows[0][2].toDouble(), 43832.0);  // 2020-01-02 as a serial number
        EXPECT_TRUE(t.Rows[1][2].isNull());
        EXPECT_EQ(t.Rows[0][3].toDouble(), 1.5);
        EXPECT_TRUE(t.Rows[1][3].isNull());
        EXPECT_TRUE(t.Rows[0][1].toBool());
        EXPECT_FALSE(t.Rows[1][1].toBool());
    }
}

TEST_F(Workbooks, AreTablesOfAConnection)
{
    const ConnectionPtr c = Open("Provider=Quillmar.Spreadsheet;Data Source={" + dir->file("data.xlsx") + "};");
    std::vector<std::string> tables;
    for (const TableInfo& t : c->Tables("TABLE")) tables.push_back(t.Name);
    EXPECT_EQ(tables, (std::vector<std::string>{"iris", "wine", "mixed"}));
    EXPECT_TRUE(c->Tables("VIEW").empty());
    EXPECT_EQ(c->Columns("wine").size(), 14u);
    const RecordsetPtr rs = c->Execute("SELECT [alcohol], [wine].[target] FROM [wine]", 3);
    ASSERT_EQ(rs->Fields().size(), 2u);
    EXPECT_EQ(rs->Fields()[1].Name, "target");
    EXPECT_EQ(rs->GetString(",", "\n"), "14.23,0\n13.2,0\n13.16,0\n");
    EXPECT_EQ(rs->RecordCount(), 3);
    EXPECT_TRUE(rs->IsEOF());
    EXPECT_ERROR(ErrNoTable, [&] { c->Execute("SELECT * FROM [nosuch]"); });
}

TEST_F(Workbooks, DamagedFilesGiveClearErrors)
{
    struct Case {
        const char* name;
        const char* from;
        std::function<void(std::string&)> change;
    };
    const Case cases[] = {
        {"cut.xlsx", "data.xlsx", [](std::string& b) { b.resize(b.size() / 2); }},
        {"cut.xls", "data.xls", [](std::string& b) { b.resize(b.size() / 3); }},
        {"cut.ods", "data.ods", [](std::string& b) { b.resize(b.size() - 200); }},
        {"noise.xlsx", "data.xlsx", [](std::string& b) {
             for (std::size_t i = 600; i < b.size(); i += 97) b[i] = static_cast<char>(b[i] ^ 0x5a);
         }},
        {"noise.xls", "data.xls", [](std::string& b) {
             for (std::size_t i = 512; i < b.size(); i += 7) b[i] = static_cast<char>(0xff);
         }},
        {"empty.xlsx", "data.xlsx", [](std::string& b) { b.clear(); }},
        {"text.ods", "data.ods", [](std::string& b) { b = "name,value\n1,2\n"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = copyWith(c.from, c.name, c.change);
        try {
            readWorkbook(path);
            ADD_FAILURE() << "read a damaged workbook";
        } catch (const qlm::Error& e) {
            EXPECT_EQ(e.number(), ErrBadFile);
            EXPECT_NE(e.description().find("cannot be read"), std::string::npos) << e.description();
        }
    }
    EXPECT_ERROR(ErrBadFile, [&] { readWorkbook(dir->file("missing.xlsx")); });
}

// Hand-made archives: what a hostile file could ask of the reader.
TEST_F(Workbooks, RefuseCellsBeyondTheLargestSheet)
{
    const std::string zipper = "/usr/bin/python3 -c \"import sys, zipfile\n"
                               "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                               "for i in range(2, len(sys.argv), 2): z.writestr(sys.argv[i], sys.argv[i + 1])\n\" ";
    const auto archive = [&](const std::string& name, const std::vector<std::pair<std::string, std::string>>& members) {
        std::string command = zipper + "'" + dir->file(name) + "'";
        for (const auto& [member, text] : members) command += " '" + member + "' '" + text + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return dir->file(name);
    };
    const std::string rels =
        "<Relationships><Relationship Id=\"r1\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
    const std::string book = "<workbook><sheets><sheet name=\"s\" r:id=\"r1\" xmlns:r=\"x\"/></sheets></workbook>";
    const auto xlsx = [&](const std::string& name, const std::string& sheetData) {
        return archive(name, {{"xl/workbook.xml", book},
                              {"xl/_rels/workbook.xml.rels", rels},
                              {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + sheetData + "</sheetData></worksheet>"}});
    };
    const auto ods = [&](const std::string& name, const std::string& rows) {
        return archive(name, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                              {"content.xml", "<office:document-content xmlns:office=\"o\" xmlns:table=\"t\"><office:body>"
                                              "<office:spreadsheet><table:table table:name=\"s\">" +
                                                  rows + "</table:table></office:spreadsheet></office:body></office:document-content>"}});
    };
    EXPECT_ERROR(ErrBadFile, [&] { readWorkbook(xlsx("far.xlsx", "<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>")); });
    EXPECT_ERROR(ErrBadFile, [&] { readWorkbook(xlsx("deep.xlsx", "<row r=\"1048577\"><c r=\"A1048577\"><v>1</v></c></row>")); });
    EXPECT_ERROR(ErrBadFile, [&] { readWorkbook(xlsx("sst.xlsx", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row>")); });
    EXPECT_ERROR(ErrBadFile, [&] {
        readWorkbook(ods("wide.ods", "<table:table-row><table:table-cell table:number-columns-repeated=\"2000000000\" "
                                     "office:value-type=\"float\" office:value=\"1\"/></table:table-row>"));
    });
    EXPECT_ERROR(ErrBadFile, [&] {
        readWorkbook(ods("tall.ods", "<table:table-row table:number-rows-repeated=\"2000000000\"><table:table-cell "
                                     "office:value-type=\"float\" office:value=\"1\"/></table:table-row>"));
    });
    // Empty rows and cells repeated to the end of the sheet, as office programs write them, cost nothing.
    const Workbook fine = readWorkbook(ods(
        "trailing.ods", "<table:table-row><table:table-cell office:value-type=\"string\"><text:p xmlns:text=\"x\">h</text:p>"
                        "</table:table-cell><table:table-cell table:number-columns-repeated=\"16383\"/></table:table-row>"
                        "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"2.5\"/></table:table-row>"
                        "<table:table-row table:number-rows-repeated=\"1048574\"><table:table-cell "
                        "table:number-columns-repeated=\"16384\"/></table:table-row>"));
    ASSERT_EQ(fine.Sheets.size(), 1u);
    ASSERT_EQ(fine.Sheets[0].Columns.size(), 1u);
    EXPECT_EQ(fine.Sheets[0].Columns[0].Name, "h");
    ASSERT_EQ(fine.Sheets[0].Rows.size(), 1u);
    EXPECT_EQ(fine.Sheets[0].Rows[0][0].toDouble(), 2.5);
    // A member name is only looked up: a sheet that points outside the archive is simply missing.
    const std::string escape = archive("escape.xlsx", {{"xl/workbook.xml", book},
                                                       {"xl/_rels/workbook.xml.rels",
                                                        "<Relationships><Relationship Id=\"r1\" Target=\"../../../etc/passwd\"/></Relationships>"}});
    EXPECT_ERROR(ErrBadFile, [&] { readWorkbook(escape); });
}

}  // namespace
