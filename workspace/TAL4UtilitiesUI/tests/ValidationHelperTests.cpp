/*
 * Exercises the key filters and text validators of ValidationHelper, mostly through two
 * parameterized tables. Each table row names the method to run as a string, and the test body
 * turns that string into a call through an if chain. The key table fixes the separator to a comma,
 * while the validator table writes numbers with "." and converts both input and expected text to
 * the system locale's separator. The results therefore depend on the locale the process runs
 * under, which one test checks against an environment variable.
 */
#include "TAL4UtilitiesUI/UserNumbers.h"
#include "TAL4UtilitiesUI/ValidationHelper.h"

#include <QLineEdit>
#include <QLocale>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using TAL4UtilitiesUI::ValidationHelper;

namespace {

// A decimal text written with "." in the test, typed with the user's separator.
std::string typed(std::string text)
{
    // The QString wrapper accepts decimalPoint() whether it returns a QChar (Qt 5) or a QString
    // (Qt 6).
    const std::string sep = QString(QLocale::system().decimalPoint()).toStdString();
    // The search resumes after the inserted separator. If it resumed at the same position, a "."
    // separator would be found again forever. With ",", "12.5" matches at 2, becomes "12,5", and
    // the next search starts at 3.
    for (std::size_t at = text.find('.'); at != std::string::npos; at = text.find('.', at + sep.size()))
        text.replace(at, 1, sep);
    return text;
}

std::string textOf(const QLineEdit& box) { return box.text().toStdString(); }

}  // namespace

TEST(ValidationHelperLocale, RunsUnderTheExpectedLocale)
{
    // Only the variable's presence counts, so even an empty value selects the comma.
    const bool comma = std::getenv("QUILLMAR_EXPECT_COMMA_LOCALE") != nullptr;
    EXPECT_EQ(QString(QLocale::system().decimalPoint()).toStdString(), comma ? "," : ".");
}

struct KeyCase {
    // Must match a name compared in the test body exactly, because any other text falls through to
    // AcceptPositiveNumeric.
    const char* filter;
    char key;
    bool passes;
};

// Names the case in the test list (the filter and the key's code).
[[maybe_unused]] void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.filter << " key " << static_cast<int>(static_cast<unsigned char>(c.key));
}

class ValidationHelperKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ValidationHelperKeys, PassesOrDropsTheKey)
{
    ValidationHelper helper;
    // Set explicitly so that the rows passing ',' and dropping '.' hold under any system locale.
    helper.CurrDecimalSep(",");
    const KeyCase& c = GetParam();
    const std::string f = c.filter;
    const auto key = static_cast<std::int16_t>(c.key);
    std::int16_t got = 0;
    if (f == "Integer") got = helper.AcceptInteger(key);
    else if (f == "PositiveInteger") got = helper.AcceptPositiveInteger(key);
    else if (f == "OneAndZero") got = helper.AcceptOneAndZero(key);
    else if (f == "Numeric") got = helper.AcceptNumeric(key);
    else got = helper.AcceptPositiveNumeric(key);
    // A passed key comes back unchanged and a dropped one comes back as 0.
    EXPECT_EQ(got, c.passes ? key : 0) << f << " '" << c.key << "' (" << int(c.key) << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ValidationHelperKeys,
    ::testing::Values(KeyCase{"Integer", '7', true}, KeyCase{"Integer", '-', true}, KeyCase{"Integer", '.', false},
                      KeyCase{"Integer", '+', false}, KeyCase{"Integer", 8, true}, KeyCase{"Integer", 13, false},
                      KeyCase{"Integer", 'a', false}, KeyCase{"PositiveInteger", '-', false},
                      KeyCase{"PositiveInteger", '0', true}, KeyCase{"OneAndZero", '0', true},
                      KeyCase{"OneAndZero", '1', true}, KeyCase{"OneAndZero", '2', false},
                      KeyCase{"OneAndZero", 8, true}, KeyCase{"Numeric", ',', true}, KeyCase{"Numeric", '.', false},
                      KeyCase{"Numeric", 13, true}, KeyCase{"Numeric", 'E', true}, KeyCase{"Numeric", 'e', true},
                      KeyCase{"Numeric", '-', true}, KeyCase{"Numeric", '+', true}, KeyCase{"Numeric", 3, false},
                      KeyCase{"Numeric", 22, false}, KeyCase{"PositiveNumeric", '-', false},
                      KeyCase{"PositiveNumeric", ',', true}, KeyCase{"PositiveNumeric", 13, true}));

