// The function list's table without its window: loading, renumbering,
// weights, the show filter and its search, the automatic choice, and the
// events the host answers, in the order it relies on.
#include "Fakes.h"

#include "TAL4BaseControl/functions/FunctionTable.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using TAL4BaseControl::FunctionItem;
using TAL4BaseControl::FunctionTable;

namespace {

// Answers and records every event.
class Events : public TAL4BaseControl::IFunctionListEvents {
public:
    void AddItem(FunctionItem& item, std::int32_t& cancel) override
    {
        // The entry is logged before the answer is given, so a cancelled add still shows up in the
        // log.
        log.push_back("AddItem");
        // The caller's item is overwritten with whatever the test placed in added, so a test must
        // fill added before it calls AddCommand.
        item = added;
        cancel = addCancel;
    }
    void EditItem(FunctionItem& item, std::int32_t& cancel) override
    {
        log.push_back("EditItem");
        // The fixed body differs from the bodies built by item() and mathList(), so finding it in
        // a record proves that the edit was stored.
        item.Body = "{ return 2; }";
        cancel = 0;
    }
    void BeforeItemRemoval(std::int32_t index, bool isLast, std::int32_t& cancel) override
    {
        // The suffix is written only when isLast is set, so an exact match on the text without it
        // also proves that the flag was false.
        log.push_back("BeforeItemRemoval " + std::to_string(index) + (isLast ? " last" : ""));
        cancel = 0;
    }
    void BeforeItemUncheck(std::int32_t index, std::int32_t& cancel) override
    {
        log.push_back("BeforeItemUncheck " + std::to_string(index));
        // A listed index is refused with 2, whereas BeforeItemCheck refuses with 1. The list is
        // not used up, so the same index is refused on every further request until the test
        // changes it.
        cancel = std::find(refuseUncheck.begin(), refuseUncheck.end(), index) != refuseUncheck.end() ? 2 : 0;
    }
    void BeforeItemCheck(FunctionItem& item, std::int32_t& cancel) override
    {
        log.push_back("BeforeItemCheck " + item.symbol);
        // The counter is a budget of acceptances. With checksAllowed = 2 the first two calls see 2
        // and 1 and accept, the third sees 0 and refuses, and later calls go negative and keep
        // refusing. The default of 1 << 30 is large enough that no test runs out.
        cancel = checksAllowed-- > 0 ? 0 : 1;
    }
    void BeforeLabelEdit(std::int32_t& cancel, std::int32_t newWeight) override
    {
        // The total is read from the table while the event is still running, so the log shows
        // whether the new weight already counts when the host is asked. This needs the table
        // pointer, which SetUp sets.
        log.push_back("BeforeLabelEdit " + std::to_string(newWeight) + " total " + std::to_string(table->TotalWeight()));
        cancel = labelCancel;
    }
    void AfterLabelEdit(FunctionItem& item) override { log.push_back("AfterLabelEdit " + std::to_string(item.Weight)); }
    void Change() override { log.push_back("Change"); }
    // The flag shows the state the table passes along, so a refused check is logged as
    // "ItemChecked 0".
    void ItemChecked(FunctionItem& item) override { log.push_back(std::string("ItemChecked ") + (item.Checked ? "1" : "0")); }
    void ItemUnchecked(FunctionItem& item) override
    {
        log.push_back(std::string("ItemUnchecked ") + (item.Checked ? "1" : "0"));
    }
    void GetDefaults() override { log.push_back("GetDefaults"); }
    void LimitReached() override { log.push_back("LimitReached"); }

    int count(const std::string& prefix) const
    {
        // rfind with position 0 can match only at the start of the string, so this is a prefix
        // test: "BeforeItemCheck" counts the entries for every symbol.
        return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
    }

