// The guide's pages on data: each example file of the data-file rules, read
// as the New Run wizard reads it, gets the verdict the page prints, and the
// time-series example is laid out as the program lays it out.
#include "InMemorySet.h"
#include "TimeSeriesLayout.h"
#include "TestHelpers.h"
#include "qlm/Error.h"
#include "qlmtest/GuidePages.h"
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

using namespace TAL4DataManager;
namespace guide = qlmtest::guide;

namespace {

// The text the error table of the workbench gives an error number.
std::string errorTableText(std::int32_t number)
{
    // The search key takes the id and the mode as one run of text, so an entry is found when
    // mode="0" directly follows its id. What comes back is the raw text up to the closing tag,
    // with no XML entities decoded. An unknown number gives a text that names it, so a failed
    // comparison shows which entry was looked for.
    const std::string table = qlmtest::readFile(qlmtest::sourceDir() / "data" / "en-us.errors.xml");
    const std::string key = "<err id=\"" + std::to_string(number) + "\" mode=\"0\"";
    const std::size_t at = table.find(key);
    if (at == std::string::npos) return "(no text for " + std::to_string(number) + ")";
    const std::size_t start = table.find('>', at) + 1;
    return table.substr(start, table.find("</err>", start) - start);
}

// What the wizard says of a file: the description of a bad value, a bad
// row or a second separator, the error table's text of any other refusal,
// the refusal of a set without inputs, else the records and columns read.
std::string verdict(const std::string& path, std::int32_t separator, bool labels)
{
    InMemorySet set;
    try {
        set.Parse(path, separator, labels, 1, 0);
    } catch (const qlm::Error& e) {
        // These refusals carry the line, row or value in their own description, which the error
        // table cannot supply. 41024 counts among them just when it has a description; with an
        // empty one it falls through to the table.
        if (e.number() == 41011 || e.number() == 41020 || (e.number() == 41024 && !e.description().empty()))
            return e.description();
        return errorTableText(e.number());
    }
    // A set of one column parses without an error, so the missing inputs have to be checked here,
    // after the load.
    if (set.Columns() < 2) return errorTableText(41022);
    std::string text = "Accepted: " + std::to_string(set.Rows()) + " records of " + std::to_string(set.Columns()) +
                       " columns";
    // The dependent variable is the last column, hence the index Columns() - 1.
    if (labels) text += "; the dependent variable is " + set.GetLabel(set.Columns() - 1);
    return text + ".";
}

// Each table row is one case: file content, separator, labels, regional setting and the printed
// verdict, in cells 0 to 4. The content goes through a real file, so the path taken is Parse and
// not ParseString.
TEST(GuideDataFilesPage, EachExampleGetsTheVerdictThePageShows)
{
    const std::map<std::string, std::int32_t> separators = {
        {"Space", 0}, {"Tab", 1}, {"Comma", 2}, {"Semicolon", 3}, {"Pipe", 4}};
    const std::string page = guide::page("data-files.html");
    const auto tables = guide::elements(page, "<table class=\"datafiles\"", "</table>");
    ASSERT_EQ(tables.size(), 1u);
    qlmtest::TempDir dir;
    int examples = 0;
    bool accepted = false, refused = false;
    for (const auto& cells : guide::tableRows(tables[0])) {
        if (cells.size() < 5 || cells[0].find("<pre") == std::string::npos) continue;  // the header
        const std::string name = guide::attribute(cells[0], "name");
        SCOPED_TRACE(name);
        // The markup around the example is trimmed away and one line end put back, so an example
        // cannot depend on blanks or empty lines at its ends.
        const std::string content = guide::trim(guide::plainText(cells[0])) + "\n";
        const std::string separator = guide::trim(guide::plainText(cells[1]));
        // Checked before separators.at() below, so that an unknown word on the page is reported by
        // name instead of as an exception.
        ASSERT_TRUE(separators.count(separator)) << separator;
        const bool labels = guide::trim(guide::plainText(cells[2])) == "yes";
        const std::string regional = guide::trim(guide::plainText(cells[3]));
        ASSERT_TRUE(regional == "English" || regional == "German") << regional;
        // The scope has to stand before the file is parsed, because the locale decides how a
        // decimal comma is read; it ends with the table row.
        dstest::LocaleScope locale{regional == "German" ? dstest::german() : dstest::english()};
        const std::string file = dir.file(name + ".txt");
        qlmtest::writeFile(file, content);
        const std::string said = verdict(file, separators.at(separator), labels);
        const std::string shown = guide::trim(guide::plainText(cells[4]));
        // A page that shows "?" gets the real verdict printed, ready to be copied in; the
        // comparison that follows still fails until that is done.
        if (shown == "?") std::printf("verdict of %s: %s\n", name.c_str(), said.c_str());
        EXPECT_EQ(shown, said);
        ++examples;
        (said.rfind("Accepted", 0) == 0 ? accepted : refused) = true;
    }
    // Guards against a test that passes on nothing: if the page's markup changed and the rows were
    // skipped as headers, the loop would compare no example.
    EXPECT_GE(examples, 2);
    EXPECT_TRUE(accepted && refused) << "examples of both verdicts";
}

// "E = 3, D = 1, T = 0" and "x = 3 5 4 ..." of the page's series.
std::map<std::string, std::string> namedValues(const std::string& text)
{
    // Pieces are cut at commas and split at their first equals sign: "E = 3, D = 1" gives E to "3"
    // and D to "1". The series therefore has to separate its values with blanks, as a comma would
    // cut it short. A piece without an equals sign is dropped, and a repeated name keeps its last
    // value.
    std::map<std::string, std::string> out;
    std::stringstream in(text);
    for (std::string pair; std::getline(in, pair, ',');) {
        const std::size_t eq = pair.find('=');
        if (eq != std::string::npos) out[guide::trim(pair.substr(0, eq))] = guide::trim(pair.substr(eq + 1));
    }
    return out;
}

// The settings come from the title attribute of the series element and the values from its text;
// the records computed from both must equal the table on the page, cell by cell.
TEST(GuideCategoriesPage, TheTimeSeriesExampleIsLaidOutAsTheProgramDoes)
{
    const std::string page = guide::page("categories.html");
    const auto series = guide::elements(page, "<pre class=\"series\"", "</pre>");
    ASSERT_EQ(series.size(), 1u);
    const auto settings = namedValues(guide::attribute(series[0], "title"));
    // The element begins with its opening tag, so the text is taken from behind the first '>'.
    const auto data = namedValues(guide::plainText(series[0].substr(series[0].find('>') + 1)));
    ASSERT_TRUE(data.count("x"));
    std::vector<double> x;
    std::stringstream values(data.at("x"));
    // Reading stops at the first piece that is no number, and whatever follows it is left out of
    // the series.
    for (double v = 0; values >> v;) x.push_back(v);

    PropertyBag properties;
    properties.set("EmbeddingDimension", settings.at("E"));
    properties.set("DelayTime", settings.at("D"));
    properties.set("TestingSamples", settings.at("T"));
    const TimeSeriesShape shape = timeSeriesShape(properties, static_cast<std::int64_t>(x.size()));
    ASSERT_GT(shape.records, 0);
    const TimeSeriesLayout layout =
        buildTimeSeriesLayout(shape, [&](std::int64_t i) { return x[static_cast<std::size_t>(i)]; });

    const auto tables = guide::elements(page, "<table class=\"ts-records\"", "</table>");
    ASSERT_EQ(tables.size(), 1u);
    std::vector<std::vector<std::string>> shown;
    for (const auto& cells : guide::tableRows(tables[0])) {
        if (cells.empty() || guide::plainText(cells[0]).find('x') != std::string::npos) continue;  // the header
        std::vector<std::string> row;
        for (const std::string& cell : cells) row.push_back(guide::trim(guide::plainText(cell)));
        shown.push_back(row);
    }
    // A record is the embedded inputs plus one output, stored flat one after another. With E = 3
    // the width is 4, so record 1, column 2 is element 1 * 4 + 2 = 6.
    const std::size_t width = static_cast<std::size_t>(shape.embedding) + 1;
    std::string program;
    std::vector<std::vector<std::string>> expected;
    for (std::size_t r = 0; r < static_cast<std::size_t>(shape.records); ++r) {
        std::vector<std::string> row;
        for (std::size_t c = 0; c < width; ++c) {
            // Stream output writes 3 as "3" and 2.5 as "2.5", with at most six significant digits;
            // the page has to print its numbers in that form because the comparison is between
            // strings.
            std::ostringstream v;
            v << layout.records[r * width + c];
            row.push_back(v.str());
        }
        expected.push_back(row);
        program += "[" + row[0];
        for (std::size_t c = 1; c < width; ++c) program += ", " + row[c];
        program += "] ";
    }
    EXPECT_EQ(shown, expected) << "the program's records: " << program;
}

}  // namespace
