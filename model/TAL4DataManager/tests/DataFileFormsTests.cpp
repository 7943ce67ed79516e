// Data files in the forms people bring (written by pandas, numpy, R,
// spreadsheets; data sets that Debian ships): for one file the check, the
// in-memory parse and the run-file parse agree. A file the check passes
// loads in both parses with the same values, bit for bit; a file a parse
// must refuse is refused by the check first, with a message that says why.
#include "RunFileHelpers.h"
#include "SharedFunctions.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

using namespace TAL4DataManager;
using dstest::errorOf;
using dstest::itemsOf;

namespace {

using Rows = std::vector<std::vector<double>>;

// What the three readers of the library make of one file.
struct Outcome {
    bool checked = false;
    std::string checkMessage;
    std::int32_t memoryError = 0, runFileError = 0;
    std::string memoryDescription, runFileDescription;
    Rows memoryRows, runFileRows, storedRows;
    std::vector<std::string> memoryLabels, runFileLabels;
};

std::vector<std::string> labelsOf(TALInterfaces::IDataSet& set)
{
    std::vector<std::string> labels;
    for (std::int32_t c = 0; c < set.Columns(); ++c) labels.push_back(set.GetLabel(c));
    return labels;
}

// The last invalid position (column, row) the check left.
std::pair<std::int32_t, std::int32_t> lastPosition()
{
    std::int32_t column = 0, row = 0;
    InMemorySet().InvalidPosition(column, row);
    return {column, row};
}

Outcome readAllWays(const std::string& path, const std::string& runPath, std::int32_t separator, bool labels)
{
    Outcome out;
    std::string message;
    std::int32_t code = separator;
    out.checked = InMemorySet().IsValidDataSet(path, labels, code, message);
    out.checkMessage = message;
    const auto position = lastPosition();
    // Followed by a listener the check takes its other way (the file
    // mapped, progress per record): the same verdict, message and position.
    {
        InMemorySet followed;
        dstest::EventRecorder recorder;
        followed.Subscribe(&recorder);
        std::string followedMessage;
        std::int32_t followedCode = separator;
        EXPECT_EQ(followed.IsValidDataSet(path, labels, followedCode, followedMessage), out.checked);
        EXPECT_EQ(followedMessage, out.checkMessage);
        EXPECT_EQ(lastPosition(), position);
        followed.Unsubscribe(&recorder);
    }

    InMemorySet memory;
    out.memoryError = errorOf([&] { memory.Parse(path, separator, labels, 1, 0); }, &out.memoryDescription);
    if (out.memoryError == 0) {
        out.memoryRows = itemsOf(memory);
        out.memoryLabels = labelsOf(memory);
    }

    auto connection = dstest::openRunFile(runPath);
    auto runFile = dstest::runFileSet(connection, 1);
    out.runFileError = errorOf([&] { runFile->Parse(path, separator, labels, 1, 0); }, &out.runFileDescription);
    if (out.runFileError == 0) {
        out.runFileRows = itemsOf(*runFile);
        out.runFileLabels = labelsOf(*runFile);
        out.storedRows = dstest::tableRows(*dstest::openRunFile(runPath), "TrainingSet");
    } else {
        EXPECT_FALSE(connection->TableExists("TrainingSet")) << "a refused load left a table behind";
    }
    return out;
}

// Equal doubles down to the last bit (and the sign of a zero).
::testing::AssertionResult sameBits(const Rows& expected, const Rows& actual)
{
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << expected.size() << " rows expected, " << actual.size() << " read";
    for (std::size_t r = 0; r < expected.size(); ++r) {
        if (expected[r].size() != actual[r].size())
            return ::testing::AssertionFailure() << "row " << r + 1 << " has " << actual[r].size() << " values";
        for (std::size_t c = 0; c < expected[r].size(); ++c)
            if (std::bit_cast<std::uint64_t>(expected[r][c]) != std::bit_cast<std::uint64_t>(actual[r][c]))
                return ::testing::AssertionFailure() << "row " << r + 1 << ", column " << c + 1 << ": "
                                                     << expected[r][c] << " expected, " << actual[r][c] << " read";
    }
    return ::testing::AssertionSuccess();
}

struct Form {
    const char* name;
    std::string content;
    std::int32_t separator;
    bool labels;
    QLocale locale;
    // A file that loads: its values and labels.
    Rows values{};
    std::vector<std::string> labelNames{};
    // A file that is refused: the check's message, each parse's error and,
    // for row and value errors, the parses' common description.
    std::string checkMessage{};
    std::int32_t memoryError = 0, runFileError = 0;
    std::string description{};
};

const std::string kBom = "\xEF\xBB\xBF";
const std::string kFirstRow = "Either the separator is invalid or there are non-numeric values in the first data row.";

std::vector<Form> forms()
{
    const QLocale point = dstest::english(), comma = dstest::german();
    const std::vector<std::string> defaults2 = {"d0", "D.V."}, defaults3 = {"d0", "d1", "D.V."};
    return {
        // Three decimals are never digit grouping. The file's numbers decide
        // its decimal separator, whatever the locale's: with the comma as
        // separator it is the point.
        {"three decimals, point locale", "x,y\n0.538,296.000\n1.5,2\n", 2, true, point,
         {{0.538, 296.0}, {1.5, 2}}, {"x", "y"}},
        {"three decimals, comma locale, first row", "x,y\n0.538,296.000\n1.5,2\n", 2, true, comma,
         {{0.538, 296.0}, {1.5, 2}}, {"x", "y"}},
        {"three decimals, comma locale, later row", "1,2\n3,296.000\n", 2, false, comma, {{1, 2}, {3, 296.0}},
         defaults2},
        // Every point between groups of three digits: the file reads both
        // ways, and the locale decides (grouping is never read).
        {"grouped thousands, comma locale, blanks", "1.000 2\n3 4\n", 0, false, comma,
         {}, {}, kFirstRow, 41011, 41011, "Sample 1 in row 1 is invalid: 1.000"},
        {"grouped thousands, point locale, blanks", "1.000 2\n3 4\n", 0, false, point, {{1, 2}, {3, 4}},
         defaults2},
        {"grouping commas, comma locale", "area;price\n1,250;310000\n980;215000\n", 3, true, comma,
         {{1.25, 310000}, {980, 215000}}, {"area", "price"}},
        {"decimal commas, semicolons, comma locale", "0,538;296,000\n1;2,5\n", 3, false, comma,
         {{0.538, 296.0}, {1, 2.5}}, defaults2},
        {"decimal commas, semicolons, point locale, first row", "0,538;296,000\n1;2\n", 3, false, point,
         {{0.538, 296.0}, {1, 2}}, defaults2},
        {"decimal commas, semicolons, point locale, later row", "1;2\n0,538;3\n", 3, false, point,
         {{1, 2}, {0.538, 3}}, defaults2},
        {"decimal commas, tabs, point locale, CR LF", "x\ty\r\n1,5\t-2\r\n3\t,25\r\n", 1, true, point,
         {{1.5, -2}, {3, 0.25}}, {"x", "y"}},
        {"decimal points, semicolons, comma locale", "a;b\n1.5;2\n3;4.25\n", 3, true, comma,
         {{1.5, 2}, {3, 4.25}}, {"a", "b"}},
        {"decimal points, blanks, comma locale", "1.5 -2\n3 .25\n", 0, false, comma, {{1.5, -2}, {3, 0.25}},
         defaults2},
        // Both marks in the values: the locale decides, and the other mark
        // is refused where it stands.
        {"both marks, point locale", "1;2.5\n1,5;2\n", 3, false, point,
         {}, {}, "Line 2 of the file holds a comma, which is neither the separator nor part of a number.", 41024,
         41024},
        {"both marks, comma locale", "1,5;2.5\n1;2\n", 3, false, comma,
         {}, {}, "Invalid <DATASET>. Value in row 1, column 2. is invalid: 2.5", 41011, 41011,
         "Sample 2 in row 1 is invalid: 2.5"},
        // pandas' DataFrame.to_csv: an index column under an empty first label.
        {"pandas index column", ",sepal_length,sepal_width,target\n0,5.1,3.5,0\n1,4.9,3.0,1\n", 2, true, point,
         {{0, 5.1, 3.5, 0}, {1, 4.9, 3.0, 1}}, {"", "sepal_length", "sepal_width", "target"}},
        {"pandas index column, CR LF", ",a,b\r\n0,1.25,-2\r\n1,3,4e-3\r\n", 2, true, point,
         {{0, 1.25, -2}, {1, 3, 4e-3}}, {"", "a", "b"}},
        // A comma after the last value of every line.
        {"trailing commas", "1,2,3,\n4,5,6,\n", 2, false, point,
         {}, {}, "Invalid <DATASET>. Value in row 1, column 4. is empty.", 41011, 41011,
         "Sample 4 in row 1 is empty."},
        {"trailing commas with labels", "a,b,c,\n1,2,3,\n", 2, true, point,
         {}, {}, "Invalid <DATASET>. Value in row 1, column 4. is empty.", 41011, 41011,
         "Sample 4 in row 1 is empty."},
        // A UTF-8 byte-order mark (spreadsheets' "CSV UTF-8").
        {"byte-order mark with labels", kBom + "a,b\r\n1.5,2\r\n3,4\r\n", 2, true, point,
         {{1.5, 2}, {3, 4}}, {"a", "b"}},
        {"byte-order mark without labels", kBom + "1.5,2\n3,4\n", 2, false, point, {{1.5, 2}, {3, 4}}, defaults2},
        {"byte-order mark, blanks", kBom + "1 2 3\n4 5 6\n", 0, false, point, {{1, 2, 3}, {4, 5, 6}}, defaults3},
        // What the parses refuse, the check refuses first.
        {"labels with blanks", "sepal length,sepal width\n5.1,3.5\n", 2, true, point,
         {}, {}, "The labels row holds a blank, which is not the separator: a label cannot contain one.", 41024, 41024},
        {"a blank after each comma", "5.1, 3.5\n4.9, 3.0\n", 2, false, point,
         {}, {}, "Line 1 of the file holds a blank, which is neither the separator nor part of a number.", 41024,
         41024},
        {"a blank in the third line, CR LF, byte-order mark", kBom + "1,2\r\n3,4\r\n5 ,6\r\n", 2, false, point,
         {}, {}, "Line 3 of the file holds a blank, which is neither the separator nor part of a number.", 41024,
         41024},
        {"a tab in the third line after labels, lone CR", "a;b\r1;2\r3\t;4\r", 3, true, point,
         {}, {}, "Line 3 of the file holds a tab, which is neither the separator nor part of a number.", 41024,
         41024},
        {"a line of blanks amid the rows", "1,2\n   \n3,4\n", 2, false, point,
         {}, {}, "Line 2 of the file holds a blank, which is neither the separator nor part of a number.", 41024,
         41024},
        {"fixed-width columns with commas (numpy %8.3f)", "   5.100,   3.500\n   4.900,   3.000\n", 2, false, point,
         {}, {}, "Line 1 of the file holds a blank, which is neither the separator nor part of a number.", 41024,
         41024},
        // With the blank as separator, blanks before the first value and
        // after the last are no fields (Fortran, R's write.table, .data files).
        {"fixed-width columns with blanks", "  5.1  3.5\n 10.0 20.0\n", 0, false, point, {{5.1, 3.5}, {10, 20}},
         defaults2},
        {"blank-padded columns with labels", "   a    b\n 5.1  3.5 \n 4.9  3.0\n", 0, true, comma,
         {{5.1, 3.5}, {4.9, 3}}, {"a", "b"}},
        {"blank-padded columns, decimal commas", "  5,1  3,5\n 10,0 20,0  \n", 0, false, point,
         {{5.1, 3.5}, {10, 20}}, defaults2},
        {"a tab in a comma file", "1,2\n3,4\t\n", 2, false, point,
         {}, {}, "Line 2 of the file holds a tab, which is neither the separator nor part of a number.", 41024, 41024},
        {"no separator in the file", "1\n2\n", 2, false, point,
         {}, {}, "The separator does not occur in the file.", 41012, 41012},
        {"an empty label between two separators", "x,,y\n1,2,3\n", 2, true, point,
         {}, {}, "The labels row holds an empty label between two separators.", 41013, 41013},
        {"more labels than columns", "a b c\n1 2\n", 0, true, point,
         {}, {}, "The number of labels is different from the number of data columns.", 41013, 41013},
        // Forms that load alike.
        {"R write.csv without row names", "\"x\",\"y\"\n1.5,-2\n", 2, true, point, {{1.5, -2}}, {"x", "y"}},
        {"names in single quotes, a doubled quote inside, a lone quote, pairs round nothing",
         "'popul';\"say\"\"hi\"\"\";\"x;'';\"\"\n1;2;3;4;5\n", 3, true, point, {{1, 2, 3, 4, 5}},
         {"popul", "say\"hi\"", "\"x", "''", ""}},
        // R's write.csv: the row names first, under the empty name, quoted as
        // every name is; quoted numbers are numbers.
        {"R write.csv with row names", "\"\",\"x\",\"y\"\n\"1\",1.5,-2\n\"2\",3,4e-3\n", 2, true, comma,
         {{1, 1.5, -2}, {2, 3, 4e-3}}, {"", "x", "y"}},
        {"R write.csv with names of rows", "\"\",\"mpg\",\"cyl\"\n\"Mazda RX4\",21,6\n", 2, true, point,
         {}, {}, kFirstRow, 41024, 41024, "Line 2, column 1 (no label): \"Mazda RX4\" is not a number."},
        {"R write.csv with names of rows without blanks", "\"\",\"mpg\",\"cyl\"\n\"Datsun\",22.8,4\n", 2, true,
         point, {}, {}, kFirstRow, 41011, 41011, "Sample 1 in row 1 is invalid: \"Datsun\""},
        {"a text column amid numbers", "invest,value,firm,year\n317.6,3078.5,General Motors,1935\n", 2, true, point,
         {}, {}, "Line 2, column \"firm\": \"General Motors\" is not a number.", 41024, 41024},
        // A first line of the shape and the class names, as scikit-learn
        // writes it: numbers among its entries, so the parses take the default
        // names, whatever their number, and the check passes it.
        {"shape line", "3,2,no,yes\n1.5,2,0\n-1,0.25,1\n4,4,0\n", 2, true, point,
         {{1.5, 2, 0}, {-1, 0.25, 1}, {4, 4, 0}}, defaults3},
        {"numbers the locale writes", "-1,5e3;+2\n1,0;-0,25\n", 3, false, comma, {{-1500, 2}, {1, -0.25}}, defaults2},
        {"tabs", "a\tb\n1\t2\n", 1, true, point, {{1, 2}}, {"a", "b"}},
    };
}

class DataFileForms : public ::testing::Test {
protected:
    dstest::MessageCatcher messages;
    qlmtest::TempDir dir;

