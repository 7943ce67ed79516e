#include "SharedFunctions.h"
#include "TestHelpers.h"
#include "UserNumbers.h"
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

using namespace TAL4DataManager;
using dstest::errorOf;

TEST(SharedFunctions, SeparatorTexts)
{
    const std::vector<std::pair<int, std::string>> table = {
        {-1, ""}, {0, " "}, {1, "\t"}, {2, ","}, {3, ";"}, {4, "|"}};
    for (const auto& [code, text] : table) EXPECT_EQ(SharedFunctions::SeparatorToText(code), text) << code;
    EXPECT_EQ(errorOf([] { SharedFunctions::SeparatorToText(5); }), 41012);
    EXPECT_EQ(errorOf([] { SharedFunctions::SeparatorToText(-2); }), 41012);
}

TEST(SharedFunctions, CollapseRepeats)
{
    std::string text = "1,,,,2";
    SharedFunctions::CollapseRepeats(",", text);
    EXPECT_EQ(text, "1,2");
    text = "1,,,,2";
    SharedFunctions::CollapseRepeats("", text);
    EXPECT_EQ(text, "1,,,,2");
    text = "a<><><>b";
    SharedFunctions::CollapseRepeats("<>", text);
    EXPECT_EQ(text, "a<>b");
}

TEST(SharedFunctions, CollapseRepeatsFindsRunsAnywhere)
{
    // Runs at every offset of a longer text, against a plain reference.
    auto reference = [](std::string text) {
        std::string out;
        for (char c : text)
            if (!(c == ',' && !out.empty() && out.back() == ',')) out += c;
        return out;
    };
    for (std::size_t at = 0; at < 40; ++at) {
        for (std::size_t length : {2u, 3u, 9u}) {
            std::string text = "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20";
            text.insert(at, std::string(length - 1, ','));
            const std::string expected = reference(text);
            SharedFunctions::CollapseRepeats(",", text);
            EXPECT_EQ(text, expected) << at << " " << length;
        }
    }
    for (std::size_t at = 0; at < 20; ++at) {
        std::string text(20, 'x');
        text[at] = ';';
        SharedFunctions::CleanText(text);
        EXPECT_EQ(text, std::string(19, 'x')) << at;
    }
}

TEST(SharedFunctions, CleanTextRemovesInvalidCharactersAndEmptyLines)
{
    const std::vector<std::pair<std::string, std::string>> table = {
        {"a\tb;c\n d", "abc\nd"},
        {"\n\n\nx", "x"},
        // Empty lines go whole; the lines around them stay apart.
        {"1 2\n\n3 4", "1 2\n3 4"},
        {"1 2\n \n3 4", "1 2\n3 4"},
        {"1 2\n\t\t\n3 4\n", "1 2\n3 4\n"},
        {"1\n\n\n\n2", "1\n2"},
    };
    for (const auto& [input, expected] : table) {
        std::string text = input;
        SharedFunctions::CleanText(text);
        EXPECT_EQ(text, expected) << input;
    }
}

TEST(SharedFunctions, CountColumns)
{
    EXPECT_EQ(SharedFunctions::CountColumns("\n\n1,2,3\n4", ","), 3);
    EXPECT_EQ(SharedFunctions::CountColumns("\n\n1,2,3\n4", ""), 1);
    EXPECT_EQ(SharedFunctions::CountColumns("1 2", " "), 2);
}

TEST(SharedFunctions, ForeignSeparatorsFollowTheDecimalSeparator)
{
    {
        dstest::LocaleScope locale(dstest::german());
        EXPECT_TRUE(SharedFunctions::DecimalIsComma());
        EXPECT_FALSE(SharedFunctions::HasForeignSeparator("1,5 2,5", 0));
    }
    dstest::LocaleScope locale(dstest::english());
    EXPECT_TRUE(SharedFunctions::HasForeignSeparator("1,5 2,5", 0));
    EXPECT_TRUE(SharedFunctions::HasForeignSeparator("1,2 3", 2));
    EXPECT_FALSE(SharedFunctions::HasForeignSeparator("1,2,3", 2));
    EXPECT_TRUE(SharedFunctions::HasForeignSeparator("1\t2", 0));
    EXPECT_FALSE(SharedFunctions::HasForeignSeparator("1\t2", 1));
    EXPECT_FALSE(SharedFunctions::HasForeignSeparator("1|2", 7));
}

TEST(SharedFunctions, ContainsAndStripSeparators)
{
    dstest::LocaleScope locale(dstest::english());
    EXPECT_TRUE(SharedFunctions::ContainsSeparator("12", -1));
    EXPECT_FALSE(SharedFunctions::ContainsSeparator("1 2", 2));
    std::string text = "1,2|3;4 5\t6";
    SharedFunctions::StripSeparators(text);
    EXPECT_EQ(text, "123456");
    dstest::LocaleScope comma(dstest::german());
    text = "1,5 2";
    SharedFunctions::StripSeparators(text);
    EXPECT_EQ(text, "1,52");
}

