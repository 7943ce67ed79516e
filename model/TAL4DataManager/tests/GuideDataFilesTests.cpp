// The guide's page on data files: each example file, read as the New Run
// wizard reads it, gets the verdict the page prints.
#include "InMemorySet.h"
#include "TestHelpers.h"
#include "qlm/Error.h"
#include "qlmtest/GuidePages.h"
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace TAL4DataManager;
namespace guide = qlmtest::guide;

namespace {

// The text the error table of the workbench gives an error number.
std::string errorTableText(std::int32_t number)
{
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
        if (e.number() == 41011 || e.number() == 41020 || (e.number() == 41024 && !e.description().empty()))
            return e.description();
        return errorTableText(e.number());
    }
    if (set.Columns() < 2) return errorTableText(41022);
    std::string text = "Accepted: " + std::to_string(set.Rows()) + " records of " + std::to_string(set.Columns()) +
                       " columns";
    if (labels) text += "; the dependent variable is " + set.GetLabel(set.Columns() - 1);
    return text + ".";
}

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
        const std::string content = guide::trim(guide::plainText(cells[0])) + "\n";
        const std::string separator = guide::trim(guide::plainText(cells[1]));
        ASSERT_TRUE(separators.count(separator)) << separator;
        const bool labels = guide::trim(guide::plainText(cells[2])) == "yes";
        const std::string regional = guide::trim(guide::plainText(cells[3]));
        ASSERT_TRUE(regional == "English" || regional == "German") << regional;
        dstest::LocaleScope locale{regional == "German" ? dstest::german() : dstest::english()};
        const std::string file = dir.file(name + ".txt");
        qlmtest::writeFile(file, content);
        const std::string said = verdict(file, separators.at(separator), labels);
        const std::string shown = guide::trim(guide::plainText(cells[4]));
        if (shown == "?") std::printf("verdict of %s: %s\n", name.c_str(), said.c_str());
        EXPECT_EQ(shown, said);
        ++examples;
        (said.rfind("Accepted", 0) == 0 ? accepted : refused) = true;
    }
    EXPECT_GE(examples, 2);
    EXPECT_TRUE(accepted && refused) << "examples of both verdicts";
}

}  // namespace
