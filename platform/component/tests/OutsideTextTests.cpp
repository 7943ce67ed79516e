// Outside text made fit for error descriptions, message boxes and logs.
#include "qlm/Error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Expected in place of each control character or invalid byte, except tab, carriage return and
// line feed, which become spaces.
const std::string kReplaced = "\xEF\xBF\xBD";

// The loop finds single-byte controls; malformed sequences and two-byte controls show up because
// outsideText would change them. The limit is one more than the byte count, so cutting can never
// cause the difference.
bool validUtf8WithoutControls(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return false;
    }
    // Cleaning valid text changes nothing.
    return qlm::outsideText(text, text.size() + 1) == text;
}

}  // namespace

TEST(OutsideText, ReplacesControlsAndInvalidBytes)
{
    struct Case {
        std::string given, shown;
    };
    // A malformed sequence gets one mark for each byte, so the two bytes cut short at the end give
    // two, while a well-formed two-byte control gets one. The text with a zero byte needs its
    // explicit length, or it would end at "a".
    const Case cases[] = {
        {"plain.csv", "plain.csv"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {std::string("a\0b", 3), "a" + kReplaced + "b"},
        {"line\r\nnext\tcolumn", "line  next column"},
        {"bell\x07 esc\x1B[31m del\x7F", "bell" + kReplaced + " esc" + kReplaced + "[31m del" + kReplaced},
        {"c1 \xC2\x85 \xC2\x9B", "c1 " + kReplaced + " " + kReplaced},
        {"lone \xFF and \x80", "lone " + kReplaced + " and " + kReplaced},
        {"overlong \xC0\xAF \xE0\x80\xAF", "overlong " + kReplaced + kReplaced + " " + kReplaced + kReplaced + kReplaced},
        {"surrogate \xED\xA0\x80", "surrogate " + kReplaced + kReplaced + kReplaced},
        {"beyond \xF4\x90\x80\x80", "beyond " + kReplaced + kReplaced + kReplaced + kReplaced},
        {"cut short \xE2\x82", "cut short " + kReplaced + kReplaced},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qlm::outsideText(c.given), c.shown) << c.given;
        EXPECT_TRUE(validUtf8WithoutControls(qlm::outsideText(c.given))) << c.given;
    }
}

TEST(OutsideText, CutsLongTextAtACharacter)
{
    // 100 KB of a damaged label: cut, marked, and still valid.
    std::string label;
    while (label.size() < 100 * 1024) label += std::string("\xC3\xA9l\0\xFF", 5);
    const std::string shown = qlm::outsideText(label);
    // The limit counts characters of at most four bytes each, and the closing mark adds three
    // more, which stays below this bound.
    EXPECT_LT(shown.size(), 4 * qlm::kOutsideTextLength + 4);
    EXPECT_EQ(shown.substr(shown.size() - 3), "\xE2\x80\xA6");
    EXPECT_TRUE(validUtf8WithoutControls(shown));

    // Three characters in six bytes: a limit of 2 keeps the first two whole and adds the mark,
    // unless the last argument turns it off. Text exactly at the limit, like "abc" with 3, is left
    // alone.
    EXPECT_EQ(qlm::outsideText("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9\xE2\x80\xA6");
    EXPECT_EQ(qlm::outsideText("\xC3\xA9\xC3\xA9\xC3\xA9", 2, false), "\xC3\xA9\xC3\xA9");
    EXPECT_EQ(qlm::outsideText("abc", 3), "abc");
    EXPECT_EQ(qlm::outsideText("", 3), "");
}