TEST(SharedFunctions, LabelsAreValid)
{
    dstest::LocaleScope locale(dstest::english());
    dstest::MessageCatcher catcher;
    EXPECT_TRUE(SharedFunctions::LabelsAreValid({"a", "b", "D.V."}));
    EXPECT_FALSE(SharedFunctions::LabelsAreValid({"a", "2"}));
    EXPECT_TRUE(catcher.messages.empty());
    EXPECT_FALSE(SharedFunctions::LabelsAreValid({"Speed", "SPEED"}));
    ASSERT_EQ(catcher.messages.size(), 1u);
    EXPECT_EQ(catcher.messages[0], "Invalid or duplicated labels in the data set.");
    EXPECT_EQ(catcher.styles[0], CoreInterfaces::MessageBoxStyle::Critical);  // stop icon, OK alone
}

TEST(SharedFunctions, ReadTextFileEndsLinesAtLfCrLfAndCr)
{
    qlmtest::TempDir dir;
    const std::vector<std::pair<std::string, std::string>> table = {
        {"1 2\n3 4\n", "1 2\n3 4\n"}, {"1 2\r\n3 4\r\n", "1 2\n3 4\n"}, {"1 2\r3 4\r", "1 2\n3 4\n"},
        {"1\r\n2\r3\n4", "1\n2\n3\n4"},
        // A byte-order mark goes at the start only.
        {"\xEF\xBB\xBF" "a,b\r\n1,2", "a,b\n1,2"}, {"\xEF\xBB\xBF", ""}, {"1\xEF\xBB\xBF\n", "1\xEF\xBB\xBF\n"}};
    for (const auto& [bytes, expected] : table) {
        qlmtest::writeFile(dir.file("f.txt"), bytes);
        EXPECT_EQ(SharedFunctions::ReadTextFile(dir.file("f.txt")), expected);
    }
}

TEST(UserNumbers, ReadFollowsTheUserLocale)
{
    struct Case {
        QLocale locale;
        const char* text;
        bool ok;
        double value;
    };
    const std::vector<Case> table = {
        {dstest::english(), "1.5", true, 1.5},      {dstest::english(), "-2.25e3", true, -2250},
        {dstest::english(), "1,234.5", false, 0},   {dstest::english(), "1,5", false, 0},
        {dstest::english(), " 7 ", true, 7},        {dstest::english(), "abc", false, 0},
        {dstest::english(), "", false, 0},          {dstest::english(), "1e", false, 0},
        {dstest::english(), "inf", false, 0},       {dstest::english(), ".5", true, 0.5},
        {dstest::german(), "1,5", true, 1.5},       {dstest::german(), "1.000,25", false, 0},
        {dstest::german(), "1.5", false, 0},        {dstest::german(), "+3", true, 3},
        // Digit grouping is never read: three decimals are no thousands.
        {dstest::german(), "296.000", false, 0},    {dstest::german(), "0.538", false, 0},
        {dstest::german(), "1.234.567", false, 0},  {dstest::english(), "296,000", false, 0},
        // Tokens read in place take the same grammar as the rest.
        {dstest::english(), "-inf", false, 0},      {dstest::english(), "-nan", false, 0},
        {dstest::english(), "5.", true, 5},         {dstest::english(), "-.5", true, -0.5},
        {dstest::english(), "1.5.3", false, 0},     {dstest::english(), "1e+", false, 0},
        {dstest::english(), "1e5x", false, 0},      {dstest::english(), ".", false, 0},
        {dstest::english(), "-", false, 0},         {dstest::english(), "+3", true, 3},
        {dstest::english(), "1E3", true, 1000},     {dstest::english(), "1e400", false, 0},
        {dstest::english(), "--5", false, 0},       {dstest::english(), "0x10", false, 0},
        {dstest::english(), "1\t", true, 1},
    };
    for (const auto& c : table) {
        dstest::LocaleScope locale(c.locale);
        double value = 0;
        EXPECT_EQ(utility::UserNumbers().read(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(UserNumbers, WriteAndGroup)
{
    dstest::LocaleScope locale(dstest::german());
    const utility::UserNumbers numbers;
    EXPECT_EQ(numbers.write(1.5), "1,5");
    EXPECT_EQ(numbers.write(1234567.0), "1234567");
    EXPECT_EQ(numbers.grouped(1234), "1.234");
    dstest::LocaleScope english(dstest::english());
    EXPECT_EQ(utility::UserNumbers().grouped(1234567), "1,234,567");
    EXPECT_EQ(utility::UserNumbers().grouped(12), "12");
}

