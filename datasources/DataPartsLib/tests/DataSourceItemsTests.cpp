/*
 * Checks single data-source items and the ordered collection that holds them: exact XML text and
 * reading it back, quoted paths for each driver, equality, sorting, and access by position or key.
 * Small helpers build tables and columns through Init and join the names of a collection into one
 * string, so that a whole order is compared at once. Failing calls are checked by error number and
 * by the state they leave behind. That state differs: a failed read keeps the old contents,
 * whereas an Init with a wrong number of values clears the item.
 */
#include "DataPartsLib/DataSourceItems.h"

#include "TAL4Utilities/DatabaseShared.h"
#include "qlmtest/Errors.h"

#include <gtest/gtest.h>

namespace {

using namespace DataPartsLib;
using namespace TAL4Utilities;

// Two values make an item of the given kind and name, with no parent and data type 0.
DataSourceItemPtr table(const std::string& name)
{
    auto t = std::make_shared<DataSourceItem>();
    t->Init({qlm::Variant(static_cast<std::int32_t>(dsiTable)), qlm::Variant(name)});
    return t;
}

DataSourceItemPtr column(const std::string& name, const DataSourceItemPtr& parent, bool predictable = false,
                         bool key = false, std::int32_t type = 5)
{
    auto c = std::make_shared<DataSourceItem>();
    // Four values add the data type and the parent. The two roles are no part of Init and are set
    // afterwards, and a null parent travels as a variant made from a null pointer.
    c->Init({qlm::Variant(static_cast<std::int32_t>(dsiColumn)), qlm::Variant(name), qlm::Variant(type), qlm::Variant(parent)});
    c->setIsPredictable(predictable);
    c->setIsKey(key);
    return c;
}

std::string names(const DataSourceItems& items)
{
    std::string out;
    for (const DataSourceItemPtr& i : items.NewEnum()) out += (out.empty() ? "" : ",") + i->Name();
    return out;
}

TEST(DataSourceItem, TextIsWrittenExactly)
{
    const auto t = table("sales");
    const auto c = column("it's <a> & \"b\"", t, true);
    // The text is compared literally, so the single quotes, the attribute order and the Parent
    // element written as a pair of tags are all fixed by this test.
    EXPECT_EQ(t->ToString(),
              "<DataSourceItem m_ItemType='1' m_Name='sales' m_DataType='0' IsPredictable='0' IsKey='0'><Parent></Parent></DataSourceItem>");
    // The name holds all five characters that XML escapes, and the parent is nested as a complete
    // item with its own empty Parent.
    EXPECT_EQ(c->ToString(),
              "<DataSourceItem m_ItemType='0' m_Name='it&apos;s &lt;a&gt; &amp; &quot;b&quot;' m_DataType='5' "
              "IsPredictable='1' IsKey='0'><Parent><DataSourceItem m_ItemType='1' m_Name='sales' m_DataType='0' "
              "IsPredictable='0' IsKey='0'><Parent></Parent></DataSourceItem></Parent></DataSourceItem>");
    DataSourceItem r;
    r.FromString(c->ToString());
    EXPECT_EQ(r.Name(), "it's <a> & \"b\"");
    EXPECT_EQ(r.ItemType(), dsiColumn);
    EXPECT_EQ(r.DataType(), 5);
    EXPECT_TRUE(r.IsPredictable());
    EXPECT_FALSE(r.IsKey());
    ASSERT_TRUE(r.Parent());
    EXPECT_EQ(r.Parent()->Name(), "sales");
    // An empty Parent element reads back as no parent, not as an empty item.
    EXPECT_FALSE(r.Parent()->Parent());
    EXPECT_TRUE(r.Equals(c));
}

TEST(DataSourceItem, InitByNumberOfValues)
{
    DataSourceItem fresh;
    EXPECT_EQ(fresh.ItemType(), dsiColumn);
    DataSourceItem empty;
    // Init without values is allowed and changes the kind: a new object is a column, an
    // initialized empty one is of no kind and has an empty path.
    empty.Init({});
    EXPECT_EQ(empty.ItemType(), dsiNone);
    EXPECT_EQ(empty.GetFullPath(drvAccess), "");
    // One and three values are refused, and the item loses what it held: the name "t" and the
    // table kind set before the failing call are gone.
    for (const std::size_t n : {1u, 3u}) {
        DataSourceItem item;
        item.Init({qlm::Variant(1), qlm::Variant("t")});
        item.setIsKey(true);
        std::string description;
        EXPECT_EQ(qlmtest::errorNumber([&] { item.Init(qlm::VariantArray(n, qlm::Variant(1))); }, &description), 55000);
        EXPECT_EQ(description, "Invalid number of parameters");
        EXPECT_EQ(item.ItemType(), dsiNone);
        EXPECT_EQ(item.Name(), "");
        EXPECT_FALSE(item.Parent());
    }
    DataSourceItem five;
    // Five values raise no error, yet the item ends up without a kind.
    five.Init(qlm::VariantArray(5, qlm::Variant(1)));
    EXPECT_EQ(five.ItemType(), dsiNone);
    DataSourceItem wrong;
    EXPECT_EQ(qlmtest::errorNumber([&] {
                  // The fourth value has to be an item; an object of another class in its place is
                  // a type mismatch.
                  wrong.Init({qlm::Variant(0), qlm::Variant("c"), qlm::Variant(0), qlm::Variant(std::make_shared<DataSourceItems>())});
              }),
              13);
}

TEST(DataSourceItem, FullPathsPerKind)
{
    struct Case {
        std::int32_t provider;
        const char* expected;
    };
    // Both names contain a closing bracket, a double quote and a backquote, so each quoting style
    // meets exactly one character per name that it must double.
    const auto c = column("x]y\"z`w", table("t]a\"b`c"));
    // In brackets x]y"z`w becomes [x]]y"z`w], with just the bracket doubled. The text driver gives
    // the column name alone, without its table.
    const Case cases[] = {
        {drvAccess, "[t]]a\"b`c].[x]]y\"z`w]"},
        {drvExcel, "[t]]a\"b`c].[x]]y\"z`w]"},
        {drvSQLsvr, "\"t]a\"\"b`c\".\"x]y\"\"z`w\""},
        {drvDB2, "\"t]a\"\"b`c\".\"x]y\"\"z`w\""},
        {drvMySQL, "`t]a\"b``c`.`x]y\"z``w`"},
        {drvText, "\"x]y\"\"z`w\""},
    };
    for (const Case& k : cases) EXPECT_EQ(c->GetFullPath(k.provider), k.expected) << k.provider;
    EXPECT_EQ(table("a b")->GetFullPath(drvAccess), "[a b]");
    // Without a parent the table part is empty but the dot before the column name remains.
    EXPECT_EQ(column("c", nullptr)->GetFullPath(drvOracle), ".\"c\"");
}

TEST(DataSourceItem, EqualityFollowsParents)
{
    EXPECT_FALSE(column("c", table("a"))->Equals(column("c", table("b"))));
    EXPECT_TRUE(table("a")->Equals(table("a")));
    EXPECT_FALSE(table("a")->Equals(nullptr));
    // Not symmetric: an item without a parent matches any parent.
    EXPECT_TRUE(column("c", nullptr)->Equals(column("c", table("a"))));
    EXPECT_FALSE(column("c", table("a"))->Equals(column("c", nullptr)));
    // The data type takes part in equality: 5 and 3 differ although the name and parent are the
    // same.
    EXPECT_FALSE(column("c", table("a"), false, false, 5)->Equals(column("c", table("a"), false, false, 3)));
    // Roles do not take part.
    EXPECT_TRUE(column("c", table("a"), true)->Equals(column("c", table("a"), false, true)));
}

TEST(DataSourceItem, FailedReadsChangeNothing)
{
    struct Case {
        std::string text;
        int error;
    };
    const std::string good = column("c", table("t"))->ToString();
    // Error 13 covers a wrong element and a number that cannot be read, at any depth tested here;
    // error 91 covers a text that breaks off.
    const Case cases[] = {
        {"", 13},
        {"<DataSourceItemX a='1'/>", 13},
        {"<DataSourceItem m_ItemType='1'", 91},
        {"<DataSourceItem m_ItemType='x' m_Name='n' m_DataType='0' IsPredictable='0' IsKey='0'><Parent/></DataSourceItem>", 13},
        {"<DataSourceItem m_ItemType='1' m_Name='n' m_DataType='?' IsPredictable='0' IsKey='0'><Parent/></DataSourceItem>", 13},
        // Not a number reads as a number but is no whole one (found by fuzzing:
        // the conversion of NaN to an integer was undefined).
        {"<DataSourceItem m_ItemType='NaN' m_Name='n' m_DataType='0' IsPredictable='0' IsKey='0'><Parent/></DataSourceItem>", 13},
        {"<DataSourceItem m_ItemType='1' m_Name='n' m_DataType='nan' IsPredictable='0' IsKey='0'><Parent/></DataSourceItem>", 13},
        // A collection text is not an item text, though it holds one.
        {"<DataSourceItems>" + good + "</DataSourceItems>", 13},
        // A bad parent fails the whole read.
        {"<DataSourceItem m_ItemType='0' m_Name='n' m_DataType='0' IsPredictable='0' IsKey='0'><Parent>"
         "<DataSourceItem m_ItemType='z' m_Name='p' m_DataType='0' IsPredictable='0' IsKey='0'><Parent/></DataSourceItem>"
         "</Parent></DataSourceItem>",
         13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A parent, both roles and data type 7 are set so that a read which changed any of these
        // before failing would alter the text compared below.
        const auto kept = column("keep", table("mine"), true, true, 7);
        const std::string before = kept->ToString();
        EXPECT_EQ(qlmtest::errorNumber([&] { kept->FromString(c.text); }), c.error);
        EXPECT_EQ(kept->ToString(), before);
    }
    // Attributes go by position, whatever their names; a missing Parent leaves the parent.
    const auto item = column("x", table("p"));
    // The five values land in order as kind 1, name "renamed", data type 2, predictable and not
    // key.
    item->FromString("<DataSourceItem a='1' b='renamed' c='2' d='1' e='0'/>");
    EXPECT_EQ(item->Name(), "renamed");
    EXPECT_EQ(item->ItemType(), dsiTable);
    EXPECT_TRUE(item->IsPredictable());
    ASSERT_TRUE(item->Parent());
    EXPECT_EQ(item->Parent()->Name(), "p");
}

TEST(DataSourceItems, SortPutsKeysFirstAndThePredictablesLast)
{
    struct Case {
        const char* roles;  // per item: i input, k key, p predictable
        const char* expected;
    };
    // Keys come out in the reverse of the order they were added, while inputs and predictable
    // items keep theirs. For "ikpik" the items go in as A, K1, P, B, K2 and come out as K2, K1, A,
    // B, P.
    const Case cases[] = {
        {"ikpik", "K2,K1,A,B,P"},  // A, K1, P, B, K2
        {"kii", "K1,A,B"},
        {"k", "K1"},
        {"", ""},
        {"pii", "A,B,P"},
        // More predictable items than the data tree keeps: none is lost.
        {"pipik", "K1,A,B,P,Q"},  // P, A, Q, B, K1
    };
    for (const Case& c : cases) {
        DataSourceItems items;
        const auto t = table("t");
        int inputs = 0, keys = 0, predictables = 0;
        // Each kind has its own counter, so names show both role and order of adding: inputs from
        // A, predictable items from P, keys from K1.
        for (const char* r = c.roles; *r; ++r) {
            if (*r == 'i') items.Add(column(std::string(1, static_cast<char>('A' + inputs++)), t));
            if (*r == 'k') {
                ++keys;
                items.Add(column("K" + std::to_string(keys), t, false, true), "key" + std::to_string(keys));
            }
            if (*r == 'p') items.Add(column(std::string(1, static_cast<char>('P' + predictables++)), t, true));
        }
        items.Sort("");
        EXPECT_EQ(names(items), c.expected) << c.roles;
        // Keys given to Add do not survive.
        if (keys) {
            // The lookup fails with 5, the number an unknown key gives, although the item K1
            // itself is still in the collection.
            EXPECT_EQ(qlmtest::errorNumber([&] { items.Item(qlm::Variant("key1")); }), 5);
        }
    }
}

TEST(DataSourceItems, AddPositionsKeysAndErrors)
{
    DataSourceItems items;
    const auto t = table("t");
    items.Add(column("b", t));
    items.Add(column("d", t), "D");
    // The third argument inserts before a position and the fourth after one. From b, d this gives
    // a, b, d, and the next call puts c after position 2: a, b, c, d.
    items.Add(column("a", t), "", 1);
    items.Add(column("c", t), "", 0, 2);
    EXPECT_EQ(names(items), "a,b,c,d");
    EXPECT_EQ(items.Count(), 4);
    // Keys ignore case: the item added as "D" is found as "d", and adding another under "d" is
    // refused as a duplicate with 457.
    EXPECT_EQ(items.Item(qlm::Variant("d"))->Name(), "d");
    EXPECT_EQ(items.Item(qlm::Variant(3))->Name(), "c");
    EXPECT_EQ(qlmtest::errorNumber([&] { items.Add(column("e", t), "d"); }), 457);
    // Positions count from one, so with four items both 0 and 5 are out of range and give 9; an
    // unknown key gives 5 instead.
    EXPECT_EQ(qlmtest::errorNumber([&] { items.Item(qlm::Variant(0)); }), 9);
    EXPECT_EQ(qlmtest::errorNumber([&] { items.Item(qlm::Variant(5)); }), 9);
    EXPECT_EQ(qlmtest::errorNumber([&] { items.Remove(qlm::Variant("zz")); }), 5);
    items.Remove(qlm::Variant("D"));
    // Once the item under "D" is gone, position 1 is a, which leaves b and c.
    items.Remove(qlm::Variant(1));
    EXPECT_EQ(names(items), "b,c");
    DataSourceItems more;
    more.AddRange(items);
    // Adding the same range again repeats its items: the collection does not reject equal ones.
    more.AddRange(items);
    EXPECT_EQ(names(more), "b,c,b,c");
    more.Clear();
    EXPECT_EQ(more.Count(), 0);
}

TEST(DataSourceItems, TextsRoundTrip)
{
    DataSourceItems empty;
    EXPECT_EQ(empty.ToString(), "<DataSourceItems/>");
    EXPECT_TRUE(empty.IsTypeOf(empty.ToString()));
    DataSourceItems readEmpty;
    // One item is present beforehand, so reading the empty collection has to replace the contents
    // and not append to them.
    readEmpty.Add(table("x"));
    readEmpty.FromString(empty.ToString());
    EXPECT_EQ(readEmpty.Count(), 0);

    DataSourceItems three;
    three.Add(column("A&B", table("t1")));
    three.Add(column("it's", table("t2"), true));
    three.Add(column("k", table("t1"), false, true, 3));
    const std::string text = three.ToString();
    EXPECT_TRUE(three.IsTypeOf(text));
    DataSourceItems back;
    back.FromString(text);
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(names(back), "A&B,it's,k");
    // Each item is written with its own parent, so items from different tables can stand in one
    // collection and be told apart after reading.
    EXPECT_EQ(back.Item(qlm::Variant(2))->Parent()->Name(), "t2");
    EXPECT_TRUE(back.Item(qlm::Variant(2))->IsPredictable());
    EXPECT_TRUE(back.Item(qlm::Variant(3))->IsKey());
    EXPECT_EQ(back.Item(qlm::Variant(3))->DataType(), 3);
    // The items read back are new objects, so this holds only because Contains compares fields and
    // not pointers.
    for (const DataSourceItemPtr& i : three.NewEnum()) EXPECT_TRUE(back.Contains(i));
    // Contains finds a different object with equal fields.
    auto copy = std::make_shared<DataSourceItem>();
    copy->FromString(three.Item(qlm::Variant(1))->ToString());
    EXPECT_TRUE(three.Contains(copy));
    // The name matches the first item but the parent does not, and that is enough to make it a
    // different column.
    EXPECT_FALSE(three.Contains(column("A&B", table("t9"))));

    // A failed read keeps the collection as it was.
    EXPECT_EQ(qlmtest::errorNumber([&] { back.FromString("<DataSourceItems"); }), 91);
    EXPECT_EQ(qlmtest::errorNumber([&] {
                  // The first child is a valid item and the second is not. The new item must not
                  // remain in the collection once the read fails.
                  back.FromString("<DataSourceItems>" + table("new")->ToString() + "<Other a='1'/></DataSourceItems>");
              }),
              13);
    EXPECT_EQ(qlmtest::errorNumber([&] { back.FromString(table("alone")->ToString()); }), 13);
    // After three failed reads the names and their order are still those of the last good one.
    EXPECT_EQ(names(back), "A&B,it's,k");
}

}  // namespace
