// The run templates the build made, and the checks of their description.
#include "TAL4RunWiz/RunTemplates.h"
#include "TAL4RunWiz/TemplateFile.h"
#include "TAL4RunWiz/Utility.h"

#include "CoreUtility/CoreUtility.h"
#include "RunFileFormat/ParameterKeys.h"
#include "TAL4objs/FunctionSet.h"
#include "TAL4objs/Run.h"
#include "qlm/Error.h"
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <map>

namespace {

namespace fs = std::filesystem;
using namespace TAL4RunWiz;

// The path ends with a separator: a test below appends "templates/Empty.evx" to it directly.
std::string dataFolder() { return Utility::LocationsHelper().DataPath(); }
// The description in the source tree. The tests of faulty descriptions change a copy of its text,
// never the file itself.
fs::path descriptionPath() { return qlmtest::sourceDir() / "wizards/TAL4RunWiz/templates/RunTemplates.xml"; }

// key -> (elemtype, the value as text from its column)
std::map<std::string, std::pair<int, std::string>> storedRows(const std::string& path)
{
    // Reads the table through SQLite and not through Run, so the tests see the types and columns
    // as stored. The result is empty when the file cannot be opened.
    std::map<std::string, std::pair<int, std::string>> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite can hand out a handle even when opening fails, and that handle has to be closed
        // as well.
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* st = nullptr;
    // elemtype decides which column holds the value: 2 and 3 the integer, 4 and 5 the
    // floating-point one, anything else the text. If the statement cannot be prepared, st stays
    // null and the loop below is skipped.
    sqlite3_prepare_v2(db,
                       "SELECT namespace || '#' || element, elemtype, CASE WHEN elemtype IN (2,3) THEN intvalue "
                       "WHEN elemtype IN (4,5) THEN floatvalue ELSE longtextvalue END FROM RunParameters;",
                       -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        // The text belongs to SQLite and lasts until the next step at most, so it is copied into
        // the map. A NULL value becomes an empty string.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
        rows[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] = {sqlite3_column_int(st, 1),
                                                                           text ? text : ""};
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

TEST(RunTemplates, EveryCategoryHasATemplateForEveryInputCount)
{
    const TemplateFile templates(dataFolder());
    // A template file that was passed over would otherwise show up just as a gap in the ranges,
    // without its cause.
    ASSERT_TRUE(templates.Skipped().empty());
    // 4 categories by 2000 counts make 8000 lookups. ASSERT stops at the first gap, so one missing
    // template does not fill the log.
    for (std::int32_t category = 0; category <= 3; ++category)
        for (std::int32_t inputs = 1; inputs <= 2000; ++inputs)
            ASSERT_FALSE(templates.GetTemplatePath(inputs, category).empty())
                << TemplateFile::CategoryName(category) << ", " << inputs << " inputs";
    // One past the last covered count gives an empty path and no error.
    EXPECT_EQ(templates.GetTemplatePath(2001, 0), "");
}

TEST(RunTemplates, ATemplateHoldsEveryCatalogueRowWithItsTypeAndTheCategorysDefaults)
{
    const TemplateFile templates(dataFolder());
    // The settings that differ between templates; those that are the same for all are written out
    // in the loop.
    struct Expected {
        std::int32_t category, inputs, head, genes, errorType;
        const char* constants;          // set_ncs#NCuse
        std::vector<std::string> some;  // some of the default functions
    };
    // One template for each category, and a second one for function finding at 2000 inputs, the
    // upper end of the ranges.
    for (const Expected& e : {Expected{0, 6, 8, 5, 9, "1", {"+", "Sqrt", "3Rt"}},
                              Expected{1, 30, 10, 6, 12, "1", {"Logi", "GT2A"}}, Expected{2, 10, 8, 5, 9, "1", {"*", "Ln"}},
                              Expected{3, 6, 10, 4, 25, "0", {"And", "Xor", "Not", "If"}},
                              Expected{0, 2000, 15, 8, 9, "1", {"/"}}}) {
        const std::string path = templates.GetTemplatePath(e.inputs, e.category);
        SCOPED_TRACE(path);
        const auto rows = storedRows(path);
        // The loop shows that no catalogue key is missing, and the size comparison after it that
        // there is no key beyond them. ASSERT_NE must come before the row is used, as the end
        // iterator may not be dereferenced.
        for (const RunFileFormat::ParameterKey* key : RunFileFormat::kCatalogue) {
            const auto row = rows.find(std::string(key->text()));
            ASSERT_NE(row, rows.end()) << key->text();
            EXPECT_EQ(row->second.first, key->type) << key->text();
        }
        EXPECT_EQ(rows.size(), std::size(RunFileFormat::kCatalogue));
        EXPECT_EQ(rows.at("set_gen#ProblemCategory").second, std::to_string(e.category));
        EXPECT_EQ(rows.at("set_gen#Head").second, std::to_string(e.head));
        EXPECT_EQ(rows.at("set_gen#Genes").second, std::to_string(e.genes));
        EXPECT_EQ(rows.at("set_gen#ACIMaxComplexity").second, std::to_string(e.genes));
        EXPECT_EQ(rows.at("set_ff#ErrorType").second, std::to_string(e.errorType));
        // Logic synthesis links its genes by Or, the others add them.
        EXPECT_EQ(rows.at("set_gen#LinkingFunction").second, e.category == 3 ? "10002" : "0");
        EXPECT_EQ(rows.at("set_gop#Mutation").second, "0.044");
        EXPECT_EQ(rows.at("set_gen#Chromosomes").second, "100");
        EXPECT_EQ(rows.at("set_ncs#NCuse").second, e.constants);
        // Values in the floating-point column come back as text with a decimal point, so "-10.0"
        // here but "0" for the integer settings.
        EXPECT_EQ(rows.at("set_ncs#NClbound").second, "-10.0");
        EXPECT_EQ(rows.at("set_ncs#NCubound").second, "10.0");
        EXPECT_EQ(rows.at("run_status#EvolveUntil").second, "0");
        EXPECT_EQ(rows.at("run_status#StopValue").second, "5000.0");
        EXPECT_EQ(rows.at("data#load_data").second, "1");
        EXPECT_EQ(rows.at("set_gen#tsIsTesting").second, e.category == 2 ? "1" : "0");

        TAL4objs::Run run;
        // The same file once more, now through the library and without its data sets, to show that
        // Run accepts what the table holds.
        ASSERT_TRUE(run.Load(path, false));
        EXPECT_EQ(run.ProblemCategory(), e.category);
        std::vector<std::string> symbols;
        for (const auto& item : run.FunctionSet()->FunctionItems()) {
            EXPECT_TRUE(item.Checked);
            EXPECT_EQ(item.Weight, 1);
            symbols.push_back(item.symbol);
        }
        // The list names a few functions of each category, so the template may hold more than
        // these.
        for (const std::string& s : e.some) EXPECT_NE(std::find(symbols.begin(), symbols.end(), s), symbols.end()) << s;
        run.Dispose(true);
    }
}

// One edit of the description: the first occurrence of `from` becomes `to`, and the error must
// contain `message`.
struct Broken {
    const char* name;
    const char* from;
    const char* to;
    const char* message;
};
void PrintTo(const Broken& b, std::ostream* os) { *os << b.name; }
class BrokenDescription : public ::testing::TestWithParam<Broken> {};

// The real description with one change.
TEST_P(BrokenDescription, IsRefusedSayingWhy)
{
    std::string text = qlmtest::readFile(descriptionPath());
    const Broken b = GetParam();
    const auto at = text.find(b.from);
    // Without this check, a description whose wording has changed would leave nothing to replace,
    // and the case would no longer test its edit.
    ASSERT_NE(at, std::string::npos) << b.from;
    text.replace(at, std::string(b.from).size(), b.to);
    qlmtest::TempDir dir;
    const std::string path = dir.file("RunTemplates.xml");
    qlmtest::writeFile(path, text);
    try {
        RunTemplates::ReadDescription(path);
        // Reached just when the faulty description was read without an error.
        FAIL() << "accepted";
    } catch (const qlm::Error& e) {
        EXPECT_NE(e.description().find(b.message), std::string::npos) << e.description();
    }
}

// Each case breaks one rule. In Overlap, 10 inputs would belong to both 1 to 10 and 10 to 50; in
// EmptyRange the minimum 51 exceeds the maximum 50. UnknownKey shows that case counts in keys, and
// it also leaves set_gop#RIS without a value, yet the unknown key is what gets reported.
// CommaDecimal holds the decimal sign to a point.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenDescription,
    ::testing::Values(
        Broken{"MissingKey", "<p key=\"set_gop#RIS\" value=\"0.1\"/>", "", "no value for \"set_gop#RIS\""},
        Broken{"UnknownKey", "<p key=\"set_gop#RIS\"", "<p key=\"set_gop#Ris\"", "\"set_gop#Ris\" is no key"},
        Broken{"TwoValues", "<p key=\"set_gop#RIS\" value=\"0.1\"/>",
               "<p key=\"set_gop#RIS\" value=\"0.1\"/><p key=\"set_gop#RIS\" value=\"0.2\"/>", "has two values"},
        Broken{"NotANumber", "<p key=\"set_gen#Chromosomes\" value=\"100\"/>",
               "<p key=\"set_gen#Chromosomes\" value=\"1OO\"/>", "is no number"},
        Broken{"CommaDecimal", "value=\"0.044\"", "value=\"0,044\"", "is no number"},
        Broken{"Overlap", "<range min=\"11\" max=\"50\" head=\"10\" genes=\"6\"/>",
               "<range min=\"10\" max=\"50\" head=\"10\" genes=\"6\"/>", "overlapping ranges"},
        Broken{"EmptyRange", "<range min=\"11\" max=\"50\"", "<range min=\"51\" max=\"50\"", "empty"},
        Broken{"BadPrefix", "prefix=\"CL\"", "prefix=\"XX\"", "no category prefix"},
        Broken{"NoFunctions", "<functions>Not And Or Nand Nor Xor Nxor If</functions>", "", "no default functions"},
        Broken{"Malformed", "</runtemplates>", "", "not a well-formed description"}));

TEST(RunTemplates, AFunctionMissingFromTheCatalogueLeavesNoTemplate)
{
    std::string text = qlmtest::readFile(descriptionPath());
    // The search takes in "Nor" to hit the function list, but just the four letters of "Nand" are
    // replaced, giving "Nand9 Nor".
    const auto at = text.find("Nand Nor");
    text.replace(at, 4, "Nand9");
    qlmtest::TempDir dir;
    qlmtest::writeFile(dir.file("d.xml"), text);
    // The test does not create this folder. MakeTemplates has to, or the iteration below would
    // throw.
    const std::string folder = dir.file("templates");
    EXPECT_THROW(RunTemplates::MakeTemplates(dir.file("d.xml"), dataFolder() + "templates/Empty.evx",
                                             (qlmtest::sourceDir() / "data/grammars/templates.xml").string(), folder),
                 qlm::Error);
    // The other categories come first; of logic synthesis nothing is left, not even a part.
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_NE(entry.path().filename().string().substr(0, 2), "LS") << entry.path();
        // A file with another extension would be a leftover of an unfinished template.
        EXPECT_EQ(entry.path().extension(), ".db") << entry.path();
    }
}

}  // namespace
