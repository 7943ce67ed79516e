// Workbooks written at test time from scikit-learn's files by the Python
// writers Debian ships, read back (.xls through the reader program).
#include "DataAccess/DataAccess.h"
#include "Internal.h"
#include "XlsStream.h"

#include "qlmtest/DatabaseServers.h"
#include "qlmtest/Errors.h"
#include "qlmtest/TestSupport.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The macro is variadic because the preprocessor splits arguments at commas that stand in braces
// or square brackets but not in parentheses; __VA_ARGS__ puts a lambda holding such commas back
// together.
#define EXPECT_ERROR(number, ...) EXPECT_EQ(qlmtest::errorNumber(__VA_ARGS__), number)
using namespace DataAccess;

// The fixture writes the workbooks once for the whole suite and the tests share them, so
// data.xlsx, data.xls and data.ods must stay as written. A test that needs another file adds it to
// the same directory under a name of its own.
class Workbooks : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The script gets the directory as its one
    // argument; both paths stand in single quotes so that the shell keeps a path with spaces
    // whole.
    static void SetUpTestSuite()
    {
        dir = new qlmtest::TempDir;
        const fs::path script = qlmtest::sourceDir() / "platform/dataaccess/tests/write_workbooks.py";
        const int rc = std::system(("/usr/bin/python3 '" + script.string() + "' '" + dir->path().string() + "'").c_str());
        // A failure is only remembered here. SetUp turns it into a skip for each test, so a
        // machine without the Python writers reports skipped tests and not failed ones.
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
    // The result refers into the given book, so the book must outlive it. A caller that passes a
    // temporary has to copy the table in the same statement, as the test of the mixed sheet does.
    static const MemoryTable& sheet(const Workbook& book, const std::string& name)
    {
        for (const MemoryTable& t : book.Sheets)
            if (t.Name == name) return t;
        // Returning a reference leaves nothing to give back for a missing sheet. GoogleTest
        // reports the exception as a failure of the running test.
        throw std::runtime_error("no sheet " + name);
    }
    // Reads an intact workbook, lets change edit its bytes in memory and writes the result under a
    // new name. The source file is not touched, so the other tests can still read it.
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
    // The same expectations hold for the three formats, so a difference between their readers
    // shows up as a failure traced to one file name.
    for (const char* file : {"data.xlsx", "data.xls", "data.ods"}) {
        SCOPED_TRACE(file);
        const Workbook book = readWorkbook(dir->file(file));
        std::vector<std::string> names;
        for (const MemoryTable& t : book.Sheets) names.push_back(t.Name);
        // The vectors are compared in order, so the sheets must come back in the order they have
        // in the file and not merely be present.
        EXPECT_EQ(names, (std::vector<std::string>{"iris", "wine", "mixed"}));
        for (const char* set : {"iris", "wine"}) {
            const qlmtest::DebianDataSet expected = qlmtest::debianDataSet(set);
            const MemoryTable& t = sheet(book, set);
            // This has to be an ASSERT: the loops below use the indexes of the sheet that was read
            // on the expected data too, and would run past its end if the counts differed.
            ASSERT_EQ(t.Columns.size(), expected.columns.size());
            for (std::size_t c = 0; c < t.Columns.size(); ++c) {
                EXPECT_EQ(t.Columns[c].Name, expected.columns[c]);
                EXPECT_EQ(t.Columns[c].Type, adDouble);
            }
            ASSERT_EQ(t.Rows.size(), expected.rows.size());
            // Values are compared by their 64 bits and not with ==. That catches a last digit lost
            // in a detour through decimal text, and a -0.0 that came back as 0.0, which == would
            // accept.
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
        // The table is copied, not bound to a reference: the workbook is a temporary that is gone
        // after this statement.
        const MemoryTable t = sheet(readWorkbook(dir->file(file)), "mixed");
        ASSERT_EQ(t.Columns.size(), 4u);
        EXPECT_EQ(t.Columns[0].Name, "name");
        EXPECT_EQ(t.Columns[0].Type, adVarWChar);
        EXPECT_EQ(t.Columns[3].Type, adDouble);
        // The header row has become the column names, so only the two data rows are counted here.
        ASSERT_EQ(t.Rows.size(), 2u);
        // The text holds an apostrophe, an ampersand and angle brackets, characters with a meaning
        // in XML, so it shows that escapes in .xlsx and .ods are undone exactly once.
        EXPECT_EQ(t.Rows[0][0].toText(), "it's & <ok>");
        // The count starts at 1899-12-30: 2 days to 1900-01-01, then 120 years of 365 days and 29
        // leap days to 2020-01-01, which makes 43831, and one day more.
        EXPECT_EQ(t.Rows[0][2].toDouble(), 43832.0);  // 2020-01-02 as a serial number
        // An empty cell in a date or number column must come back as null; a 0 would be a valid
        // date or amount.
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
    // Sheets are listed as tables only, so asking for views gives an empty list and no error.
    EXPECT_TRUE(c->Tables("VIEW").empty());
    // The wine data has 13 measurements, and the target is its fourteenth column.
    EXPECT_EQ(c->Columns("wine").size(), 14u);
    // The second argument limits the rows to three, as the text and the record count below show.
    // One column is qualified by its sheet and one is not; the field's name is the bare column
    // name in both cases.
    const RecordsetPtr rs = c->Execute("SELECT [alcohol], [wine].[target] FROM [wine]", 3);
    ASSERT_EQ(rs->Fields().size(), 2u);
    EXPECT_EQ(rs->Fields()[1].Name, "target");
    // The row separator also follows the last row. Doubles are written without needless digits, so
    // 13.20 gives 13.2 and a target of 0.0 gives 0.
    EXPECT_EQ(rs->GetString(",", "\n"), "14.23,0\n13.2,0\n13.16,0\n");
    // GetString has read to the end by now, and the count must still be that of the rows fetched,
    // not of rows left.
    EXPECT_EQ(rs->RecordCount(), 3);
    EXPECT_TRUE(rs->IsEOF());
    EXPECT_ERROR(ErrNoTable, [&] { c->Execute("SELECT * FROM [nosuch]"); });
}

TEST_F(Workbooks, DamagedFilesGiveClearErrors)
{
    // Each case names an intact workbook, the name for its damaged copy and the edit that damages
    // it. The copy keeps the extension of its format.
    struct Case {
        const char* name;
        const char* from;
        std::function<void(std::string&)> change;
    };
    // A ZIP archive has its directory at the end, so both cut archives lose it, the .ods with only
    // 200 bytes gone. The noise cases leave the start of the file alone, so the file still looks
    // like its format and the damage is met further in. The last two files have the extension of a
    // workbook but nothing of its content.
    const Case cases[] = {
        {"cut.xlsx", "data.xlsx", [](std::string& b) { b.resize(b.size() / 2); }},
        {"cut.xls", "data.xls", [](std::string& b) { b.resize(b.size() / 3); }},
        {"cut.ods", "data.ods", [](std::string& b) { b.resize(b.size() - 200); }},
        {"noise.xlsx", "data.xlsx", [](std::string& b) {
             // XOR with a value other than zero changes each byte it touches; storing a constant
             // could leave some as they were.
             for (std::size_t i = 600; i < b.size(); i += 97) b[i] = static_cast<char>(b[i] ^ 0x5a);
         }},
        {"noise.xls", "data.xls", [](std::string& b) {
             // The first 512 bytes are the header of the compound file that holds an .xls
             // workbook. They stay intact, so what they point to is damaged and not the signature.
             for (std::size_t i = 512; i < b.size(); i += 7) b[i] = static_cast<char>(0xff);
         }},
        {"empty.xlsx", "data.xlsx", [](std::string& b) { b.clear(); }},
        {"text.ods", "data.ods", [](std::string& b) { b = "name,value\n1,2\n"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = copyWith(c.from, c.name, c.change);
        try {
            // The try block stands in for EXPECT_ERROR because the description is checked as well
            // as the number. An exception of another type is not caught here and fails the test.
            readWorkbook(path);
            ADD_FAILURE() << "read a damaged workbook";
        } catch (const qlm::Error& e) {
            EXPECT_EQ(e.number(), ErrBadFile);
            EXPECT_NE(e.description().find("cannot be read"), std::string::npos) << e.description();
        }
    }
    // A file that does not exist gives the same error number as a damaged one.
    EXPECT_ERROR(ErrBadFile, [&] { readWorkbook(dir->file("missing.xlsx")); });
}

// Hand-made archives: what a hostile file could ask of the reader.
TEST_F(Workbooks, RefuseCellsBeyondTheLargestSheet)
{
    // The inline Python takes the archive's path as its first argument and then pairs of member
    // name and text, which is why the loop starts at 2 and steps by 2.
    const std::string zipper = "/usr/bin/python3 -c \"import sys, zipfile\n"
                               "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                               "for i in range(2, len(sys.argv), 2): z.writestr(sys.argv[i], sys.argv[i + 1])\n\" ";
    // Builds an archive from members given as text and returns its path. Names and texts go to the
    // shell in single quotes, so they must not contain one; the XML below uses double quotes
    // throughout for that reason.
    const auto archive = [&](const std::string& name, const std::vector<std::pair<std::string, std::string>>& members) {
        std::string command = zipper + "'" + dir->file(name) + "'";
        for (const auto& [member, text] : members) command += " '" + member + "' '" + text + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return dir->file(name);
    };
    // The Id has to match the r:id in the workbook part below. The target is relative to xl/, so
    // it leads to the member xl/worksheets/sheet1.xml.
    const std::string rels =
        "<Relationships><Relationship Id=\"r1\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
    const std::string book = "<workbook><sheets><sheet name=\"s\" r:id=\"r1\" xmlns:r=\"x\"/></sheets></workbook>";
    // Wraps the rows in the smallest set of parts that makes a one-sheet .xlsx, so a case differs
    // from the next only in its sheet data.
    const auto xlsx = [&](const std::string& name, const std::string& sheetData) {
        return archive(name, {{"xl/workbook.xml", book},
                              {"xl/_rels/workbook.xml.rels", rels},
                              {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + sheetData + "</sheetData></worksheet>"}});
    };
    // The same for .ods, with the rows placed inside a single table. The namespaces are bound to
    // dummy names, and trailing.ods is read with them, so the reader does not insist on the
    // standard ones.
    const auto ods = [&](const std::string& name, const std::string& rows) {
        return archive(name, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                              {"content.xml", "<office:document-content xmlns:office=\"o\" xmlns:table=\"t\"><office:body>"
                                              "<office:spreadsheet><table:table table:name=\"s\">" +
                                                  rows + "</table:table></office:spreadsheet></office:body></office:document-content>"}});
    };
    // Column XFE is 24 * 676 + 6 * 26 + 5 = 16385, one past XFD, the last column of the largest
    // sheet.
    EXPECT_ERROR(ErrBadFile, [&] { readWorkbook(xlsx("far.xlsx", "<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>")); });
    // Row 1048577 is one past the last row, 2^20 = 1048576.
    EXPECT_ERROR(ErrBadFile, [&] { readWorkbook(xlsx("deep.xlsx", "<row r=\"1048577\"><c r=\"A1048577\"><v>1</v></c></row>")); });
    // With t="s" the value is an index into the shared strings. This archive has no such part, so
    // index 7 leads nowhere and must be refused, not read as an empty text or as the number 7.
    EXPECT_ERROR(ErrBadFile, [&] { readWorkbook(xlsx("sst.xlsx", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row>")); });
    // A few bytes ask for two billion cells with a value. The count still fits a signed 32-bit
    // integer, so the refusal has to come from the limit on the sheet's size and not from a number
    // that cannot be parsed.
    EXPECT_ERROR(ErrBadFile, [&] {
        readWorkbook(ods("wide.ods", "<table:table-row><table:table-cell table:number-columns-repeated=\"2000000000\" "
                                     "office:value-type=\"float\" office:value=\"1\"/></table:table-row>"));
    });
    // The same request by rows: the row has one cell, but its repeat count would make two billion
    // rows of it.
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
    // That sheet fills the limits exactly: 1 + 16383 columns, and 1 + 1 + 1048574 rows. It must be
    // accepted, and the repeated empty cells must add neither columns nor rows, which leaves
    // column h with one value.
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

// ---- the .xls reader program and its answer -------------------------------

// Another reader program for the length of a test.
class OtherXlsReader {
public:
    // Setting the reader returns the settings it replaces; they are kept here for the destructor.
    // The settings are shared by the whole process, so an object of this class affects any .xls
    // read while it lives.
    OtherXlsReader(std::string program, std::chrono::milliseconds timeout)
        : before_(detail::setXlsReaderSettings({std::move(program), timeout}))
    {
    }
    // Restoring in the destructor also covers a test that returns early from a failed ASSERT.
    // Nested objects are destroyed in reverse order, so the outermost one puts the first settings
    // back.
    ~OtherXlsReader() { detail::setXlsReaderSettings(before_); }
    // A copy would restore the old settings a second time, at the end of its own life.
    OtherXlsReader(const OtherXlsReader&) = delete;
    OtherXlsReader& operator=(const OtherXlsReader&) = delete;

private:
    detail::XlsReaderSettings before_;
};

// The reader's answer, written by hand.
struct Stream {
    // The methods append to this string and return the object, so an answer is written as one
    // chain. Nothing checks that counts and lengths agree with what follows, which lets the tests
    // write malformed answers.
    std::string bytes;
    Stream& raw(std::string_view b)
    {
        bytes += b;
        return *this;
    }
    // The string is built with a length of 1, so a zero byte is appended like any other and does
    // not end the text.
    Stream& u8(std::uint8_t v) { return raw(std::string(1, static_cast<char>(v))); }
    // The lowest byte goes first whatever the machine's byte order: 258 gives 02 01 00 00.
    Stream& u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    // The mark, a version byte of 1 and the number of sheets make nine bytes in all.
    Stream& head(std::uint32_t sheets) { return raw("QLXS").u8(1).u32(sheets); }
    // The name goes out after its length, then the sheet's size. The row count includes the header
    // row, and the cells follow row by row.
    Stream& sheet(std::string_view name, std::uint32_t rows, std::uint32_t columns)
    {
        return u32(static_cast<std::uint32_t>(name.size())).raw(name).u32(rows).u32(columns);
    }
    // Tag 0 stands for a run of n empty cells, so a gap takes five bytes however long it is.
    Stream& empty(std::uint32_t n) { return u8(0).u32(n); }
    // The cast keeps the two's complement bits: -7 goes out as f9 ff ff ff after its tag.
    Stream& integer(std::int32_t v) { return u8(1).u32(static_cast<std::uint32_t>(v)); }
    // The low half goes first, so with u32 the eight bytes of the double are in little-endian
    // order throughout. Sending bits and not digits keeps -0.0 and a NaN as they are.
    Stream& number(double v)
    {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        return u8(2).u32(static_cast<std::uint32_t>(bits)).u32(static_cast<std::uint32_t>(bits >> 32));
    }
    // The tag says how the text is to be taken: 3 is plain text, 4 a date and 5 a time of day; the
    // last two are decoded to serial numbers.
    Stream& text(std::uint8_t tag, std::string_view t) { return u8(tag).u32(static_cast<std::uint32_t>(t.size())).raw(t); }
    Stream& end() { return raw("END."); }
};

// Runs read, which must throw ErrBadFile, and returns the description for the caller to search. If
// nothing is thrown the test fails here, so a caller may ignore the result. EXPECT is used because
// ASSERT needs a function that returns void.
std::string badFileMessage(const std::function<void()>& read)
{
    try {
        read();
    } catch (const qlm::Error& e) {
        EXPECT_EQ(e.number(), ErrBadFile);
        return e.description();
    }
    ADD_FAILURE() << "read a damaged workbook";
    return {};
}

TEST(XlsStream, DecodesEveryKindOfCell)
{
    // A quiet NaN with a payload of its own shows that the bits are passed on unchanged. It has to
    // be compared by bits below, since a NaN is not equal even to itself.
    const double quietNaN = std::bit_cast<double>(std::uint64_t{0x7ff8'0000'dead'beefull});
    const Stream s = Stream()
                         .head(2)
                         .sheet("kinds", 3, 3)
                         .text(3, "a").text(3, "b").text(3, "c")
                         .integer(-7).number(-0.0).text(4, "2020-01-02")
                         .empty(1).number(quietNaN).text(5, "06:00:00")
                         .sheet("nothing", 0, 0)
                         .end();
    const std::vector<MemoryTable> sheets = detail::decodeXlsStream("x.xls", s.bytes);
    // A sheet without rows or columns still counts as a sheet and must come back with its name.
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[1].Name, "nothing");
    EXPECT_TRUE(sheets[1].Rows.empty());
    const MemoryTable& t = sheets[0];
    EXPECT_EQ(t.Name, "kinds");
    ASSERT_EQ(t.Columns.size(), 3u);
    EXPECT_EQ(t.Columns[2].Name, "c");
    ASSERT_EQ(t.Rows.size(), 2u);
    // An integer cell is widened to double, so a column may mix both kinds of number.
    EXPECT_EQ(t.Rows[0][0].toDouble(), -7.0);
    EXPECT_TRUE(t.Rows[1][0].isNull());
    EXPECT_EQ(std::bit_cast<std::uint64_t>(t.Rows[0][1].toDouble()), std::bit_cast<std::uint64_t>(-0.0));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(t.Rows[1][1].toDouble()), std::bit_cast<std::uint64_t>(quietNaN));
    EXPECT_EQ(t.Rows[0][2].toDouble(), 43832.0);
    // A time of day is a fraction of a day: 6 of 24 hours give 0.25.
    EXPECT_EQ(t.Rows[1][2].toDouble(), 0.25);
}

TEST(XlsStream, RefusesMalformedAnswers)
{
    const Stream good = Stream().head(1).sheet("s", 2, 2).text(3, "h").empty(1).integer(1).number(2.5).end();
    // The whole answer has to decode first; otherwise the refusals of its cuts below would prove
    // nothing.
    ASSERT_EQ(detail::decodeXlsStream("x.xls", good.bytes).size(), 1u);
    // Every cut of a good answer is refused, as is anything after its end.
    for (std::size_t n = 0; n < good.bytes.size(); ++n) {
        SCOPED_TRACE(n);
        badFileMessage([&] { detail::decodeXlsStream("x.xls", good.bytes.substr(0, n)); });
    }
    struct Case {
        const char* name;
        Stream stream;
        const char* why;
    };
    // The huge counts and lengths must be refused against the bytes at hand, before memory is set
    // aside for them. In the empty run past the sheet, 5 cells meet room for 2 * 2 = 4. In the
    // last case both sides are within their limits, but their product of 2^34 cells is not.
    const Case cases[] = {
        {"trailing bytes", Stream(good).u8(0), "malformed"},
        {"other magic", Stream().raw("QLXT").u8(1).u32(0).end(), "malformed"},
        {"other version", Stream().raw("QLXS").u8(2).u32(0).end(), "malformed"},
        {"more sheets than bytes", Stream().head(0xffffffffu).end(), "malformed"},
        {"a name longer than the answer", Stream().head(1).u32(0xffffffffu).raw("s").u32(1).u32(1).end(), "malformed"},
        {"a text longer than the answer", Stream().head(1).sheet("s", 1, 1).u8(3).u32(0xfffffff0u).raw("x").end(), "malformed"},
        {"an unknown tag", Stream().head(1).sheet("s", 1, 1).u8(9).end(), "malformed"},
        {"an empty run past the sheet", Stream().head(1).sheet("s", 2, 2).empty(5).end(), "malformed"},
        {"an empty run of nothing", Stream().head(1).sheet("s", 1, 1).empty(0).integer(1).end(), "malformed"},
        {"more cells than the sheet", Stream().head(1).sheet("s", 1, 1).integer(1).integer(2).end(), "malformed"},
        {"too many rows", Stream().head(1).sheet("s", 1048577, 1).empty(1048577).end(), "larger than the largest sheet"},
        {"too many columns", Stream().head(1).sheet("s", 1, 16385).empty(16385).end(), "larger than the largest sheet"},
        {"too many cells", Stream().head(1).sheet("s", 1048576, 16384).end(), "larger than the largest sheet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = badFileMessage([&] { detail::decodeXlsStream("/data/book.xls", c.stream.bytes); });
        // The decoder is given the workbook's path only to name it in errors, so the message must
        // contain it.
        EXPECT_NE(message.find("/data/book.xls"), std::string::npos) << message;
        EXPECT_NE(message.find(c.why), std::string::npos) << message;
    }
}

// Rows of every shape a sheet's records take: number runs that end early,
// rows longer than the one before, integers among doubles, a text or an
// empty run within a run, a row starting late, rows with nothing. Each cell
// lands where its row and column say, whole and in pieces of any size.
TEST(XlsStream, PutsEveryCellOfARunInItsPlace)
{
    // Of the seven rows the first is the header and the last is one run of four empty cells. That
    // last row is dropped, which leaves the five rows expected below; an empty cell before a
    // value, as in the fourth data row, keeps its place.
    const Stream s = Stream()
                         .head(1)
                         .sheet("shapes", 7, 4)
                         .text(3, "a").text(3, "b").text(3, "c").text(3, "d")
                         .number(1.5).empty(3)
                         .integer(2).number(2.5).number(3.5).number(4.5)
                         .number(5.5).integer(-6).empty(1).number(7.5)
                         .empty(2).number(8.5).integer(9)
                         .number(10.5).number(11.5).text(3, "x").number(12.5)
                         .empty(4)
                         .end();
    // Writing a double as the number its bits form makes the comparison of texts exact.
    const auto d = [](double v) { return std::to_string(std::bit_cast<std::uint64_t>(v)); };
    // Column c holds a text, so its numbers are texts too.
    const std::vector<std::vector<std::string>> expected = {
        {d(1.5), "", "", ""},
        {d(2), d(2.5), "3.5", d(4.5)},
        {d(5.5), d(-6), "", d(7.5)},
        {"", "", "8.5", d(9)},
        {d(10.5), d(11.5), "x", d(12.5)},
    };
    // Piece 0 means the whole answer at once. A number cell takes 1 + 8 = 9 bytes, so 9 is exactly
    // one such cell, 10 ends one byte into the next, and the smaller sizes split values in the
    // middle.
    for (const std::size_t piece : {0, 1, 2, 3, 7, 9, 10, 64}) {
        SCOPED_TRACE(piece);
        const std::vector<MemoryTable> sheets = detail::decodeXlsStream("x.xls", s.bytes, piece);
        ASSERT_EQ(sheets.size(), 1u);
        const MemoryTable& t = sheets[0];
        ASSERT_EQ(t.Columns.size(), 4u);
        EXPECT_EQ(t.Columns[0].Type, adDouble);
        EXPECT_EQ(t.Columns[2].Type, adVarWChar);
        std::vector<std::vector<std::string>> got;
        for (const auto& row : t.Rows) {
            auto& out = got.emplace_back();
            // Null is shown as an empty text, a text as itself and a number by its bits, so a
            // number turned into text in column c cannot pass for a double.
            for (const qlm::Variant& v : row)
                out.push_back(v.isNull() ? "" : v.isText() ? v.toText() : d(v.toDouble()));
        }
        EXPECT_EQ(got, expected);
    }
}

// A damaged file on which FreeXL, converting a text while it opens the file,
// reads before a buffer on its stack (in iconv): found by fuzzing FreeXL. Under
// AddressSanitizer that ends the reader program; either way the program
// that asked gets the error of a damaged workbook.
TEST(XlsStream, DecodesAnAnswerInPiecesAsWhole)
{
    // The reader's answer arrives through a pipe in pieces of any size: each
    // answer decodes to the same cells, or fails with the same message, in
    // pieces of 1, 2, 5 and 64 bytes as whole.
    const Stream kinds = Stream()
                             .head(3)
                             .sheet("kinds", 3, 3)
                             .text(3, "a").text(3, "").text(3, "c")
                             .integer(-7).number(-0.0).text(4, "2020-01-02")
                             .empty(1).number(1e300).text(5, "06:00:00")
                             .sheet("nothing", 0, 0)
                             .sheet("wide", 2, 4)
                             .empty(3).text(3, "last").number(0.5).empty(2).text(3, "x")
                             .end();
    // Only the first answer is good. Some of the others are wrong in more than one way, such as
    // 100 sheets announced in a few bytes along with a sheet that is too tall; the error reported
    // must not depend on how much has arrived.
    const Stream streams[] = {
        kinds,
        Stream(kinds).u8(0),
        Stream().head(2).sheet("s", 1, 1).integer(1).end(),
        Stream().head(0xffffffffu).end(),
        Stream().head(1).sheet("s", 1, 1).u8(3).u32(0xfffffff0u).raw("x").end(),
        Stream().head(1).sheet("s", 1, 1).u8(9).end(),
        Stream().head(1).sheet("s", 2, 2).empty(5).end(),
        Stream().head(2).sheet("s", 1, 1).integer(1).sheet("t", 1048577, 1).end(),
        Stream().head(100).sheet("s", 1048577, 1).end(),
    };
    // Puts all that can be seen of a result into one text: names, column types, and the type and
    // value of each cell, or else the error. The cell's type is included so that a null differs
    // from an empty text.
    const auto outcome = [](const Stream& stream, std::size_t piece) {
        std::string out;
        try {
            for (const MemoryTable& t : detail::decodeXlsStream("/data/book.xls", stream.bytes, piece)) {
                out += t.Name + ":";
                for (const ColumnInfo& c : t.Columns) out += " " + c.Name + "/" + std::to_string(c.Type);
                for (const auto& row : t.Rows)
                    for (const qlm::Variant& v : row)
                        out += " " + std::to_string(static_cast<int>(v.type())) + "=" +
                               (v.isNull() ? "" : v.isText() ? v.toText() : std::to_string(std::bit_cast<std::uint64_t>(v.toDouble())));
                out += "\n";
            }
        } catch (const qlm::Error& e) {
            // This assignment replaces what was collected, so a failed decode leaves nothing but
            // its error.
            out = std::to_string(e.number()) + " " + e.description();
        }
        return out;
    };
    for (std::size_t i = 0; i < std::size(streams); ++i) {
        SCOPED_TRACE(i);
        const std::string whole = outcome(streams[i], 0);
        // Two empty outcomes would be equal and hide a decoder that returns nothing for
        // everything.
        EXPECT_EQ(whole.empty(), false);
        for (const std::size_t piece : {1, 2, 5, 64}) EXPECT_EQ(outcome(streams[i], piece), whole) << piece;
        // Every cut of it decodes alike too.
        for (std::size_t n = 0; n < streams[i].bytes.size() && i == 0; ++n) {
            // The loop's condition keeps this to the first answer. A cut usually ends in an error,
            // and its text too must be the same in pieces of 3 bytes as whole.
            Stream cut;
            cut.bytes = streams[i].bytes.substr(0, n);
            EXPECT_EQ(outcome(cut, 3), outcome(cut, 0)) << n;
        }
    }
    // The header of this sheet starts with three empty cells, so those columns are named F1 to F3
    // by position. F2 and F3 have no value at all and are still adDouble, which is 5; the column
    // with the text x is adVarWChar, 202.
    EXPECT_NE(outcome(kinds, 1).find("wide: F1/5 F2/5 F3/5 last/202"), std::string::npos) << outcome(kinds, 1);
}

TEST(XlsReader, SurvivesFreeXLsFaultOnADamagedFile)
{
    const std::string path = (qlmtest::sourceDir() / "platform/dataaccess/tests/data/iconv-overread.xls").string();
    // Only the part of the message common to all damaged workbooks is checked, not the reason,
    // because the reader may either stop on a signal or report the damage itself.
    const std::string message = badFileMessage([&] { readWorkbook(path); });
    EXPECT_NE(message.find("iconv-overread.xls cannot be read"), std::string::npos) << message;
}

// Whatever way the reader program fails, the workbook is a damaged one.
TEST_F(Workbooks, ReaderFailuresAreDamagedWorkbooks)
{
    // Writes a shell script that plays the reader program. It needs the execute permission, since
    // it is started as a program.
    const auto script = [&](const std::string& name, const std::string& body) {
        const std::string path = dir->file(name);
        qlmtest::writeFile(path, "#!/bin/sh\n" + body + "\n");
        EXPECT_EQ(::chmod(path.c_str(), 0700), 0);
        return path;
    };
    struct Case {
        const char* name;
        std::string body;
        const char* why;
    };
    // The exit status decides the reason, and it counts even after a complete answer, as in
    // "answers and fails". "answers half" is the reverse: the status is 0, but only two of the
    // four bytes of the sheet count arrive.  The last case closes its output and lives on, so the
    // time limit has to cover the wait for the program's end as well as the reading.
    const Case cases[] = {
        {"crashes", "kill -SEGV $$", "stopped on signal 11"},
        {"aborts", "kill -ABRT $$", "stopped on signal 6"},
        {"fails", "exit 3", "damaged or not an Excel 97-2003 workbook"},
        {"finds a password", "exit 11", "protected by a password"},
        {"finds too large a sheet", "exit 16", "larger than the largest sheet"},
        {"answers half", "printf 'QLXS\\001\\001\\000'", "malformed"},
        {"answers and fails", "printf 'QLXS\\001\\000\\000\\000\\000END.'; exit 17", "a cell cannot be read"},
        {"hangs", "sleep 30", "took longer than 300 ms"},
        {"hangs after its answer", "printf 'QLXS\\001\\000\\000\\000\\000END.'; exec >&-; sleep 30",
         "took longer than 300 ms"},
    };
    const std::string book = dir->file("data.xls");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The object lives for one turn of the loop, so the previous settings are back before the
        // next script is installed. The limit of 300 ms keeps the two sleeping scripts from taking
        // their 30 seconds.
        const OtherXlsReader reader(script(std::string(c.name) + ".sh", c.body), std::chrono::milliseconds(300));
        const std::string message = badFileMessage([&] { readWorkbook(book); });
        EXPECT_NE(message.find("data.xls"), std::string::npos) << message;
        EXPECT_NE(message.find("cannot be read"), std::string::npos) << message;
        EXPECT_NE(message.find(c.why), std::string::npos) << message;
    }
    {
        // Here no program exists at all; the error is still that of a damaged workbook, with a
        // reason of its own.
        const OtherXlsReader reader(dir->file("no-such-reader"), std::chrono::seconds(5));
        EXPECT_NE(badFileMessage([&] { readWorkbook(book); }).find("cannot be started"), std::string::npos);
    }
    // After all that the real reader still reads.
    EXPECT_EQ(readWorkbook(book).Sheets.size(), 3u);
}

// The reader gets the file's name and its stdout: stdin is /dev/null and no
// descriptor of ours reaches it, even one opened without close-on-exec.
TEST_F(Workbooks, ReaderInheritsNoDescriptors)
{
    // O_CLOEXEC is left out on purpose: the descriptor would survive an exec unless the code that
    // starts the reader closes it.
    const int leaked = ::open(dir->file("data.xls").c_str(), O_RDONLY);
    // The number must be above the standard streams, or the script would look at its own input or
    // output in place of this file.
    ASSERT_GE(leaked, 3);
    const std::string path = dir->file("inspect.sh");
    // Each check that fails exits with a status of its own, which makes readWorkbook throw. $$ is
    // the shell's process even inside $(...), so /proc/$$/fd shows the shell's descriptors and not
    // those of readlink. If all checks pass, the script answers with a valid workbook of no
    // sheets.
    qlmtest::writeFile(path, "#!/bin/sh\n"
                             "[ \"$(readlink /proc/$$/fd/0)\" = /dev/null ] || exit 3\n"
                             // the shell keeps the script itself open from 10 on
                             "for n in 3 4 5 6 7 8 9 " + std::to_string(leaked) + "; do [ -e /proc/$$/fd/$n ] && exit 4; done\n"
                             "case \"$1\" in */data.xls) ;; *) exit 5;; esac\n"
                             "printf 'QLXS\\001\\000\\000\\000\\000END.'\n");
    ASSERT_EQ(::chmod(path.c_str(), 0700), 0);
    {
        const OtherXlsReader reader(path, std::chrono::seconds(10));
        // No sheets means that the script's answer was used: the real reader finds three in this
        // file.
        EXPECT_TRUE(readWorkbook(dir->file("data.xls")).Sheets.empty());
    }
    ::close(leaked);
}

}  // namespace