    // Not owned; it points at the table of the same fixture and is read only in BeforeLabelEdit.
    FunctionTable* table = nullptr;
    std::vector<std::string> log;
    std::vector<std::int32_t> refuseUncheck;
    int checksAllowed = 1 << 30;
    std::int32_t labelCancel = 0;
    std::int32_t addCancel = 0;
    FunctionItem added;
};

// Builds one item element in the form that Value and UpdateList read. The texts go in without
// escaping, so name, symbol and body must not hold characters that are special in XML.
std::string item(int idx, const std::string& name, int arity, bool selected, bool editable, const std::string& symbol,
                 int weight, int type, const std::string& body = "{ return 1; }")
{
    return "<item idx=\"" + std::to_string(idx) + "\" name=\"" + name + "\" arity=\"" + std::to_string(arity) +
           "\" selected=\"" + (selected ? "1" : "0") + "\" editable=\"" + (editable ? "1" : "0") +
           "\" shortdef=\"def\" symbol=\"" + symbol + "\" weight=\"" + std::to_string(weight) + "\" itemtype=\"" +
           std::to_string(type) + "\" paramlst=\"(x0)\">" + body + "</item>";
}

class FunctionTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both directions are linked before a test body runs: the recorder can query the table,
        // and the table can raise its events.
        events.table = &table;
        table.setEvents(&events);
    }
    // A math list with "+", "-", "*" selected and the given DDFs after them.
    void mathList(int ddfs = 0)
    {
        table.Init(0, "DDFs", true);
        std::string xml = "<Dynamic>" + item(0, "Addition", 2, true, false, "+", 1, 0) +
                          item(1, "Subtraction", 2, true, false, "-", 1, 0) +
                          item(2, "Multiplication", 2, true, false, "*", 1, 0);
        // Each DDF gets its own body, "{ return x0 + i; }", so a test can still recognise a
        // function after its name, symbol and index have been renumbered.
        for (int i = 0; i < ddfs; ++i)
            xml += item(1000 + i, "Dynamic UDF" + std::to_string(i), 1, true, true, "DDF" + std::to_string(i), 1, 1,
                        "{ return x0 + " + std::to_string(i) + "; }");
        table.Value(xml + "</Dynamic>");
        // Loading may leave entries of its own; clearing them lets the tests compare the whole log
        // with the events of a single action.
        events.log.clear();
    }
    // Searches the shown rows, not the records, so -1 can also mean that the filter hides the
    // function. A row number is good only until the rows change, which is why tests look it up
    // again.
    int rowOf(const std::string& symbol) const
    {
        for (int i = 0; i < table.Count(); ++i)
            if (table.rows()[static_cast<std::size_t>(i)].symbol == symbol) return i;
        return -1;
    }
    // Reads the stored record whether or not the filter shows it. The symbol must exist, because
    // the slot is used as an index without a check.
    const FunctionItem& record(const std::string& symbol) const
    {
        return table.records()[static_cast<std::size_t>(table.SlotOfSymbol(symbol))];
    }

    FunctionTable table;
    Events events;
};

TEST(FunctionListLike, PatternCharactersAndMalformedPatterns)
{
    // The cases pin the pattern rules: * takes any run, even an empty one, ? exactly one
    // character, # one digit, [A-C] one character of the range and [!A-C] one outside it. An
    // unclosed bracket matches nothing instead of raising an error.
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"SUBTRACTION", "*SU*", true},   {"ADDITION", "*SU*", false},   {"ADDITION", "**", true},
        {"LOG10", "*G#*", true},         {"LOGX", "*G#", false},         {"SIN", "S?N", true},
        {"SN", "S?N", false},            {"COS", "[A-C]OS", true},       {"DOS", "[A-C]OS", false},
        {"DOS", "[!A-C]OS", true},       {"ATAN", "*[", false},          {"ATAN", "[AT*", false},
        {"", "*", true},
    };
    for (const Case& c : cases) EXPECT_EQ(TAL4BaseControl::LikeMatch(c.text, c.pattern), c.match) << c.text << " " << c.pattern;
}

TEST_F(FunctionTableTest, InitLoadsTheCatalogueButShowsNoRowsUntilValue)
{
    table.Init(0, "DDFs", true);
    EXPECT_EQ(table.Count(), 0);
    // Only a lower bound, so the test does not depend on the exact size of the catalogue.
    EXPECT_GT(table.Functions(), 200);
    EXPECT_EQ(table.records()[0].symbol, "+");
    EXPECT_EQ(table.records()[0].Index, 0);
    EXPECT_EQ(table.FilterEntries().back(), "DDFs Only");
    // Even a document without items builds the rows, and with no filter set every loaded function
    // gets one.
    table.Value("<Dynamic/>");
    EXPECT_EQ(table.Count(), table.Functions());

    table.Init(2, "DDFs", false);
    EXPECT_EQ(table.records()[0].symbol, "Not");
    EXPECT_EQ(table.FilterEntries().size(), 3u);
    table.Init(1);
    EXPECT_EQ(table.Functions(), 0);
}