    void checkForms(const std::vector<Form>& table, bool setLocale)
    {
        int n = 0;
        for (const auto& form : table) {
            SCOPED_TRACE(form.name);
            std::optional<dstest::LocaleScope> locale;
            if (setLocale) locale.emplace(form.locale);
            const std::string path = dir.file("data" + std::to_string(n) + ".csv");
            qlmtest::writeFile(path, form.content);
            const Outcome out = readAllWays(path, dir.file("run" + std::to_string(n++) + ".evx"), form.separator,
                                            form.labels);
            if (form.checkMessage.empty()) {
                EXPECT_TRUE(out.checked) << out.checkMessage;
                EXPECT_EQ(out.memoryError, 0) << out.memoryDescription;
                EXPECT_EQ(out.runFileError, 0) << out.runFileDescription;
                EXPECT_TRUE(sameBits(form.values, out.memoryRows));
                EXPECT_TRUE(sameBits(form.values, out.runFileRows));
                EXPECT_TRUE(sameBits(form.values, out.storedRows));
                EXPECT_EQ(out.memoryLabels, form.labelNames);
                EXPECT_EQ(out.runFileLabels, form.labelNames);
            } else {
                EXPECT_FALSE(out.checked);
                EXPECT_EQ(out.checkMessage, form.checkMessage);
                EXPECT_EQ(out.memoryError, form.memoryError) << out.memoryDescription;
                EXPECT_EQ(out.runFileError, form.runFileError) << out.runFileDescription;
                if (!form.description.empty()) {
                    EXPECT_EQ(out.memoryDescription, form.description);
                    EXPECT_EQ(out.runFileDescription, form.description);
                }
                // A second kind of separator: both parses say where, as the
                // check does.
                const bool where =
                    form.checkMessage.starts_with("Line ") || form.checkMessage.starts_with("The labels row holds ");
                if (where && form.memoryError == 41024) {
                    EXPECT_EQ(out.memoryDescription, form.checkMessage);
                    EXPECT_EQ(out.runFileDescription, form.checkMessage);
                }
            }
        }
    }
};

}  // namespace

