/*
 * Checks the text functions an import relies on, from cleaning and splitting a text to reading its
 * numbers. The faster forms are held against simpler ones: the inline number reader against the
 * full reader, and the one-pass survey against searches made one by one. Those comparisons run
 * over fixed lists and over random texts from a fixed seed, so a failure comes back on the next
 * run. Many results depend on the user's locale, which a LocaleScope sets for the block it stands
 * in. It has to be in place before a UserNumbers is made.
 */
#include "SharedFunctions.h"
#include "TestHelpers.h"
#include "TextData.h"
#include "UserNumbers.h"
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace TAL4DataManager;
using dstest::errorOf;

// The codes -1 to 4 are the ones in use, and -1 means no separator at all. The codes just outside
// on both sides raise 41012.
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
    // An empty separator must leave the text alone, since there is nothing whose repeats could be
    // found. A separator of two characters, as below, is matched as a whole.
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
            // Next to a comma already in the text this makes a run of the full length. Between
            // digits or at the very start, the run is one shorter. At offset 1 with length 3, the
            // text begins 1,,,2 and must come back as 1,2.
            text.insert(at, std::string(length - 1, ','));
            const std::string expected = reference(text);
            SharedFunctions::CollapseRepeats(",", text);
            EXPECT_EQ(text, expected) << at << " " << length;
        }
    }
    // The same idea for CleanText: one character to be removed is put at each of 20 places, so
    // that none is missed at a particular offset.
    for (std::size_t at = 0; at < 20; ++at) {
        std::string text(20, 'x');
        text[at] = ';';
        SharedFunctions::CleanText(text);
        EXPECT_EQ(text, std::string(19, 'x')) << at;
    }
}

TEST(SharedFunctions, CleanTextRemovesInvalidCharactersAndEmptyLines)
{
    // A blank inside a line stays, as in 1 2, but one at the start of a line goes. A line with
    // nothing but blanks or tabs counts as empty and goes with its line feed.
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
    // Empty lines at the top are passed over, and the first line with content decides: three
    // columns here, although the next line has one. Without a separator the answer is one column.
    EXPECT_EQ(SharedFunctions::CountColumns("\n\n1,2,3\n4", ","), 3);
    EXPECT_EQ(SharedFunctions::CountColumns("\n\n1,2,3\n4", ""), 1);
    EXPECT_EQ(SharedFunctions::CountColumns("1 2", " "), 2);
}

TEST(SharedFunctions, ForeignSeparatorsFollowTheDecimalSeparator)
{
    {
        dstest::LocaleScope locale(dstest::german());
        EXPECT_TRUE(SharedFunctions::DecimalIsComma());
        // With a decimal comma, the commas in this text belong to its numbers. The same text is
        // refused below, where the point is the decimal separator.
        EXPECT_FALSE(SharedFunctions::HasForeignSeparator("1,5 2,5", 0));
    }
    dstest::LocaleScope locale(dstest::english());
    EXPECT_TRUE(SharedFunctions::HasForeignSeparator("1,5 2,5", 0));
    EXPECT_TRUE(SharedFunctions::HasForeignSeparator("1,2 3", 2));
    EXPECT_FALSE(SharedFunctions::HasForeignSeparator("1,2,3", 2));
    EXPECT_TRUE(SharedFunctions::HasForeignSeparator("1\t2", 0));
    EXPECT_FALSE(SharedFunctions::HasForeignSeparator("1\t2", 1));
    // A code that stands for no separator gives false here and not an error, unlike
    // SeparatorToText.
    EXPECT_FALSE(SharedFunctions::HasForeignSeparator("1|2", 7));
}

