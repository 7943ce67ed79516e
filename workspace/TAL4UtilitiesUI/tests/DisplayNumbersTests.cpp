/*
 * Checks how numbers are turned into display text and read back. Expected texts are written with a
 * point and passed through local, which puts in the system's decimal separator, so the same tables
 * hold under any locale. Texts without a separator, such as "UNDEFINED" or whole numbers, are
 * compared directly.
 */
#include "TAL4UtilitiesUI/DisplayNumbers.h"

#include "qlmtest/Errors.h"

#include <QLocale>
#include <QString>

#include <cmath>
#include <cstdlib>
#include <limits>

#include <gtest/gtest.h>

namespace {

namespace dn = TAL4UtilitiesUI::DisplayNumbers;

// The text with "." as the user's decimal separator.
std::string local(std::string text)
{
    const std::string point = QLocale::system().decimalPoint().toStdString();
    std::string out;
    for (char c : text) out += c == '.' ? point : std::string(1, c);
    return out;
}

TEST(DisplayNumbers, GeneralFormHasFifteenDigitsAndTheExponentForm)
{
    // With this variable set, the test insists on a comma locale. Otherwise a run meant for one
    // could pass on a system with a point, where local changes nothing.
    if (std::getenv("QUILLMAR_EXPECT_COMMA_LOCALE")) {
        ASSERT_EQ(QLocale::system().decimalPoint(), QStringLiteral(","));
    }
    struct Case {
        double value;
        const char* text;
    };
    // 123456789012345 has 15 digits and stays plain, while 1e15 needs 16 and takes the exponent
    // form. The sum 0.1 + 0.2 differs from 0.3 only beyond the fifteenth digit, so it shows as
    // 0.3. Exponents have a sign and at least two digits.
    for (const Case& c : std::initializer_list<Case>{{2.5, "2.5"},
                                                     {0, "0"},
                                                     {-3, "-3"},
                                                     {1234567.891, "1234567.891"},
                                                     {123456789012345, "123456789012345"},
                                                     {1e15, "1E+15"},
                                                     {0.1 + 0.2, "0.3"},
                                                     {1.5e-5, "1.5E-05"},
                                                     {-2.25e-7, "-2.25E-07"},
                                                     {1234567.0, "1234567"}})
        EXPECT_EQ(dn::General(c.value), local(c.text)) << c.text;
    EXPECT_EQ(dn::General(std::nan("")), "UNDEFINED");
    EXPECT_EQ(dn::General(std::numeric_limits<double>::infinity()), "INF");
    EXPECT_EQ(dn::General(-std::numeric_limits<double>::infinity()), "-INF");
}

TEST(DisplayNumbers, PercentScientificWholeAndRounding)
{
    // The value is already a percentage: 12.3456 is rounded to three decimals and not multiplied
    // by 100.
    EXPECT_EQ(dn::Percent(12.3456, 3), local("12.346%"));
    EXPECT_EQ(dn::Percent(85.5, 2), local("85.50%"));
    EXPECT_EQ(dn::Scientific(12345), local("1.23E+04"));
    EXPECT_EQ(dn::Scientific(1234567.891), local("1.23E+06"));
    EXPECT_EQ(dn::Scientific(-0.000123), local("-1.23E-04"));
    EXPECT_EQ(dn::Scientific(std::nan("")), "UNDEFINED");
    EXPECT_EQ(dn::WholeNumber(2.5), "2");
    EXPECT_EQ(dn::WholeNumber(3.5), "4");
    EXPECT_EQ(dn::WholeNumber(-2.5), "-2");
    // A negative value that rounds to zero loses its sign, so "-0" is never expected.
    EXPECT_EQ(dn::WholeNumber(-0.4), "0");
    EXPECT_EQ(qlmtest::errorNumber([] { dn::WholeNumber(3e9); }), 6);
    EXPECT_EQ(dn::RoundHalfEven(2.5, 0), 2);
    // 0.125 and 0.375 are exact in binary and so are true ties: 12.5 goes to the even 12 and 37.5
    // to the even 38.
    EXPECT_EQ(dn::RoundHalfEven(0.125, 2), 0.12);
    EXPECT_EQ(dn::RoundHalfEven(0.375, 2), 0.38);
    // Scaled by 1e15 this value would exceed the range in which a double holds every whole number,
    // yet it must come back unchanged.
    EXPECT_EQ(dn::RoundHalfEven(99.99999, 15), 99.99999);
    EXPECT_EQ(dn::RoundHalfEven(1e-16, 15), 0);
}

TEST(DisplayNumbers, WhatTheyWriteReadsBack)
{
    // Each value has at most 15 significant digits, so the general form loses nothing and exact
    // equality can be asked for.
    for (double v : {2.5, -1234567.891, 1e15, 1.5e-5, 0.1})
        EXPECT_EQ(dn::ParseDisplayNumber(dn::General(v)), v) << v;
    EXPECT_EQ(dn::ParseDisplayNumber(dn::Fixed(123456.789, 3)), 123456.789);
    EXPECT_FALSE(dn::ParseDisplayNumber("ERROR"));
    EXPECT_FALSE(dn::ParseDisplayNumber(" --"));
    EXPECT_FALSE(dn::ParseDisplayNumber(""));
}

}  // namespace
