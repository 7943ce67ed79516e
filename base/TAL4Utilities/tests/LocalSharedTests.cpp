/*
 * Checks the conversion between numbers and text in a fixed form, under a given locale number and
 * under the user's locale, and the printing of an array to a file. The same tests are meant to run
 * under a point locale and under a comma locale; an environment variable tells them which answers
 * to expect. The fixed form must not depend on that choice, while the separators and the user's
 * locale number do.
 */
#include "TAL4Utilities/LocalShared.h"

#include "qlm/Error.h"
#include "qlmtest/TestSupport.h"

#include <QLocale>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using qlm::Variant;
using TAL4Utilities::LocalShared;

// Only the presence of the variable counts, not its value.
bool underCommaLocale() { return std::getenv("QUILLMAR_EXPECT_COMMA_LOCALE") != nullptr; }

TEST(LocalShared, FixedFormRoundTripsUnderAnyUserLocale)
{
    if (underCommaLocale()) {
        // Makes sure the comma locale is really in force; otherwise the round trips would pass
        // without having tested it.
        ASSERT_EQ(QLocale::system().decimalPoint(), QStringLiteral(","));
    }
    LocalShared local;
    for (double value : {1.5, -0.25, 0.1, 123456789.125, 1e-7, 6.02214076e23, 0.0}) {
        const std::string text = local.ConvertToString(value);
        EXPECT_EQ(text.find(','), std::string::npos) << text;
        // The comparison is exact, so the text must carry enough digits to give back the same
        // double, for 1e-7 as for 6.02214076e23.
        EXPECT_EQ(local.ConvertToDouble(text), value) << text;
    }
    EXPECT_EQ(local.ConvertToString(1.5), "1.5");
    EXPECT_EQ(local.ConvertToDouble("1.5"), 1.5);
    // Spaces around the number, an explicit plus sign and a capital E are all accepted.
    EXPECT_EQ(local.ConvertToDouble(" -2.5E+3 "), -2500.0);
    EXPECT_EQ(local.ConvertToDoubleV(Variant("1.5")), 1.5);
    EXPECT_EQ(local.ConvertToDoubleV(Variant(3)), 3.0);
    EXPECT_EQ(local.ConvertToStringV(Variant(2.25)), "2.25");
    EXPECT_EQ(local.ConvertToStringV(Variant("2.25")), "2.25");
}

TEST(LocalShared, TheFixedFormAcceptsOnlyThePointForm)
{
    LocalShared local;
    // A comma is refused even where it could be a decimal sign, and so are hexadecimal numbers and
    // a space inside the digits.
    for (const char* text : {"", "1,5", "1.000,5", "abc", "1.5.5", "0x10", "1 5"}) {
        try {
            local.ConvertToDouble(text);
            ADD_FAILURE() << text;
        } catch (const qlm::Error& e) {
            EXPECT_EQ(e.number(), 13) << text;
        }
    }
    EXPECT_THROW(local.ConvertToDoubleV(Variant("1,5")), qlm::Error);
}

TEST(LocalShared, ConvertsUnderAGivenLocale)
{
    LocalShared local;
    EXPECT_EQ(local.ConvertToStringLCID(1.5, 1031), "1,5");
    EXPECT_EQ(local.ConvertToStringLCID(-1.5, 1033), "-1.5");
    EXPECT_EQ(local.ConvertToStringLCID(1.5, 2057), "1.5");
    EXPECT_EQ(local.ConvertToDoubleLCID("1,5", 1031), 1.5);
    EXPECT_EQ(local.ConvertToDoubleLCID("1.5", 1033), 1.5);
    EXPECT_THROW(local.ConvertToDoubleLCID("x", 1031), qlm::Error);
}

TEST(LocalShared, AnswersFromTheUserLocale)
{
    LocalShared local;
    if (underCommaLocale()) {
        EXPECT_EQ(local.UserLCID(), 1031);
        EXPECT_FALSE(local.CompatibleLCID());
        EXPECT_EQ(local.DecimalSeparator(), ",");
        EXPECT_EQ(local.ListSeparator(), ";");
        // A text in the user's own form is read as the user writes it.
        EXPECT_EQ(local.ConvertToStringV(Variant("1,5")), "1.5");
        // The fixed form comes first, so "1.5" is never taken as fifteen.
        EXPECT_EQ(local.ConvertToStringV(Variant("1.5")), "1.5");
    } else {
        EXPECT_EQ(local.DecimalSeparator(), ".");
        EXPECT_EQ(local.ListSeparator(), ",");
        EXPECT_TRUE(local.CompatibleLCID());
    }
    // Underscore or hyphen, with or without an encoding after the point, all lead to the number;
    // "C" counts as 1033.
    EXPECT_EQ(TAL4Utilities::lcidOfLocaleName("de_DE.UTF-8"), 1031);
    EXPECT_EQ(TAL4Utilities::lcidOfLocaleName("en-GB"), 2057);
    EXPECT_EQ(TAL4Utilities::lcidOfLocaleName("C"), 1033);
    EXPECT_EQ(TAL4Utilities::localeNameOfLCID(1036), "fr_FR");
}

TEST(DebugShared, PrintsAnArrayLineByLine)
{
    qlmtest::TempDir dir;
    qlmtest::writeFile(dir.path() / "out.txt", "old contents that must go");
    TAL4Utilities::DebugShared debug;
    // Each line is the index from 0, an arrow and the value, and an empty line closes the array.
    // The old contents are replaced, not added to.
    debug.PrintArrayToFile({Variant(7), Variant(8.5)}, dir.file("out.txt"));
    EXPECT_EQ(qlmtest::readFile(dir.path() / "out.txt"), "0 -> 7\r\n1 -> 8.5\r\n\r\n");
}

}  // namespace