TEST_F(FunctionTableTest, ValueMergesOnTheMathListAndAppendsOnTheUdfList)
{
    mathList(1);
    EXPECT_EQ(table.SelectedCount(), 4);
    // Taken before the second Value call, so an item that was appended instead of merged would
    // show up as a higher count.
    const int functions = table.Functions();
    // The same XML again changes nothing for the built-in functions.
    table.Value("<Dynamic>" + item(0, "Addition", 2, true, false, "+", 3, 0) + "</Dynamic>");
    EXPECT_EQ(table.Functions(), functions);
    EXPECT_EQ(record("+").Weight, 3);
    // Functions checked before and absent from the XML stay checked.
    EXPECT_TRUE(record("-").Checked);
    // A merge reads the weight, not the item's own selected flag.
    table.Value("<Dynamic>" + item(3, "Division", 2, false, false, "/", 2, 0) + "</Dynamic>");
    // The item came with selected="0" and weight 2, so the check can only stem from the weight.
    EXPECT_TRUE(record("/").Checked);

    table.Init(1);
    const std::string udfs = "<Static>" + item(2000, "Static UDF0", 0, true, true, "UDF0", 1, 2) + "</Static>";
    table.Value(udfs);
    table.Value(udfs);
    // The UDF list does not merge: the same document given twice yields two records. The second
    // carries UDF0 and 2000 in the XML but is renumbered to UDF1 and 2001 from its place in the
    // table.
    EXPECT_EQ(table.Functions(), 2);
    // Names and symbols follow the table order.
    EXPECT_EQ(table.records()[1].symbol, "UDF1");
    EXPECT_EQ(table.records()[1].Index, 2001);
}

TEST_F(FunctionTableTest, RemovingTheSecondOfFiveDdfsRenumbersTheLaterOnes)
{
    mathList(5);
    // The slot is remembered before the removal, because afterwards the symbols have moved to
    // other functions and can no longer identify the old places.
    const int first = table.SlotOfSymbol("DDF0");
    table.ClickRow(rowOf("DDF1"));
    EXPECT_TRUE(table.commands().remove);
    // Drops what the click logged, so that the removal question is the first entry.
    events.log.clear();
    table.RemoveCommand();
    EXPECT_EQ(events.log.front(), "BeforeItemRemoval 1001");
    // Five DDFs less one leaves DDF0 to DDF3, so the next free number is 4.
    EXPECT_EQ(table.NextDFSymbolNumber(), 4);
    // The fourth DDF (DDF3, 1003) is now the third (DDF2, 1002) and holds the old fourth body.
    const FunctionItem& third = table.records()[static_cast<std::size_t>(first + 2)];
    EXPECT_EQ(third.symbol, "DDF2");
    EXPECT_EQ(third.Index, 1002);
    EXPECT_EQ(third.Body, "{ return x0 + 3; }");
    // The slot the last DDF left is empty, keeps its index and says why.
    const int gone = first + 4;
    EXPECT_TRUE(table.records()[static_cast<std::size_t>(gone)].Name.empty());
    // An emptied slot can be told from one that was never filled: the next slot is empty too but
    // does not report a removal.
    EXPECT_TRUE(table.EmptiedByRemoval(gone));
    EXPECT_FALSE(table.EmptiedByRemoval(gone + 1));
    // Removing the last one tells the host so.
    table.ClickRow(rowOf("DDF3"));
    table.RemoveCommand();
    // One more event follows the question, so the question is the last entry but one.
    EXPECT_EQ(events.log[events.log.size() - 2], "BeforeItemRemoval 1003 last");
}

TEST_F(FunctionTableTest, RemovingTheOnlyRecordEmptiesTheTable)
{
    table.Init(1);
    table.Value("<Static>" + item(2000, "Static UDF0", 0, true, true, "UDF0", 1, 2) + "</Static>");
    table.ClickRow(0);
    table.RemoveCommand();
    EXPECT_EQ(table.Functions(), 0);
    EXPECT_EQ(table.Count(), 0);
}

