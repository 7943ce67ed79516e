/*
 * Checks how numbers are written as text and read back, in a short form of up to fifteen digits
 * and an exact one. The fixture sets the locale before each test and returns to C afterwards,
 * while the expected texts stay the same, with a point as the decimal sign.
 */
#include "qlm/Error.h"
#include "qlm/NumberForm.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace {

namespace num = qlm::number;

// When run with a comma-decimal locale, make sure that locale is really in
// force, so the test shows the form does not follow it.
class NumberForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::setlocale(LC_ALL, "");
        if (std::getenv("QUILLMAR_EXPECT_COMMA_LOCALE")) {
            const char* decimal = std::localeconv()->decimal_point;
            ASSERT_STREQ(decimal, ",") << "the comma locale is not installed";
        }
    }
    // The locale belongs to the whole process, so it would otherwise leak into later tests.
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(NumberForm, WritesAtMostFifteenSignificantDigits)
{
    struct Case {
        double value;
        const char* text;
    };
    // The sum 0.1 + 0.2 differs from 0.3 only beyond the fifteenth digit, so it is written "0.3".
    // Negative zero loses its sign.
    const Case cases[] = {
        {0.0, "0"},      {-0.0, "0"},          {1.5, "1.5"},           {-2.25, "-2.25"},
        {0.1, "0.1"},    {1.0 / 3, "0.333333333333333"},               {100, "100"},
        {1e20, "1E+20"}, {1.5e-7, "1.5E-07"},  {123456789012345.0, "123456789012345"},
        {0.1 + 0.2, "0.3"},
    };
    for (const auto& c : cases) EXPECT_EQ(num::toText(c.value), c.text) << c.value;
    EXPECT_EQ(num::toText(std::nan("")), "NaN");
    EXPECT_EQ(num::toText(-HUGE_VAL), "-Infinity");
    EXPECT_EQ(num::toText(std::int64_t{-42}), "-42");
}

TEST_F(NumberForm, ExactFormRoundTripsEveryDouble)
{
    // The fixed seed gives the same bit patterns on each run, so a failure can be repeated.
    std::mt19937_64 gen(12345);
    std::uniform_int_distribution<std::uint64_t> bits;
    for (int i = 0; i < 20000; ++i) {
        // Random bits, unlike random values from a range, reach very large and very small
        // exponents alike. NaN and infinities also turn up and are skipped.
        std::uint64_t b = bits(gen);
        double d;
        std::memcpy(&d, &b, sizeof d);
        if (!std::isfinite(d)) continue;
        const std::string text = num::toTextExact(d);
        EXPECT_EQ(text.find(','), std::string::npos) << text;
        const auto back = num::parse(text);
        ASSERT_TRUE(back) << text;
        // Comparing bytes demands the identical double; zero is exempt because its sign may be
        // lost.
        EXPECT_EQ(std::memcmp(&d, &*back, sizeof d) == 0 || (d == 0 && *back == 0), true) << text;
    }
    EXPECT_EQ(num::parse(num::toTextExact(std::numeric_limits<double>::denorm_min())),
              std::numeric_limits<double>::denorm_min());
}

// Numbers too large or too small for a double are still read, as infinity and zero; only malformed
// text gives no result.
TEST_F(NumberForm, ReadsOnlyThePointForm)
{
    EXPECT_EQ(num::parse("1.5"), 1.5);
    EXPECT_EQ(num::parse(" -2e3 "), -2000.0);
    EXPECT_EQ(num::parse("+.25"), 0.25);
    EXPECT_EQ(num::parse("1E+20"), 1e20);
    EXPECT_EQ(num::parse("1e400"), HUGE_VAL);
    EXPECT_EQ(num::parse("1e-400"), 0.0);
    EXPECT_TRUE(std::isnan(*num::parse("NaN")));
    for (const char* bad : {"1,5", "", "1 000", "0x1p3", "inf", "1e", "abc", "1.5x", "--1"})
        EXPECT_FALSE(num::parse(bad)) << bad;
    EXPECT_EQ(num::parseInteger(" 123 "), 123);
    // The lowest 64-bit value is accepted, and one above the highest is refused, not wrapped.
    EXPECT_EQ(num::parseInteger("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_FALSE(num::parseInteger("9223372036854775808"));
    EXPECT_FALSE(num::parseInteger("1.0"));
    // The same text that parse answers with an empty result makes parseOrRaise raise error 13.
    try {
        num::parseOrRaise("1,5");
        FAIL();
    } catch (const qlm::Error& e) {
        EXPECT_EQ(e.number(), 13);
    }
}

}  // namespace