TEST_F(DataFileForms, TheCheckAndBothParsesAgree) { checkForms(forms(), true); }

// Every refusal says why, in both parses and in the check, whatever its
// number: the files that were refused with a number and nothing else.
TEST_F(DataFileForms, EveryRefusalCarriesItsReason)
{
    const std::string iris = qlmtest::readFile("/usr/lib/python3/dist-packages/sklearn/datasets/data/iris.csv");
    const std::string irisLabels = iris.substr(0, iris.find('\n') + 1);
    // The same lines as a spreadsheet saves "Unicode text": UTF-16 with its mark.
    std::string utf16 = "\xFF\xFE";
    for (const char c : iris.substr(0, 200)) utf16 += std::string{c, '\0'};
    struct Case {
        const char* name;
        std::string content;
        std::int32_t separator;
        bool labels;
        std::string description;  // of both parses
        std::string check = {};   // the check's message, where it was wrong
    };
    const Case cases[] = {
        {"one column, the comma chosen", "5.1\n4.9\n4.7\n", 2, false, "The chosen separator does not occur in the data."},
        {"one column with a label, the comma chosen", "sepal_length\n5.1\n4.9\n", 2, true,
         "The chosen separator does not occur in the data."},
        {"labels only (iris' first line)", irisLabels, 2, true, "The data holds labels but no records.",
         "The labels are not followed by a record."},
        {"labels only, the blank chosen", "Obs,TOTEMP,GNPDEFL\r\n", 0, true, "The data holds labels but no records.",
         "The labels are not followed by a record."},
        {"an empty file", "", 2, false, "The data is empty."},
        {"blanks only", "  \n\n", 0, false, "The data is empty."},
        {"UTF-16 text", utf16, 2, true, kUtf16Text},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("refused" + std::to_string(n) + ".csv");
        qlmtest::writeFile(path, c.content);
        const Outcome out = readAllWays(path, dir.file("refused" + std::to_string(n++) + ".evx"), c.separator, c.labels);
        EXPECT_FALSE(out.checked);
        EXPECT_FALSE(out.checkMessage.empty());
        if (!c.check.empty()) {
            EXPECT_EQ(out.checkMessage, c.check);
        }
        EXPECT_NE(out.memoryError, 0);
        EXPECT_NE(out.runFileError, 0);
        EXPECT_FALSE(out.memoryDescription.empty()) << out.memoryError;
        EXPECT_FALSE(out.runFileDescription.empty()) << out.runFileError;
        if (!c.description.empty()) {
            EXPECT_EQ(out.memoryDescription, c.description);
            EXPECT_EQ(out.runFileDescription, c.description);
        }
    }
}

