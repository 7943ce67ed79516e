/*
 * Checks a collection whose items are reached by one-based position or by an optional key that
 * ignores case. Refusals are told apart by error number: 5 for an unknown key, 9 for a position
 * out of range and 457 for a key already taken. Each test builds its own collection, so they can
 * run in any order.
 */
#include "qlm/KeyedCollection.h"

#include "qlmtest/Errors.h"

#include <gtest/gtest.h>

namespace {

using qlmtest::errorNumber;

TEST(KeyedCollection, PositionsAreOneBasedAndKeysIgnoreCase)
{
    qlm::KeyedCollection c;
    c.add(10, "Alpha");
    c.add("two");
    c.add(3.5, "gamma");
    ASSERT_EQ(c.count(), 3u);
    EXPECT_EQ(c.item(1).toInt32(), 10);
    EXPECT_EQ(c.item(2).toText(), "two");
    EXPECT_EQ(c.item("ALPHA").toInt32(), 10);
    EXPECT_EQ(c.item("Gamma").toDouble(), 3.5);
    EXPECT_TRUE(c.contains("alpha"));
    EXPECT_EQ(c.positionOf("GAMMA"), 3u);
    // Positions start at 1, which leaves 0 free to mean not found.
    EXPECT_EQ(c.positionOf("delta"), 0u);
    EXPECT_EQ(c.keyAt(1), std::optional<std::string>("Alpha"));  // case kept
    EXPECT_FALSE(c.keyAt(2));
}

// These letters take more than one byte in UTF-8, so folding A to Z alone would not match them.
TEST(KeyedCollection, NonAsciiKeysFoldToo)
{
    qlm::KeyedCollection c;
    c.add(1, "Ärger");
    EXPECT_TRUE(c.contains("ärger"));
    EXPECT_EQ(errorNumber([&] { c.add(2, "ÄRGER"); }), 457);
}

TEST(KeyedCollection, MissingKeyPositionAndDuplicateKeyRaiseTheirNumbers)
{
    qlm::KeyedCollection c;
    c.add(1, "a");
    EXPECT_EQ(errorNumber([&] { (void)c.item("b"); }), 5);
    EXPECT_EQ(errorNumber([&] { (void)c.item(0); }), 9);
    EXPECT_EQ(errorNumber([&] { (void)c.item(2); }), 9);
    EXPECT_EQ(errorNumber([&] { c.add(2, "A"); }), 457);
    EXPECT_EQ(errorNumber([&] { c.remove("zz"); }), 5);
    EXPECT_EQ(errorNumber([&] { c.remove(5); }), 9);
    // The refused add and the failed removals must leave the collection as it was.
    EXPECT_EQ(c.count(), 1u);
}

TEST(KeyedCollection, EnumeratesInInsertionOrderAndKeepsKeysAfterRemoveAndInsert)
{
    qlm::KeyedCollection c;
    for (int i = 1; i <= 5; ++i) c.add(i, "k" + std::to_string(i));
    c.remove(2);
    c.remove("k4");
    // Positions refer to the list at the moment of the call. The removals leave 1, 3, 5; inserting
    // before position 1 gives 0, 1, 3, 5, and inserting after position 3 gives 0, 1, 3, 6, 5.
    c.addBefore(1, 0, "k0");
    c.addAfter(3, 6, "k6");
    std::vector<int> order;
    for (const auto& e : c) order.push_back(e.value.toInt32());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 3, 6, 5}));
    EXPECT_EQ(c.item("k5").toInt32(), 5);
    EXPECT_EQ(c.positionOf("k6"), 4u);
    c.clear();
    EXPECT_TRUE(c.empty());
    EXPECT_FALSE(c.contains("k1"));
}

}  // namespace