TEST(SharedFunctions, ContainsAndStripSeparators)
{
    dstest::LocaleScope locale(dstest::english());
    // With code -1 there is no separator to look for, so even a text without one passes.
    EXPECT_TRUE(SharedFunctions::ContainsSeparator("12", -1));
    EXPECT_FALSE(SharedFunctions::ContainsSeparator("1 2", 2));
    std::string text = "1,2|3;4 5\t6";
    SharedFunctions::StripSeparators(text);
    EXPECT_EQ(text, "123456");
    // This scope takes over from the English one that is still open. The comma is now the decimal
    // separator and stays, so only the blank goes, and 1,5 2 becomes 1,52.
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
    // A label that reads as a number is refused silently. A duplicate, found without regard to
    // case, is refused with a message box as well.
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
    // A file without a line end on its last line does not get one. A byte-order mark is written
    // apart from the text after it, because a and b would otherwise be read as more digits of the
    // hex escape. In the middle of a file its bytes are kept as they are.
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
    // Blanks or tabs around a number are allowed. Refused are grouped digits, hex, infinities,
    // half-written exponents and values too large for a double, such as 1e400. The same text can
    // be a number in one locale and not in the other, as 1.5 and 1,5 show.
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

namespace {

// Compares the bytes, because == takes 0 and -0 as equal and would hide a lost sign.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What the inline form and the record reader give for a token, against
// the full reader on the token alone.
void expectLikeTheFullReader(const utility::UserNumbers& numbers, const std::string& token)
{
    double full = 0;
    const bool number = numbers.read(token, full);
    double plain = 0;
    const char* stop = numbers.readPlain(token.data(), token.data() + token.size(), ';', plain);
    // A stop at the end means the inline form took the whole token, and then it must agree with
    // the full reader. A stop before that proves nothing against the token, so nothing is checked.
    if (stop == token.data() + token.size()) {
        EXPECT_TRUE(number) << token;
        EXPECT_TRUE(sameBits(plain, full)) << token;
    }
    // In a record, between separators: the same verdict and bits.
    const std::string row = token + ";7";
    double values[2] = {0, 0};
    std::int32_t field = -1;
    std::string_view value;
    // On a fault, field and value must point at the first value of the record and give the token
    // unchanged, since that is what an error message can be made from.
    const RecordFault fault = readRecord(row, ';', 2, numbers, values, field, value);
    if (number) {
        EXPECT_EQ(fault, RecordFault::None) << token;
        EXPECT_TRUE(sameBits(values[0], full)) << token;
    } else if (!token.empty()) {
        EXPECT_EQ(fault, RecordFault::Value) << token;
        EXPECT_EQ(field, 0) << token;
        EXPECT_EQ(value, token);
    }
    // A decimal separator that is the delimiter separates values: the
    // record reads as its tokens split there, each read whole.
    const std::string point = numbers.decimalSeparator();
    if (point.size() == 1 && token.find(point) != std::string::npos && token.find(';') == std::string::npos) {
        // With a decimal point and the token 1.5 the record is 5.1.5, which must read as the three
        // values 5, 1 and 5 and not as 5.1 or 1.5.
        const std::string split = "5" + point + token;
        std::string_view trimmedRow = split;
        // Delimiters and blanks at the end open no further value. The token 5. makes 5.5. and must
        // count as two values, not three.
        while (!trimmedRow.empty() && (trimmedRow.back() == point[0] || trimmedRow.back() == ' '))
            trimmedRow.remove_suffix(1);
        std::vector<std::string> tokens(1);
        for (const char c : trimmedRow) {
            if (c == point[0] || c == ' ')
                tokens.emplace_back();
            else
                tokens.back() += c;
        }
        std::vector<double> items(tokens.size());
        const RecordFault at = readRecord(split, point[0], static_cast<std::int32_t>(tokens.size()), numbers,
                                          items.data(), field, value);
        // Becomes false at the first token the full reader refuses. The record must be free of
        // faults exactly when this stays true to the end.
        bool all = true;
        for (std::size_t k = 0; k < tokens.size() && all; ++k) {
            double expected = 0;
            all = numbers.read(tokens[k], expected);
            if (all && at == RecordFault::None) {
                EXPECT_TRUE(sameBits(items[k], expected)) << split;
            }
        }
        EXPECT_EQ(at == RecordFault::None, all) << split;
    }
}

}  // namespace

TEST(UserNumbers, InlineFormGivesTheFullReadersBits)
{
    const std::vector<std::string> forms = {
        "0", "-0", "-0.0", "0.", "-0.", ".0", "-.0", "5.", ".5", "-.5", ".", "-", "--5", "+5", "00012.5000",
        "1.5", "1,5", "-2,25", "1.5.3", "1,5,3", "1.5,3", "12a", "1e5", "1E-3", "2.5e", "-1e+2", "0x10",
        "9007199254740992", "9007199254740993", "-9007199254740993", "18446744073709551615",
        "1234567890123456789", "12345678901234567890", "0.1234567890123456789", "0.0000000000000000000001",
        "0.00000000000000000000001", "1234567890123456.7", "0.30000000000000004", "1.7976931348623157",
        "123.4567", "-999.9999", "0.1", "0.2", "0.3", "2.2250738585072014", "4.9406564584124654", "7\t",
        "inf", "nan", "-inf", "1.000,25", "296.000", "296,000", "٫5"};
    // Both locales go over the same list, so 1,5 is tried once as a number and once as text that
    // must be refused.
    for (const QLocale& locale : {dstest::english(), dstest::german()}) {
        dstest::LocaleScope scope(locale);
        const utility::UserNumbers numbers;
        for (const auto& form : forms) expectLikeTheFullReader(numbers, form);
        // Random decimals of every length and point position.
        std::mt19937_64 random(7);
        const std::string point = numbers.decimalSeparator();
        for (int i = 0; i < 20000; ++i) {
            std::string token = random() % 2 ? "-" : "";
            const int digits = 1 + static_cast<int>(random() % 26);
            // Ranges from 0 to digits + 1. At 0 the point leads, at digits it comes last, and at
            // digits + 1 there is none. For three digits that gives .123, 1.23, 12.3, 123. and
            // 123.
            const int at = static_cast<int>(random() % static_cast<unsigned>(digits + 2));
            for (int d = 0; d < digits; ++d) {
                if (d == at) token += point;
                token += static_cast<char>('0' + random() % 10);
            }
            if (at == digits) token += point;
            expectLikeTheFullReader(numbers, token);
        }
    }
}

TEST(TextData, SurveyAndCountAreTheOneByOneTests)
{
    // Random texts of values, blanks, separators and line feeds, long and
    // short, so that lines start on and across every 16-byte boundary; the
    // one-pass survey and count against the tests that look one by one.
    std::mt19937_64 random(11);
    const char alphabet[] = {'1', '2', '.', ',', ' ', '\n', ';', '\t', '|'};
    const char separators[] = {' ', '\t', ',', ';', '|'};
    for (int n = 0; n < 6000; ++n) {
        // The position in separators is the code of that separator, in the order SeparatorTexts
        // lists them, so delimiter and code always belong together.
        const auto code = static_cast<std::int32_t>(n % 5);
        const char delimiter = separators[code];
        std::string text;
        const auto length = static_cast<std::size_t>(random() % (n < 3000 ? 40 : 300));
        // Mostly plain lines, now and then a line that starts with a blank
        // or a separator, or an empty one.
        const bool plain = random() % 2;
        for (std::size_t i = 0; i < length; ++i) {
            char c = alphabet[random() % (plain ? 3 : sizeof alphabet)];
            if (plain && random() % 9 == 0) c = random() % 4 ? '\n' : delimiter;
            // Keeps plain texts free of empty lines, of doubled delimiters and of lines that begin
            // with a delimiter. The other texts may have all of these, so both answers of the
            // survey's flags come up.
            if (plain && (text.empty() || text.back() == '\n' || text.back() == delimiter) &&
                (c == '\n' || c == delimiter))
                c = '1';
            text += c;
        }
        // The measure for the counts: walks the records one by one with the cursor and counts
        // them.
        auto cursorCount = [&](std::string_view body) {
            std::int64_t count = 0;
            RecordCursor cursor{body, delimiter};
            for (std::string_view line; cursor.next(line);) ++count;
            return count;
        };
        EXPECT_EQ(countRecords(text, delimiter), cursorCount(text)) << text;
        const TextSurvey survey = surveyText(text, delimiter, code);
        EXPECT_EQ(survey.firstForeign, SharedFunctions::FindForeignSeparator(text, code)) << text;
        EXPECT_EQ(survey.doubledFeeds, SharedFunctions::HoldsDoubled(text, '\n')) << text;
        EXPECT_EQ(survey.doubledDelimiters, SharedFunctions::HoldsDoubled(text, delimiter)) << text;
        EXPECT_EQ(survey.feedThenDelimiter, text.find(std::string("\n") + delimiter) != std::string::npos) << text;
        EXPECT_EQ(survey.records(text, delimiter, false), cursorCount(text)) << text;
        const std::size_t end = text.find('\n');
        // The text after its first line, as it is when that line holds labels. Without a line feed
        // nothing is left, and the count must be that of an empty text.
        const std::string_view body = std::string_view(text).substr(end == std::string::npos ? text.size() : end + 1);
        EXPECT_EQ(survey.records(body, delimiter, true), cursorCount(body)) << text;
    }
}

TEST(UserNumbers, WriteAndGroup)
{
    dstest::LocaleScope locale(dstest::german());
    const utility::UserNumbers numbers;
    EXPECT_EQ(numbers.write(1.5), "1,5");
    // write does not group digits, because read refuses grouped numbers. Grouping is left to
    // grouped, which puts in the separator of the locale.
    EXPECT_EQ(numbers.write(1234567.0), "1234567");
    EXPECT_EQ(numbers.grouped(1234), "1.234");
    dstest::LocaleScope english(dstest::english());
    // A new UserNumbers is made for the new locale here, rather than asking the one made under the
    // German locale.
    EXPECT_EQ(utility::UserNumbers().grouped(1234567), "1,234,567");
    EXPECT_EQ(utility::UserNumbers().grouped(12), "12");
}