// The same files under the process's own locale: run by CTest a second time
// with LC_ALL=de_DE.UTF-8 (its comma-decimal cases), skipped elsewhere.
TEST_F(DataFileForms, UnderAProcessLocaleWithDecimalCommas)
{
    if (QLocale::system().decimalPoint() != QStringLiteral(",")) {
        if (std::getenv("QUILLMAR_REQUIRE_COMMA_LOCALE"))
            FAIL() << "LC_ALL=de_DE.UTF-8 gave no decimal comma: scripts/setup generates that locale";
        GTEST_SKIP() << "runs under LC_ALL=de_DE.UTF-8 (see the CMakeLists)";
    }
    std::vector<Form> table;
    for (const auto& form : forms())
        if (form.locale == dstest::german()) table.push_back(form);
    ASSERT_GE(table.size(), 4u);
    checkForms(table, false);
}

// Real data sets that Debian ships with scikit-learn (python3-sklearn), read
// through the check and both parses and compared, value for value, with the
// file's own text read in the fixed form.
class ShippedDataSets : public ::testing::Test {
protected:
    dstest::LocaleScope locale{dstest::english()};
    dstest::MessageCatcher messages;
    qlmtest::TempDir dir;

    static std::string folder() { return "/usr/lib/python3/dist-packages/sklearn/datasets/data/"; }