// The order of steps matters: the separator reads as empty until the first filter call fills it in
// from the locale, and a later explicit set replaces it for both sides of the check.
TEST(ValidationHelper, SeparatorComesFromTheUserLocaleUntilTheCallerSetsOne)
{
    ValidationHelper helper;
    EXPECT_EQ(helper.CurrDecimalSep(), "");
    const std::string user = QString(QLocale::system().decimalPoint()).toStdString();
    // Picks a separator sure to differ from the user's, so one must pass while the other is
    // dropped.
    const std::string other = user == "," ? "." : ",";
    EXPECT_EQ(helper.AcceptNumeric(user[0]), user[0]);
    EXPECT_EQ(helper.CurrDecimalSep(), user);
    EXPECT_EQ(helper.AcceptPositiveNumeric(other[0]), 0);
    helper.CurrDecimalSep(other);
    EXPECT_EQ(helper.AcceptNumeric(other[0]), other[0]);
    EXPECT_EQ(helper.AcceptNumeric(user[0]), 0);
}

struct ValidateCase {
    const char* validator;
    std::string text;   // "." stands for the user's separator
    std::string after;  // the box's text afterwards, same convention
    // The expected return value, which is true only when the default went in. "-3.5" becoming
    // "3.5" changes the text but still expects false.
    bool replaced;
};

[[maybe_unused]] void PrintTo(const ValidateCase& c, std::ostream* os)
{
    *os << c.validator << " \"" << c.text << "\"";
}

class ValidationHelperValidators : public ::testing::TestWithParam<ValidateCase> {};

TEST_P(ValidationHelperValidators, KeepsValidTextAndPutsTheDefaultIntoTheRest)
{
    const ValidateCase& c = GetParam();
    const ValidationHelper helper;
    QLineEdit box(QString::fromStdString(typed(c.text)));
    const std::string v = c.validator;
    bool got = false;
    // The defaults 1.5 and 7 must agree with the after column of every replaced row.
    if (v == "Numeric") got = helper.ValidateNumeric(&box, 1.5);
    else if (v == "PositiveNumeric") got = helper.ValidatePositiveNumeric(&box, 1.5);
    else if (v == "Integer") got = helper.ValidateInteger(&box, 7);
    else got = helper.ValidatePositiveInteger(&box, 7);
    EXPECT_EQ(got, c.replaced) << v << " \"" << c.text << "\"";
    EXPECT_EQ(textOf(box), typed(c.after)) << v << " \"" << c.text << "\"";
}

// For PositiveInteger, "-2.7" loses its sign and is rounded to "3", yet "2.7" stays as typed. The
// limit is the 32-bit maximum: "-2147483647" turns into 2147483647, but "-2147483648" would need
// one more and gets the default 7.
INSTANTIATE_TEST_SUITE_P(
    Table, ValidationHelperValidators,
    ::testing::Values(ValidateCase{"Numeric", "", "1.5", true}, ValidateCase{"Numeric", "12.5", "12.5", false},
                      ValidateCase{"Numeric", "abc", "1.5", true}, ValidateCase{"Numeric", "2.5e-3", "2.5e-3", false},
                      ValidateCase{"PositiveNumeric", "-3.5", "3.5", false},
                      ValidateCase{"PositiveNumeric", "word", "1.5", true},
                      ValidateCase{"Integer", "1e3", "1e3", false}, ValidateCase{"Integer", "3.7", "3.7", false},
                      ValidateCase{"Integer", "x", "7", true}, ValidateCase{"Integer", "", "7", true},
                      ValidateCase{"PositiveInteger", "-2.7", "3", false},
                      ValidateCase{"PositiveInteger", "2.7", "2.7", false},
                      ValidateCase{"PositiveInteger", "3000000000", "7", true},
                      ValidateCase{"PositiveInteger", "-2147483648", "7", true},
                      ValidateCase{"PositiveInteger", "-2147483647", "2147483647", false}));

TEST(ValidationHelper, BoxesWithoutTextPropertyOrNoBoxCountAsReplaced)
{
    const ValidationHelper helper;
    // A null box must report true without being dereferenced.
    EXPECT_TRUE(helper.ValidateNumeric(nullptr, 1.0));
    EXPECT_TRUE(helper.ValidatePositiveInteger(nullptr, 1));
}