TEST_F(FunctionTableTest, NextIndexLooksAtEverySlot)
{
    table.Init(1);
    // With no UDF in the table the numbering starts at its base, 2000.
    EXPECT_EQ(table.NextIndex(TAL4objs::ftUDF), 2000);
    EXPECT_EQ(table.NextIndex(TAL4objs::ftNative), 1);  // empty slots carry 0
    table.Init(0);
    table.Value("<Dynamic>" + item(1000, "a", 1, true, true, "a", 1, 1) + item(1002, "b", 1, true, true, "b", 1, 1) +
                "</Dynamic>");
    // Value renumbers the DDFs when it rebuilds.
    EXPECT_EQ(table.NextIndex(TAL4objs::ftDDF), 1002);
}

TEST_F(FunctionTableTest, TypedWeightsRoundHalvesToEvenAndRefuseWhatIsNoWeight)
{
    mathList();
    // The default locale is shared by the whole process, so it is saved here and put back at the
    // end. The loop uses EXPECT and not ASSERT, because a failing ASSERT would return early and
    // leave German set for later tests.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German));
    const int row = rowOf("*");
    // The cases build on each other: a refused text must leave the weight of the case before it,
    // hence the 4 beside "abc" and "-3". The comma is the German decimal sign, so "2,5" rounds
    // down to 2 and "3,5" up to 4.
    struct Case {
        const char* text;
        bool accepted;
        int weight;
    } cases[] = {{"2,5", true, 2}, {"3,5", true, 4}, {"abc", false, 4}, {"-3", false, 4}, {"7", true, 7}};
    for (const Case& c : cases) {
        EXPECT_EQ(table.EditWeight(row, c.text), c.accepted) << c.text;
        EXPECT_EQ(record("*").Weight, c.weight) << c.text;
        // The shown row holds its own weight beside the record, and both must agree after an
        // accepted as well as a refused edit.
        EXPECT_EQ(table.rows()[static_cast<std::size_t>(row)].Weight, c.weight) << c.text;
    }
    QLocale::setDefault(saved);
}

TEST_F(FunctionTableTest, AWeightEditRaisesItsEventsInOrderAndAVetoPutsTheOldWeightBack)
{
    mathList();
    const int row = rowOf("+");
    ASSERT_TRUE(table.EditWeight(row, "5"));
    // The total of 7 is 5 + 1 + 1: the new weight is already stored when BeforeLabelEdit is
    // raised. A veto therefore has to restore the old weight, not merely skip the change.
    EXPECT_EQ(events.log, (std::vector<std::string>{"BeforeItemCheck +", "ItemChecked 1", "BeforeLabelEdit 5 total 7",
                                                    "AfterLabelEdit 5"}));
    events.log.clear();
    events.labelCancel = 1;
    EXPECT_FALSE(table.EditWeight(row, "9"));
    EXPECT_EQ(events.count("AfterLabelEdit"), 0);
    EXPECT_EQ(record("+").Weight, 5);
    EXPECT_EQ(table.rows()[static_cast<std::size_t>(row)].Weight, 5);
    EXPECT_EQ(table.TotalWeight(), 7);
    // Any other answer than 1 lets it pass.
    events.labelCancel = 2;
    EXPECT_TRUE(table.EditWeight(row, "6"));
    EXPECT_EQ(table.TotalWeight(), 8);
}

TEST_F(FunctionTableTest, ARefusedCheckOnAWeightEditKeepsASelectedFunctionSelected)
{
    mathList();
    // With no budget left the very first check request is refused, even for a function that is
    // already selected.
    events.checksAllowed = 0;
    EXPECT_FALSE(table.EditWeight(rowOf("-"), "3"));
    EXPECT_TRUE(record("-").Checked);
    EXPECT_EQ(record("-").Weight, 1);
    // An unselected function stays unselected.
    EXPECT_FALSE(table.EditWeight(rowOf("/"), "3"));
    EXPECT_FALSE(record("/").Checked);
    EXPECT_EQ(record("/").Weight, 0);
}