    // The values of every line after the first, split at the separator.
    static Rows valuesOf(const std::string& path, char separator)
    {
        std::ifstream in(path);
        std::string line;
        std::getline(in, line);
        Rows rows;
        while (std::getline(in, line)) {
            if (line.empty()) continue;
            std::vector<double> row;
            std::stringstream fields(line);
            std::string field;
            while (std::getline(fields, field, separator)) {
                double value = 0;
                const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
                EXPECT_TRUE(result.ec == std::errc() && result.ptr == field.data() + field.size()) << field;
                row.push_back(value);
            }
            rows.push_back(row);
        }
        return rows;
    }
};

std::vector<std::string> defaultLabels(int columns)
{
    std::vector<std::string> labels;
    for (int c = 0; c + 1 < columns; ++c) labels.push_back("d" + std::to_string(c));
    labels.push_back("D.V.");
    return labels;
}

TEST_F(ShippedDataSets, ScikitLearnFilesLoadAlikeInTheCheckAndBothParses)
{
    struct Case {
        std::string file;
        std::int32_t separator;
        char separatorChar;
        std::size_t rows, columns;
        std::vector<std::string> labels;
    };
    const std::vector<Case> table = {
        // The first line holds the shape and the class names: numeric
        // labels, so the default names stand.
        {"iris.csv", 2, ',', 150, 5, {"d0", "d1", "d2", "d3", "D.V."}},
        // Shape lines of four and five entries over rows of 31 and 14 values.
        {"breast_cancer.csv", 2, ',', 569, 31, defaultLabels(31)},
        {"wine_data.csv", 2, ',', 178, 14, defaultLabels(14)},
        {"linnerud_exercise.csv", 0, ' ', 20, 3, {"Chins", "Situps", "Jumps"}},
        {"linnerud_physiological.csv", 0, ' ', 20, 3, {"Weight", "Waist", "Pulse"}},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.file);
        const std::string path = folder() + c.file;
        ASSERT_TRUE(fileExists(path)) << path << " is missing: scripts/setup installs python3-sklearn";
        const Rows expected = valuesOf(path, c.separatorChar);
        ASSERT_EQ(expected.size(), c.rows);
        ASSERT_EQ(expected.front().size(), c.columns);
        const Outcome out = readAllWays(path, dir.file(c.file + ".evx"), c.separator, true);
        EXPECT_TRUE(out.checked) << out.checkMessage;
        ASSERT_EQ(out.memoryError, 0) << out.memoryDescription;
        ASSERT_EQ(out.runFileError, 0) << out.runFileDescription;
        EXPECT_TRUE(sameBits(expected, out.memoryRows));
        EXPECT_TRUE(sameBits(expected, out.runFileRows));
        EXPECT_TRUE(sameBits(expected, out.storedRows));
        EXPECT_EQ(out.memoryLabels, c.labels);
        EXPECT_EQ(out.runFileLabels, c.labels);
    }
    // Under a comma-decimal locale the points of the files are still their
    // decimal separators: every reader loads them with the same values.
    dstest::LocaleScope comma(dstest::german());
    for (const auto& c : table) {
        SCOPED_TRACE(c.file + " under a comma locale");
        const std::string path = folder() + c.file;
        const Outcome out = readAllWays(path, dir.file(c.file + "-de.evx"), c.separator, true);
        EXPECT_TRUE(out.checked) << out.checkMessage;
        EXPECT_TRUE(sameBits(valuesOf(path, c.separatorChar), out.memoryRows));
        EXPECT_TRUE(sameBits(valuesOf(path, c.separatorChar), out.runFileRows));
        EXPECT_TRUE(sameBits(valuesOf(path, c.separatorChar), out.storedRows));
    }
}

