/*
 * Checks how a Variant recognises numbers, converts, compares, shares objects and passes through
 * QVariant. Rules with many cases stand in tables of values and expected results, walked by one
 * loop; the others are stated one by one. Conversions that must fail run in a lambda handed to
 * errorNumber, whose answer is compared: 13 for the wrong kind of value, 6 for a number that does
 * not fit, 94 for null.
 */
#include "qlm/QtVariant.h"
#include "qlm/Variant.h"

#include <QDateTime>
#include <cmath>
#include "qlmtest/Errors.h"

#include <gtest/gtest.h>

namespace {

using qlmtest::errorNumber;

using qlm::Variant;

TEST(Variant, IsNumericIsStrict)
{
    struct Case {
        Variant value;
        bool numeric;
    };
    // Digits may be missing on one side of the point but not on both: "7." and "+.5" pass, "."
    // fails. An empty variant is numeric although empty text is not.
    const Case cases[] = {
        {Variant("12"), true},       {Variant(" -1.5 "), true},   {Variant("+.5"), true},
        {Variant("1e10"), true},     {Variant("2.5E-3"), true},   {Variant("7."), true},
        {Variant("\t3\t"), true},    {Variant(""), false},        {Variant(" "), false},
        {Variant("1,5"), false},     {Variant("1,000"), false},   {Variant("&H10"), false},
        {Variant("0x10"), false},    {Variant("$5"), false},      {Variant("1.2.3"), false},
        {Variant("e5"), false},      {Variant("1e"), false},      {Variant("--1"), false},
        {Variant("12abc"), false},   {Variant("."), false},       {Variant("True"), false},
        {Variant(3), true},          {Variant(2.5), true},        {Variant(true), true},
        {Variant(), true},           {Variant::null(), false},    {Variant(qlm::VariantArray{}), false},
    };
    // Only text is asked for its text here: on null, toText raises error 94 while the message of a
    // failing case is being built.
    for (const auto& c : cases)
        EXPECT_EQ(c.value.isNumeric(), c.numeric) << c.value.typeName() << " "
                                                  << (c.value.isText() ? c.value.toText() : "");
}

TEST(Variant, ConversionsFollowTheDocumentedRules)
{
    EXPECT_EQ(Variant("2.5").toInt32(), 2);  // half to even
    // A tie goes to the even neighbour: 3.5 gives 4, and -2.5 below gives -2, not -3.
    EXPECT_EQ(Variant(3.5).toInt32(), 4);
    EXPECT_EQ(Variant(-2.5).toInt16(), -2);
    EXPECT_EQ(Variant(true).toInt32(), -1);
    EXPECT_EQ(Variant().toInt32(), 0);
    EXPECT_EQ(Variant(" 42 ").toDouble(), 42.0);
    EXPECT_TRUE(Variant("true").toBool());
    EXPECT_FALSE(Variant("FALSE").toBool());
    EXPECT_TRUE(Variant("-1").toBool());
    EXPECT_FALSE(Variant("0").toBool());
    EXPECT_EQ(Variant(true).toText(), "True");
    EXPECT_EQ(Variant(0.1).toText(), "0.1");
    EXPECT_EQ(Variant(1.0 / 3.0).toText(), "0.333333333333333");
    EXPECT_EQ(Variant(std::int16_t{7}).type(), qlm::VarType::Int16);
    // A date counts days, with 2.0 as 1900-01-01, and its fraction is the time of day, so .5 is
    // noon. A whole number shows no time.
    EXPECT_EQ(Variant(qlm::DateValue{2.0}).toText(), "1900-01-01");
    EXPECT_EQ(Variant(qlm::DateValue{45000.5}).toText(), "2023-03-15 12:00:00");

    EXPECT_EQ(errorNumber([] { (void)Variant("1,5").toDouble(); }), 13);
    EXPECT_EQ(errorNumber([] { (void)Variant("abc").toBool(); }), 13);
    // 40000 is above 32767 and 3e9 above 2147483647; both raise instead of wrapping round.
    EXPECT_EQ(errorNumber([] { (void)Variant(40000).toInt16(); }), 6);
    EXPECT_EQ(errorNumber([] { (void)Variant(3e9).toInt32(); }), 6);
    EXPECT_EQ(errorNumber([] { (void)Variant::null().toText(); }), 94);
    EXPECT_EQ(errorNumber([] { (void)Variant(std::nan("")).toInt32(); }), 6);
}

TEST(Variant, ComparisonRules)
{
    struct Case {
        Variant a, b;
        int expected;
    };
    // Against a number, numeric text compares by value, so "10" is above 9; two texts compare as
    // text, so "10" comes before "9". Text that is no number sorts after numbers, and "B" comes
    // before "a" because case counts.
    const Case cases[] = {
        {Variant(2), Variant(2.0), 0},         {Variant(1), Variant("2"), -1},
        {Variant("10"), Variant(9), 1},        {Variant(5), Variant("abc"), -1},
        {Variant("abc"), Variant(5), 1},       {Variant("abc"), Variant("abd"), -1},
        {Variant("B"), Variant("a"), -1},      {Variant::null(), Variant(), -1},
        {Variant::null(), Variant::null(), 0}, {Variant(true), Variant(-1), 0},
        {Variant(), Variant(0), 0},            {Variant("10"), Variant("9"), -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.compare(c.b), c.expected) << c.a.typeName() << " vs " << c.b.typeName();
        // Swapping the sides must flip the sign, or sorting by compare would depend on the order
        // of its arguments.
        EXPECT_EQ(c.b.compare(c.a), -c.expected);
    }
    EXPECT_EQ(Variant("ABC").compare(Variant("abc"), true), 0);
    EXPECT_TRUE(Variant(qlm::VariantArray{1, "x"}) == Variant(qlm::VariantArray{1, "x"}));
    EXPECT_EQ(errorNumber([] { (void)Variant(qlm::VariantArray{}).compare(Variant(1)); }), 13);
}

TEST(Variant, ObjectsAreSharedAndComparedByIdentity)
{
    auto a = std::make_shared<qlm::Object>();
    auto b = std::make_shared<qlm::Object>();
    Variant va(a), va2(a), vb(b);
    EXPECT_TRUE(va == va2);
    EXPECT_FALSE(va == vb);
    EXPECT_EQ(va.toObject().get(), a.get());
    EXPECT_EQ(Variant().toObject(), nullptr);
    EXPECT_EQ(errorNumber([] { (void)Variant(1).toObject(); }), 13);
}

TEST(Variant, RoundTripsThroughQVariant)
{
    const Variant values[] = {Variant(),           Variant(true),        Variant(std::int32_t{-7}),
                              Variant(2.25),       Variant("text ü"),    Variant(qlm::DateValue{45000.25}),
                              Variant(qlm::VariantArray{Variant(1), Variant("a")})};
    for (const auto& v : values) {
        const Variant back = qlm::fromQVariant(qlm::toQVariant(v));
        // The type is checked by itself because compare rates different types as equal, such as
        // true and -1.
        EXPECT_EQ(back.type(), v.type()) << v.typeName();
        EXPECT_TRUE(back == v) << v.typeName();
    }
    EXPECT_TRUE(qlm::fromQVariant(QVariant::fromValue(nullptr)).isNull());
}

}  // namespace