TEST_F(FunctionTableTest, TypingZeroOrUncheckingAsksAndARefusalKeepsTheSelection)
{
    mathList();
    events.refuseUncheck = {0};
    ASSERT_TRUE(table.EditWeight(rowOf("+"), "4"));
    // A typed 0 is handled as a request to uncheck, so the host is asked and its refusal leaves
    // weight 4 in place.
    EXPECT_FALSE(table.EditWeight(rowOf("+"), "0"));
    EXPECT_TRUE(record("+").Checked);
    EXPECT_EQ(record("+").Weight, 4);
    EXPECT_FALSE(table.vetoed());
    events.log.clear();
    table.ClickCheck(rowOf("+"), false);
    // ItemUnchecked is raised even after a refusal; the 1 tells the host that the function is
    // still checked.
    EXPECT_EQ(events.log, (std::vector<std::string>{"BeforeItemUncheck 0", "ItemUnchecked 1"}));
    EXPECT_TRUE(record("+").Checked);
    // Accepted: weight 0, unselected; under "Selected Only" the row goes.
    table.setFilter(FunctionTable::ShowSelected);
    ASSERT_EQ(table.Count(), 3);
    table.ClickCheck(rowOf("-"), false);
    EXPECT_EQ(table.Count(), 2);
    EXPECT_EQ(rowOf("-"), -1);
    EXPECT_EQ(record("-").Weight, 0);
    table.ClickCheck(rowOf("+"), false);  // refused: stays
    EXPECT_EQ(table.Count(), 2);
}

TEST_F(FunctionTableTest, ACheckRaisesItsEventsAndARefusalLeavesTheBoxClear)
{
    mathList();
    events.checksAllowed = 0;
    table.ClickCheck(rowOf("/"), true);
    EXPECT_EQ(events.log, (std::vector<std::string>{"BeforeItemCheck /", "ItemChecked 0"}));
    EXPECT_FALSE(record("/").Checked);
    events.checksAllowed = 1;
    table.ClickCheck(rowOf("/"), true);
    EXPECT_TRUE(record("/").Checked);
    // Checking a box gives the function, which had weight 0, a weight of 1.
    EXPECT_EQ(record("/").Weight, 1);
    EXPECT_EQ(table.selectedRow(), rowOf("/"));
}

TEST_F(FunctionTableTest, RandomWithAFixedSeedAddsOneWeightPerDrawWithinTheArity)
{
    table.Init(0, "DDFs", true);
    table.Value("<Dynamic/>");
    table.setRandomSeed(42);
    table.setSelectorFunctions(40);
    table.setSelectorMaxArity(1);
    table.Random();
    EXPECT_EQ(table.TotalWeight(), 40);
    // The host is asked only when a draw selects a new function. Drawing it again just adds
    // weight, so the requests equal the selected functions while the total equals the 40 draws.
    EXPECT_EQ(events.count("BeforeItemCheck"), table.SelectedCount());
    EXPECT_LT(table.SelectedCount(), 40);  // some drawn twice
    for (const FunctionItem& f : table.records()) {
        if (f.Checked) {
            EXPECT_EQ(f.Arity, 1) << f.symbol;
        }
    }
    // The same seed makes the same choice.
    const std::vector<FunctionItem> first = table.GetFunctions();
    table.ClearSelection();
    // The seed is not set again here, so a fixed seed must restart the sequence on each call to
    // Random.
    table.Random();
    const std::vector<FunctionItem> second = table.GetFunctions();
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].Weight, second[i].Weight);
    // A refusal ends the choice at once.
    table.ClearSelection();
    events.checksAllowed = 2;
    table.Random();
    // Two draws of new functions are accepted and the third request is refused, which leaves
    // exactly two selected although 40 draws were asked for.
    EXPECT_EQ(table.SelectedCount(), 2);
}

TEST_F(FunctionTableTest, RandomWithNoUsedRecordsDoesNothing)
{
    table.Init(1);
    table.Random();
    EXPECT_TRUE(events.log.empty());
}

TEST_F(FunctionTableTest, SelectAllSelectsOnlyWhatTheFilterShows)
{
    table.Init(0, "DDFs", true);
    table.Value("<Dynamic/>");
    // The arity filters have consecutive values, so adding 1 to the one for arity 1 gives the one
    // for arity 2.
    table.setFilter(FunctionTable::ShowArity1 + 1);  // "Arity 2 Only"
    // Guards the comparison below, which would also hold if the filter showed nothing.
    ASSERT_GT(table.Count(), 10);
    table.SelectAll();
    EXPECT_EQ(table.SelectedCount(), table.Count());
    for (const FunctionItem& f : table.records()) {
        if (f.Checked) {
            EXPECT_EQ(f.Arity, 2);
        }
    }
    EXPECT_EQ(events.log.back(), "Change");
}