// A file is read in place when preparing its text would change nothing but
// the separator, else from a prepared copy. Texts on either side of that
// line load from the file exactly as the file's text given to ParseString
// (always prepared): the same values bit for bit, labels, errors and
// descriptions; and the check and the run-file parse agree with them.
TEST_F(DataFileForms, FilesReadInPlaceLoadAsPreparedText)
{
    struct Case {
        const char* name;
        std::string content;
        std::int32_t separator;
        bool labels;
    };
    const std::vector<Case> cases = {
        {"plain", "1,2.5\n-3,4e2\n", 2, false},
        {"plain with labels, no last line feed", "a;b\n1;2\n3;4", 3, true},
        {"doubled separator", "1,,2\n3,4\n", 2, false},
        {"doubled separator in the labels row", "a||b\n1|2\n", 4, true},
        {"empty line", "1,2\n\n3,4\n", 2, false},
        {"leading empty line", "\n1,2\n3,4\n", 2, false},
        {"first line starts with the separator", ",1,2\n3,4\n", 2, false},
        {"later line starts with the separator", "1,2\n,3,4\n", 2, false},
        {"line of separators only", "1,2\n,,\n3,4\n", 2, false},
        {"trailing separators", "1,2,\n3,4,\n", 2, false},
        {"two byte-order marks", kBom + kBom + "1,2\n3,4\n", 2, false},
        {"CR LF and CR", "1\t2\r\n3\t4\r5\t6\r\n", 1, false},
        {"a value that is no number", "1|2\n3|x\n", 4, false},
        {"an empty value", "1,2\n3,\n", 2, false},
        {"too many values", "1\t2\n3\t4\t5\n", 1, false},
        {"too few values", "1 2 3\n4 5\n", 0, false},
        {"blanks as separator, doubled", "1  2\n3 4\n", 0, false},
        {"labels only", "a,b\n", 2, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const dstest::LocaleScope locale(dstest::english());
        const std::string path = dir.file("edge" + std::to_string(n) + ".csv");
        qlmtest::writeFile(path, c.content);
        const Outcome out = readAllWays(path, dir.file("edge" + std::to_string(n++) + ".evx"), c.separator, c.labels);

        // What a parse of the file reads: the text with one byte-order mark
        // dropped and its line ends made alike.
        InMemorySet prepared;
        std::string text = SharedFunctions::ReadTextFile(path);
        std::string description;
        ParseEventArgs e;
        const std::int32_t error =
            errorOf([&] { prepared.ParseString(text, c.separator, c.labels, 1, 0, &e); }, &description);
        EXPECT_EQ(out.memoryError, error) << out.memoryDescription;
        EXPECT_EQ(out.memoryDescription, description);
        if (error == 0) {
            EXPECT_TRUE(sameBits(itemsOf(prepared), out.memoryRows));
            EXPECT_EQ(labelsOf(prepared), out.memoryLabels);
        }
        if (out.checked) {
            EXPECT_EQ(out.memoryError, 0) << out.memoryDescription;
            EXPECT_EQ(out.runFileError, 0) << out.runFileDescription;
        }
        if (out.memoryError == 0 && out.runFileError == 0) {
            EXPECT_TRUE(sameBits(out.memoryRows, out.runFileRows));
            EXPECT_TRUE(sameBits(out.memoryRows, out.storedRows));
        }
    }
}
namespace {

// An empty field (two separators with nothing between them, or one at an
// end of the record) is reported as the empty value it is, with its record
// and column, by the check and by both parses of the file; it was reported
// as a wrong number of columns, because doubled separators merge. A record
// that really lacks a value, or the blank as separator (where doubled
// blanks are padding), still gives the number of columns.
TEST_F(DataFileForms, AnEmptyFieldIsNamedByItsRecordAndColumn)
{
    const dstest::LocaleScope locale(dstest::english());
    struct Case {
        const char* name;
        std::string content;
        std::int32_t separator;
        bool labels;
        std::string check;  // the check's message
        std::string parse;  // both parses' description
        std::int32_t row, column;
    };
    const Case cases[] = {
        {"inside a record", "1,2,3\n4,,6\n", 2, false, "Invalid <DATASET>. Value in row 2, column 2. is empty.",
         "Sample 2 in row 2 is empty.", 2, 2},
        {"at the end of a record", "1,2,3\n4,5,\n", 2, false, "Invalid <DATASET>. Value in row 2, column 3. is empty.",
         "Sample 3 in row 2 is empty.", 2, 3},
        {"at the start of a record", "1,2,3\n,5,6\n", 2, false,
         "Invalid <DATASET>. Value in row 2, column 1. is empty.", "Sample 1 in row 2 is empty.", 2, 1},
        {"between tabs, with labels", "a\tb\tc\n1\t2\t3\n4\t\t6\n7\t8\t9\n", 1, true,
         "Invalid <DATASET>. Value in row 2, column 2. is empty.", "Sample 2 in row 2 is empty.", 2, 2},
        {"between semicolons, in a later record", "1;2;3\n4;5;6\n7;;9\n", 3, false,
         "Invalid <DATASET>. Value in row 3, column 2. is empty.", "Sample 2 in row 3 is empty.", 3, 2},
        {"a record short of a value", "1,2,3\n4,5\n", 2, false,
         "Invalid <DATASET>. The row 2 has an invalid number of columns.",
         "Row number 2 has an invalid number of columns.", 2, 0},
        {"two empty fields too many", "1,2,3\n4,,,,6\n", 2, false,
         "Invalid <DATASET>. The row 2 has an invalid number of columns.",
         "Row number 2 has an invalid number of columns.", 2, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("empty" + std::to_string(n) + ".csv");
        qlmtest::writeFile(path, c.content);
        const Outcome out = readAllWays(path, dir.file("empty" + std::to_string(n++) + ".evx"), c.separator, c.labels);
        EXPECT_FALSE(out.checked);
        EXPECT_EQ(out.checkMessage, c.check);
        // A defect of the number of values writes its row only.
        if (c.column > 0) {
            EXPECT_EQ(lastPosition(), std::make_pair(c.column, c.row)) << "the check's position";
        }
        EXPECT_EQ(lastPosition().second, c.row) << "the check's row";
        const std::int32_t number = c.column > 0 ? 41011 : 41020;
        EXPECT_EQ(out.memoryError, number);
        EXPECT_EQ(out.memoryDescription, c.parse);
        EXPECT_EQ(out.runFileError, number);
        EXPECT_EQ(out.runFileDescription, c.parse);
    }
}

}  // namespace
