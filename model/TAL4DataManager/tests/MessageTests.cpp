// Messages that quote the data file (a damaged value, the file's name):
// the quoted part never carries control characters, broken UTF-8 or a
// whole damaged line into a message box or a log.
#include "RunFileHelpers.h"
#include "qlm/Error.h"

#include <gtest/gtest.h>

using namespace TAL4DataManager;
using dstest::errorOf;

namespace {

// Valid UTF-8 without control characters.
bool fitToShow(const std::string& text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20) return false;
    return qlm::outsideText(text, text.size() + 1) == text;
}

// A value that is no number: a NUL, a lone byte, an escape sequence and
// 100 KB of text.
std::string damagedValue()
{
    std::string value("x\0\xFF\x1B[2J\xC3", 8);
    value += std::string(100 * 1024, 'q');
    return value;
}

const std::string kShownValue = "x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD[2J\xEF\xBF\xBDqqqqqqq";

class DataMessages : public ::testing::Test {
protected:
    dstest::LocaleScope locale{dstest::english()};
    qlmtest::TempDir dir;
    std::string file(const std::string& content)
    {
        qlmtest::writeFile(dir.file("data.txt"), content);
        return dir.file("data.txt");
    }
};

}  // namespace

TEST_F(DataMessages, ADamagedValueIsQuotedCleanAndShort)
{
    const std::string path = file("1 2\n3 " + damagedValue() + "\n");

    InMemorySet memory;
    std::string message;
    std::int32_t separator = 0;
    EXPECT_FALSE(memory.IsValidDataSet(path, false, separator, message));
    EXPECT_EQ(message, "Invalid <DATASET>. Value in row 2, column 2. is invalid: " + kShownValue);

    std::string description;
    EXPECT_EQ(errorOf([&] { memory.Parse(path, 0, false, 1, 0); }, &description), 41011);
    EXPECT_EQ(description, "Sample 2 in row 2 is invalid: " + kShownValue);

    auto connection = dstest::openRunFile(dir.file("run.evx"));
    auto set = dstest::runFileSet(connection, 1);
    EXPECT_EQ(errorOf([&] { set->Parse(path, 0, false, 1, 0); }, &description), 41011);
    EXPECT_EQ(description, "Sample 2 in row 2 is invalid: " + kShownValue);
}

TEST_F(DataMessages, AFileNameIsQuotedClean)
{
    const std::string missing = dir.file(std::string("gone\n\x07\xFE") + std::string(5000, 'n') + ".txt");
    auto connection = dstest::openRunFile(dir.file("run.evx"));
    auto set = dstest::runFileSet(connection, 1);
    std::string description;
    EXPECT_EQ(errorOf([&] { set->Parse(missing, 0, false, 1, 0); }, &description), qlm::errc::NotFound);
    EXPECT_EQ(description.rfind("File not found: ", 0), 0u) << description;
    EXPECT_NE(description.find("gone \xEF\xBF\xBD\xEF\xBF\xBDnnn"), std::string::npos) << description;
    EXPECT_LT(description.size(), 2 * qlm::kOutsideTextLength);
    EXPECT_TRUE(fitToShow(description));
}