TEST_F(FunctionTableTest, ClearStopsAtTheFirstRefusal)
{
    mathList();
    // Index 1 is "-". The clearing runs in table order, so "+" is already gone when the refusal
    // comes and "*" is never reached.
    events.refuseUncheck = {1};
    table.ClearSelection();
    EXPECT_FALSE(record("+").Checked);
    EXPECT_TRUE(record("-").Checked);
    EXPECT_TRUE(record("*").Checked);
}

TEST_F(FunctionTableTest, SearchMatchesNamesInEitherCase)
{
    mathList();
    table.setFilter(FunctionTable::ShowSearch);
    EXPECT_TRUE(table.searchEnabled());
    table.setSearchText("");
    table.Search();
    EXPECT_EQ(table.Count(), table.Functions());
    table.setSearchText("ul");
    table.Search();
    // Without this the loop below would pass on an empty list.
    ASSERT_GT(table.Count(), 0);
    for (const FunctionItem& f : table.rows())
        EXPECT_TRUE(QString::fromStdString(f.Name).contains("ul", Qt::CaseInsensitive)) << f.Name;
    // The unclosed bracket makes a malformed pattern, which leaves no rows instead of raising an
    // error.
    table.setSearchText("[ab");
    table.Search();
    EXPECT_EQ(table.Count(), 0);
    table.setFilter(FunctionTable::ShowAll);
    EXPECT_FALSE(table.searchEnabled());
}

TEST_F(FunctionTableTest, WeightsNeverGoBelowOneAndAddWeightReachesHiddenRows)
{
    mathList();
    table.ReduceWeight();
    // All three weights are 1 already, so reducing them leaves the total at 3.
    EXPECT_EQ(table.TotalWeight(), 3);
    table.setFilter(FunctionTable::ShowArity1);
    table.AddWeight();
    // "+" has arity 2 and is hidden by this filter, yet its weight rises from 1 to 2.
    EXPECT_EQ(record("+").Weight, 2);
}

TEST_F(FunctionTableTest, TheWeightLimitHoldsForAddWeightRandomAndMerges)
{
    mathList();
    table.setWeightLimit(4);
    table.AddWeight();
    // The total starts at 3 and one more for each of the three functions would give 6. The limit
    // stops it after the first step, with a single notice to the host.
    EXPECT_EQ(table.TotalWeight(), 4);
    EXPECT_EQ(events.count("LimitReached"), 1);
    table.setRandomSeed(1);
    table.setSelectorFunctions(10);
    table.setSelectorMaxArity(2);
    // The host refuses new functions at the limit; the weights of selected
    // ones that are drawn again stop there too.
    events.checksAllowed = 0;
    table.Random();
    EXPECT_LE(table.TotalWeight(), 4);
    table.Value("<Dynamic>" + item(3, "Division", 2, true, false, "/", 3, 0) + "</Dynamic>");
    EXPECT_FALSE(record("/").Checked);
    EXPECT_EQ(table.TotalWeight(), 4);
    table.UpdateList("<Dynamic>" + item(3, "Division", 2, true, false, "/", 3, 0) + "</Dynamic>");
    EXPECT_FALSE(record("/").Checked);
    // A lower bound, since the number of notices raised during the random draws is not fixed here.
    EXPECT_GE(events.count("LimitReached"), 3);
}

TEST_F(FunctionTableTest, UpdateListSelectsBuiltInsAndStopsAtAnUnknownSymbol)
{
    mathList();
    table.UpdateList("<Dynamic>" + item(3, "Division", 2, true, false, "/", 2, 0) + "</Dynamic>");
    EXPECT_TRUE(record("/").Checked);
    EXPECT_EQ(table.rows()[static_cast<std::size_t>(rowOf("/"))].Weight, 2);
    // On the math list an unknown symbol is an error with this number. The UDF list below takes
    // the same document without one; an exception there would fail the test.
    EXPECT_EQ(fakes::errorOf([&] {
                  table.UpdateList("<Dynamic>" + item(9, "x", 2, true, false, "nosuch", 1, 0) + "</Dynamic>");
              }),
              31000);
    table.Init(1);
    table.UpdateList("<Dynamic>" + item(9, "x", 2, true, false, "nosuch", 1, 0) + "</Dynamic>");
}

