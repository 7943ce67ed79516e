/*
 * Checks the printf-like formatter of StringShared together with its text tests, field splitting
 * and row-to-column transforms. Formatting is driven by tables of format, arguments and expected
 * text, since its rules differ from those of the C function in many small ways. sprintf fills a
 * caller's buffer, while format returns the text; errors are checked by number and wording.
 */
#include "TAL4Utilities/StringShared.h"

#include "qlm/Error.h"

#include <gtest/gtest.h>

namespace {

using qlm::Variant;
using TAL4Utilities::StringShared;

struct FormatCase {
    const char* format;
    std::vector<Variant> args;
    const char* expected;
};

TEST(StringShared, FormatsConversionsFlagsWidthAndPrecision)
{
    // A number too wide for its field becomes a row of # signs: 123.456 rounds to 123.46, six
    // characters for a width of 5. Hexadecimal output grows instead, so 4096 in %2x gives 1000. A
    // plain %d does not round and shows 3.7, while %05d rounds it to 00004.
    const FormatCase cases[] = {
        {"%5.2f", {3.14159}, " 3.14"},
        {"%5.2f", {123.456}, "#####"},
        {"%.2f", {3.14159}, "3.14"},            // precision without width
        {"%.2f", {-1234.5678}, "-1234.57"},
        {"%3.2f", {3.14159}, "3.14"},           // width too small for the precision: a minimum only
        {"%8.3f", {2.0005}, "   2.001"},        // halves away from zero
        {"%6.1f", {0.05}, "   0.1"},
        {"%.0f", {2.5}, "3"},
        {"%-6s", {"ab"}, "ab    "},
        {"%6s", {"ab"}, "    ab"},
        {"%s", {"MixedCase"}, "MixedCase"},
        {"%S", {"MixedCase"}, "MixedCase"},
        {"%.3s", {"abcdef"}, "abc"},
        {"%06d", {42}, "000042"},
        {"%3d", {12345}, "###"},
        {"%d", {3.7}, "3.7"},
        {"%05d", {3.7}, "00004"},
        {"%5d", {42}, "   42"},
        {"%ld", {123456}, "123456"},
        {"%i|%u", {1, 2}, "1|2"},
        {"%6.4d", {42}, "  0042"},
        {"g%dc%d = %d", {0, 1, 2.5}, "g0c1 = 2.5"},
        {"%x", {255}, "ff"},
        {"%X", {255}, "FF"},
        {"%04X", {255}, "00FF"},
        {"%6.4x", {255}, "  00ff"},
        {"%2x", {4096}, "1000"},
        {"%6x", {255}, "    ff"},
        {"100%%", {}, "100%"},
        {"%5%", {1, 2}, "%"},
        {"%e|%E|%g|%G|%f", {1.5, 1.5, 1.5, 1.5, 1.5}, "1.5|1.5|1.5|1.5|1.5"},
        {"%8.2e", {1.5}, "    1.50"},
        {"%+d % d %#d", {1, 2, 3}, "1 2 3"},
        {"%d", {true}, "true"},
        {"%5.1f", {"abc"}, "  abc"},            // no number: shown as it is
        {"%1.3f", {1e20}, "100000000000000000000.000"},
    };
    StringShared s;
    for (const FormatCase& c : cases) {
        // The old content must be replaced, not extended.
        std::string buffer = "old";
        s.sprintf(buffer, c.format, c.args);
        EXPECT_EQ(buffer, c.expected) << c.format;
    }
}

TEST(StringShared, EscapesAreReadInTheFormatOnly)
{
    StringShared s;
    // In the format \n turns into CR LF, an unknown escape such as \q keeps just its letter, and a
    // lone backslash at the end disappears.
    EXPECT_EQ(s.format("a\\tb\\nc\\rd\\\\e\\qf\\", {}), "a\tb\r\nc\rd\\eqf");
    // A path passed as an argument stays as it is.
    EXPECT_EQ(s.format("path=%s\\n", {"C:\\temp\\new"}), "path=C:\\temp\\new\r\n");
}

TEST(StringShared, AnArrayArgumentStandsForTheList)
{
    StringShared s;
    // The array's two values become the arguments and the 9 after it is ignored; otherwise the
    // argument count would not match.
    EXPECT_EQ(s.format("%d-%d", {Variant(qlm::VariantArray{Variant(1), Variant(2)}), Variant(9)}), "1-2");
}

TEST(StringShared, RaisesItsErrors)
{
    struct Case {
        const char* format;
        std::vector<Variant> args;
        int number;
        const char* description;
    };
    // The argument count must match exactly, so one too many fails like one too few. The l prefix
    // is accepted before d but not before x, and a format may not end before its conversion
    // letter.
    const Case cases[] = {
        {"%d %d %d", {1, 2}, 450, "Mismatch of parameters for string %d %d %d.  Expected 3 but received 2."},
        {"none", {1}, 450, "Mismatch of parameters for string none.  Expected 0 but received 1."},
        {"a %lx b", {1}, 93, "Unrecognized pattern %lx in a %lx b"},
        {"a %5", {1}, 93, "Invalid % format in <a %5>"},
    };
    StringShared s;
    for (const Case& c : cases) {
        try {
            s.format(c.format, c.args);
            // ADD_FAILURE records the miss and lets the loop go on, where FAIL would leave the
            // test.
            ADD_FAILURE() << c.format;
        } catch (const qlm::Error& e) {
            EXPECT_EQ(e.number(), c.number) << c.format;
            EXPECT_EQ(e.description(), c.description) << c.format;
        }
    }
}

TEST(StringShared, TextTests)
{
    StringShared s;
    EXPECT_TRUE(s.StrStartsWith("abc", "ab"));
    EXPECT_FALSE(s.StrStartsWith("abc", "Ab"));
    EXPECT_FALSE(s.StrStartsWith("a", "ab"));
    EXPECT_TRUE(s.StrEndsWith("abc", "bc"));
    EXPECT_FALSE(s.StrEndsWith("c", "bc"));
    EXPECT_TRUE(s.StrContains("abc", "b"));
    EXPECT_FALSE(s.StrContains("abc", "B"));
    // An empty search text matches everywhere, even in an empty text.
    for (const char* t : {"", "x"}) {
        EXPECT_TRUE(s.StrStartsWith(t, ""));
        EXPECT_TRUE(s.StrEndsWith(t, ""));
        EXPECT_TRUE(s.StrContains(t, ""));
    }
}

TEST(StringShared, SplitFieldsKeepsEmptyFields)
{
    using Fields = std::vector<std::string>;
    // A separator at the end yields one more empty field, and an empty text yields one empty
    // field, not none.
    EXPECT_EQ(TAL4Utilities::SplitFields("a,,b,", ","), (Fields{"a", "", "b", ""}));
    EXPECT_EQ(TAL4Utilities::SplitFields("", ","), Fields{""});
    // The separator counts as a whole, so a single "<" does not split. An empty separator leaves
    // the text in one piece.
    EXPECT_EQ(TAL4Utilities::SplitFields("a<>b<c", "<>"), (Fields{"a", "b<c"}));
    EXPECT_EQ(TAL4Utilities::SplitFields("a,b", ""), Fields{"a,b"});
}

TEST(StringShared, TransformsVariablesAlongLines)
{
    StringShared s;
    const std::string source = "1,2\n3,4\n\n5,6\n";
    // Columns become lines and the blank line is skipped. The first column holds 1, 3, 5;
    // TransformString moves the first row's value to the end, giving 3,5,1, while the scoring form
    // keeps the order.
    EXPECT_EQ(s.TransformString(source, ",", 2), "3,5,1\n4,6,2");
    EXPECT_EQ(s.TransformStringScoring(source, ",", 2), "1,3,5\n2,4,6");
    EXPECT_EQ(s.TransformString("1;2\r\n3;4\r\n", ";", 2), "3;1\n4;2");
    // A count below 2 gives an empty text in both forms.
    EXPECT_EQ(s.TransformString(source, ",", 1), "");
    EXPECT_EQ(s.TransformStringScoring(source, ",", 0), "");
    try {
        // The second line has three fields where the first has two, which raises error 9 and is
        // not silently cut.
        s.TransformString("1,2\n3,4,5", ",", 2);
        FAIL();
    } catch (const qlm::Error& e) {
        EXPECT_EQ(e.number(), 9);
    }
}

}  // namespace