TEST_F(FunctionTableTest, AddAndEditGoThroughTheHost)
{
    mathList(1);
    events.added.Name = "DDF1";
    events.added.symbol = "DDF1";
    events.added.ItemType = TAL4objs::ftDDF;
    events.added.Checked = events.added.Editable = true;
    events.added.Weight = 1;
    events.added.Arity = 2;
    table.AddCommand();
    // The table sets the index and the name itself: the host's "DDF1" becomes "Dynamic UDF1", and
    // 1001 follows the 1000 of DDF0.
    EXPECT_EQ(record("DDF1").Index, 1001);
    EXPECT_EQ(record("DDF1").Name, "Dynamic UDF1");
    EXPECT_EQ(table.status(), 4);
    events.addCancel = 1;
    table.AddCommand();
    // DDF0 and DDF1 are still the only ones, so the cancelled add used up no number.
    EXPECT_EQ(table.NextDFSymbolNumber(), 2);

    // Built-in rows offer no editing; DDF rows do.
    table.ClickRow(rowOf("+"));
    EXPECT_FALSE(table.commands().edit);
    table.ClickRow(rowOf("DDF0"));
    EXPECT_TRUE(table.commands().edit);
    table.DoubleClickRow(rowOf("DDF0"));
    EXPECT_EQ(record("DDF0").Body, "{ return 2; }");
}

TEST_F(FunctionTableTest, AFullTableAddsNothing)
{
    table.Init(1);
    std::string xml = "<Static>";
    // Three items more than there are slots; the surplus is dropped without an error.
    for (int i = 0; i < FunctionTable::kSlots + 3; ++i) xml += item(2000 + i, "u", 0, true, true, "u", 1, 2);
    table.Value(xml + "</Static>");
    EXPECT_EQ(table.Functions(), FunctionTable::kSlots);
    events.added.Name = "UDF9";
    events.added.ItemType = TAL4objs::ftUDF;
    table.AddCommand();
    EXPECT_EQ(table.Functions(), FunctionTable::kSlots);
    // The log was not cleared in this test, so this covers the loading as well as the add.
    EXPECT_EQ(events.count("Change"), 0);
}

TEST_F(FunctionTableTest, StatesFollowEnableAndTheListKind)
{
    table.Init(1);
    EXPECT_FALSE(table.commands().edit);
    table.Value("<Static>" + item(2000, "u", 0, true, true, "UDF0", 1, 2) + "</Static>");
    table.Enable(true);
    EXPECT_TRUE(table.commands().edit);
    table.Enable(false);
    EXPECT_EQ(table.status(), 5);
    EXPECT_FALSE(table.commands().add);
    EXPECT_FALSE(table.commands().list);
    EXPECT_EQ(table.selectedRow(), -1);
}

TEST_F(FunctionTableTest, SelectorBoxesStayInRange)
{
    FunctionTable::Settings s;
    s.functionsMax = 30;
    s.arityMax = 4;
    // The limits are set before Init, so the boxes work within 1 to 30 functions and 1 to 4 arity.
    table.Configure(s);
    table.Init(0);
    // The first argument picks the box, 1 for the arity and 0 for the number of functions. Values
    // outside the range move to its nearest end, so "0" becomes 1 and "9" becomes 4, while text
    // that is no number gives 1.
    table.SelectorTextChanged(1, "0");
    EXPECT_EQ(table.SelectorMaxArity(), 1);
    table.SelectorTextChanged(1, "9");
    EXPECT_EQ(table.SelectorMaxArity(), 4);
    table.SelectorTextChanged(0, "x");
    EXPECT_EQ(table.SelectorFunctions(), 1);
    table.setSelectorFunctions(-999999);
    EXPECT_EQ(table.SelectorFunctions(), 1);
    table.setSelectorFunctions(12);
    EXPECT_EQ(table.SelectorFunctions(), 12);
}

}  // namespace
