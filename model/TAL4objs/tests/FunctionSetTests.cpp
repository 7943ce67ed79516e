// The function set: document, lookups, script block, linking functions and
// its rows in the FunctionSet table.
#include "TAL4objs/FunctionSet.h"

#include "TestRuns.h"
#include "qlmtest/Errors.h"
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

using namespace TAL4objs;
using tal4objs_test::scalar;
using tal4objs_test::streamOf;

namespace {

// Builds an item whose texts follow from its index, so a test can tell items apart in generated
// output: index 4 gives the name f4, the body body4 and the short definition short4. Editable and
// ParameterList keep their defaults. The type set here is only the item's own field; the part of
// the set it goes to is chosen by the second argument of AddFunction.
FunctionItem item(std::int32_t index, const std::string& symbol, std::int32_t arity, bool checked = true,
                  FunctionType type = ftNative)
{
    FunctionItem f;
    f.Index = index;
    f.Name = "f" + std::to_string(index);
    f.symbol = symbol;
    f.Arity = arity;
    f.Checked = checked;
    f.Weight = 1;
    f.ItemType = type;
    f.Body = "body" + std::to_string(index);
    f.ShortDefinition = "short" + std::to_string(index);
    return f;
}

// A set ready for use. Init wants both the Dynamic and the Static element, even when they are
// empty. The document it reads is local and gone on return, so the set cannot depend on it
// afterwards.
std::shared_ptr<FunctionSet> emptySet()
{
    auto fs = std::make_shared<FunctionSet>();
    pugi::xml_document run;
    run.load_string("<Run><FunctionSet><Dynamic/><Static/></FunctionSet></Run>");
    fs->Init(run);
    return fs;
}

// Joins the attribute names in document order. Each name is followed by a space, the last one too,
// which is why the expected texts end in one.
std::string attributeNames(const pugi::xml_node& node)
{
    std::string out;
    for (auto a : node.attributes()) out += std::string(a.name()) + " ";
    return out;
}


}  // namespace

// Empty means that Init has run on a document with both parts and no items. Init alone does not
// make the set dirty.
TEST(FunctionSet, AnEmptySet)
{
    auto fs = emptySet();
    EXPECT_EQ(fs->FunctionsCount(), 0);
    EXPECT_EQ(fs->MaxArity(), 0);
    EXPECT_EQ(fs->DFScriptBlock(), "");
    EXPECT_FALSE(fs->UseUDFs());
    EXPECT_FALSE(fs->HasSelectedFunctions());
    EXPECT_EQ(fs->ToString(), FunctionSet::kEmptyDocument);
    EXPECT_FALSE(fs->IsDirty());

    // Without Init there is no document to count in, and the call raises 91 instead of returning
    // 0.
    FunctionSet none;
    EXPECT_EQ(qlmtest::errorNumber([&] { none.DynamicFunctionsCount(); }), 91);
    pugi::xml_document bad;
    // The Static part is missing here, and below the whole FunctionSet element; both give the same
    // error.
    bad.load_string("<Run><FunctionSet><Dynamic/></FunctionSet></Run>");
    EXPECT_EQ(qlmtest::errorNumber([&] { none.Init(bad); }), fseMissingFunctionSet);
    bad.load_string("<Other/>");
    EXPECT_EQ(qlmtest::errorNumber([&] { none.Init(bad); }), fseMissingFunctionSet);
}

TEST(FunctionSet, ItemsCarryTheTenAttributesInOrder)
{
    auto fs = emptySet();
    fs->AddFunction(item(0, "+", 2), ftNative);
    ASSERT_EQ(fs->DynamicFunctions().size(), 1u);
    // A pugixml node is a handle to the element, not a copy. Reading its attributes again after
    // UpdateFunction therefore shows whether the update kept this element and the order of its
    // attributes.
    const auto node = fs->DynamicFunctions().front();
    EXPECT_EQ(attributeNames(node), "idx name arity selected editable shortdef symbol weight itemtype paramlst ");
    EXPECT_STREQ(node.text().get(), "body0");
    EXPECT_TRUE(fs->IsDirty());

    // The index picks the item to update, so it must stay 0. The body follows from the index in
    // item() and is body0 before and after.
    FunctionItem changed = item(0, "plus", 3, false);
    changed.Editable = true;
    changed.ParameterList = "(a, b, c)";
    fs->UpdateFunction(changed);
    EXPECT_EQ(attributeNames(node), "idx name arity selected editable shortdef symbol weight itemtype paramlst ");
    const FunctionItem back = fs->GetItemFromIndex(0);
    EXPECT_EQ(back.symbol, "plus");
    EXPECT_EQ(back.Arity, 3);
    EXPECT_FALSE(back.Checked);
    EXPECT_TRUE(back.Editable);
    EXPECT_EQ(back.ParameterList, "(a, b, c)");
    EXPECT_EQ(back.Body, "body0");
}

TEST(FunctionSet, IndexesAreUniqueOverBothParts)
{
    auto fs = emptySet();
    // Index 5 is taken in the Static part, and the Dynamic part must then refuse it as well.
    fs->AddFunction(item(5, "u", 0, true, ftUDF), ftUDF);
    EXPECT_EQ(fs->StaticFunctionsCount(), 1);
    EXPECT_TRUE(fs->ExistsIndex(5));
    std::string description;
    EXPECT_EQ(qlmtest::errorNumber([&] { fs->AddFunction(item(5, "x", 2), ftNative); }, &description), fseDuplicateFunction);
    EXPECT_EQ(description, "Cannot add a function that is already in the Function Set");
    EXPECT_EQ(fs->FunctionsCount(), 1);
    fs->DeleteFunction(5);
    EXPECT_EQ(fs->StaticFunctionsCount(), 0);

    // The flag is cleared first, so that it shows whether deleting an index nobody has counts as a
    // change. It does not, and it raises no error either, unlike the lookups below.
    fs->setIsDirty(false);
    fs->DeleteFunction(77);
    EXPECT_FALSE(fs->IsDirty());
    EXPECT_EQ(qlmtest::errorNumber([&] { fs->GetSymbol(42); }, &description), fseFunctionNotFound);
    EXPECT_EQ(description, "Function not found. Index: 42");
    EXPECT_EQ(qlmtest::errorNumber([&] { fs->GetIndex("?"); }, &description), fseFunctionNotFound);
    EXPECT_EQ(description, "Illegal symbol ?");
}

TEST(FunctionSet, QueriesReadTheDocumentAsItStands)
{
    auto fs = emptySet();
    fs->AddFunction(item(0, "+", 2), ftNative);
    fs->AddFunction(item(1, "sq", 4, false), ftNative);
    fs->AddFunction(item(2, "ddf", 3, true, ftDDF), ftDDF);
    fs->AddFunction(item(3, "ddf2", 2, false, ftDDF), ftDDF);
    FunctionItem udf = item(4, "udf", 0, true, ftUDF);
    udf.ParameterList = "(ignored)";
    fs->AddFunction(udf, ftUDF);
    fs->AddFunction(item(6, "udf2", 9, true, ftUDF), ftUDF);
    // Position 2 among the Dynamic nodes is the item with index 2. Its parameter list is changed
    // in the document itself, and the script block has to pick that up.
    fs->DynamicFunctions()[2].attribute("paramlst").set_value("(a, b, c)");

    EXPECT_EQ(fs->MaxArity(), 3);  // unselected and static items do not count
    // Only selected script functions are written: f3 is unselected, and f0 and f1 are native. A
    // Dynamic function keeps its parameter list, while a Static one gets "()" whatever its list
    // says, as f4 shows. Nothing separates the list from the body.
    EXPECT_EQ(fs->DFScriptBlock(), "function f2(a, b, c)body2\r\nfunction f4()body4\r\nfunction f6()body6\r\n");
    EXPECT_TRUE(fs->UseUDFs());
    std::vector<std::int32_t> order;
    for (const auto& f : fs->FunctionItems()) order.push_back(f.Index);
    EXPECT_EQ(order, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 6}));
    EXPECT_EQ(fs->GetIndex("sq"), 1);
    EXPECT_FALSE(fs->IsSelected(1));

    // A leading zero is another text.
    fs->DynamicFunctions()[0].attribute("idx").set_value("00");
    EXPECT_FALSE(fs->ExistsIndex(0));
}

// Lookups by index and by symbol, asked before and after each kind of change,
// find what the document holds at that moment: the first item of that idx or
// symbol, Dynamic before Static.
TEST(FunctionSet, LookupsFollowEveryChange)
{
    auto fs = emptySet();
    // Both helpers ask whether the item exists before fetching it, because the getters raise an
    // error for an absent one. Absence then reads as "(none)" or -1, and each check also exercises
    // the Exists call.
    auto symbolOf = [&](std::int32_t index) { return fs->ExistsIndex(index) ? fs->GetItemFromIndex(index).symbol : "(none)"; };
    auto indexOf = [&](const std::string& symbol) { return fs->ExistsSymbol(symbol) ? fs->GetIndex(symbol) : -1; };
    EXPECT_EQ(symbolOf(0), "(none)");
    fs->AddFunction(item(0, "+", 2), ftNative);
    fs->AddFunction(item(5, "u", 0, true, ftUDF), ftUDF);
    fs->AddFunction(item(1, "u", 2, true, ftDDF), ftDDF);  // the same symbol, but Dynamic: found first
    EXPECT_EQ(symbolOf(0), "+");
    EXPECT_EQ(indexOf("u"), 1);
    EXPECT_EQ(fs->GetItemFromSymbol("u").Arity, 2);
    // Sharing a symbol does not disturb the lookup by index: 5 still finds the Static item.
    EXPECT_EQ(fs->GetSymbol(5), "u");

    // Updated: the record and both lookups follow.
    FunctionItem changed = item(1, "v", 3, false, ftDDF);
    fs->UpdateFunction(changed);
    EXPECT_EQ(symbolOf(1), "v");
    EXPECT_EQ(fs->GetItemFromIndex(1).Arity, 3);
    EXPECT_FALSE(fs->IsSelected(1));
    // Once the Dynamic item gives up "u", the Static item that was hidden behind it is the first
    // match.
    EXPECT_EQ(indexOf("u"), 5);
    EXPECT_EQ(indexOf("v"), 1);
    // Index 1 is present, so this replaces the item where AddFunction would raise the duplicate
    // error.
    fs->AddUpdate(item(1, "w", 1, true, ftDDF), ftDDF);
    EXPECT_EQ(indexOf("w"), 1);
    EXPECT_EQ(indexOf("v"), -1);

    // Deleted, and added again at the end.
    fs->DeleteFunction(0);
    EXPECT_EQ(symbolOf(0), "(none)");
    EXPECT_EQ(indexOf("+"), -1);
    EXPECT_EQ(qlmtest::errorNumber([&] { fs->GetItemFromIndex(0); }), fseFunctionNotFound);
    fs->AddFunction(item(0, "*", 2), ftNative);
    EXPECT_EQ(symbolOf(0), "*");
    EXPECT_EQ(fs->DynamicFunctions().back().attribute("symbol").value(), std::string("*"));

    // Set through a node the set handed out.
    FunctionItem viaNode = fs->GetItemFromIndex(5);
    viaNode.symbol = "x";
    fs->SetNodeFromItem(viaNode, fs->FromIndex(5));
    EXPECT_EQ(indexOf("x"), 5);
    EXPECT_EQ(indexOf("u"), -1);

    // Edited by the caller through the nodes it was given.
    fs->StaticSet().first_child().attribute("idx").set_value("8");
    // The set was not told of this edit, so an answer remembered from an earlier lookup would be
    // wrong here.
    EXPECT_EQ(symbolOf(5), "(none)");
    EXPECT_EQ(symbolOf(8), "x");
    pugi::xml_node moved = fs->DynamicSet().first_child();
    fs->DynamicSet().append_move(moved);  // reordered: "*" (0) first, then "w" (1)
    // Items 0 and 1 now both have the symbol "w", and document order decides: 0 is found until its
    // element is removed, then 1.
    fs->DynamicFunctions()[0].attribute("symbol").set_value("w");
    EXPECT_EQ(indexOf("w"), 0);
    fs->DynamicSet().remove_child(fs->DynamicSet().first_child());
    EXPECT_EQ(indexOf("w"), 1);
    EXPECT_EQ(symbolOf(0), "(none)");

    // Another document, read from a run's or from a run file.
    pugi::xml_document run;
    run.load_string("<Run><FunctionSet><Dynamic><item idx=\"3\" name=\"n\" arity=\"2\" selected=\"1\" editable=\"0\" "
                    "shortdef=\"s\" symbol=\"-\" weight=\"1\" itemtype=\"0\" paramlst=\"\">d</item></Dynamic><Static/>"
                    "</FunctionSet></Run>");
    // Init on a set in use replaces its whole content; nothing of the earlier items may be found
    // afterwards.
    fs->Init(run);
    EXPECT_EQ(symbolOf(1), "(none)");
    EXPECT_EQ(symbolOf(3), "-");
    EXPECT_EQ(fs->GetItemFromIndex(3).Body, "d");
    qlmtest::TempDir dir;
    const std::string path = dir.file("run.evx");
    qlm::RunFixture().write(path);
    auto connection = tal4objs_test::open(path);
    qlm::Variant stream = streamOf(connection), none;
    ASSERT_TRUE(fs->Save(stream, none));
    // These two changes are made after the save and exist only in memory. Load has to drop them,
    // bringing back 3 and losing 4.
    fs->DeleteFunction(3);
    fs->AddFunction(item(4, "/", 2), ftNative);
    EXPECT_EQ(symbolOf(4), "/");
    ASSERT_TRUE(fs->Load(stream, none));
    EXPECT_EQ(symbolOf(4), "(none)");
    EXPECT_EQ(indexOf("-"), 3);
}

TEST(FunctionSet, LinkingFunctions)
{
    // A value that is no linking function gives an empty text, not an error.
    EXPECT_EQ(FunctionSet::LinkingFunctionSymbol(7), "");
    EXPECT_EQ(FunctionSet::LinkingFunctionName(-1), "");
    EXPECT_EQ(FunctionSet::LinkingFunctionName(2), "Multiplication");
    EXPECT_EQ(FunctionSet::LinkingFunctionName(10002), "Or");
    EXPECT_EQ(FunctionSet::LinkingFunctionSymbol(LS_NXOR), "Nxor");
    // The lookup wants the exact symbol: another case, surrounding spaces or the function's name
    // instead of its symbol all give lfNone.
    EXPECT_EQ(FunctionSet::LinkingFunctionEnumValue("and"), lfNone);
    EXPECT_EQ(FunctionSet::LinkingFunctionEnumValue(" + "), lfNone);
    EXPECT_EQ(FunctionSet::LinkingFunctionEnumValue("Addition"), lfNone);
    EXPECT_EQ(FunctionSet::LinkingFunctionEnumValue(""), lfNone);
    EXPECT_EQ(FunctionSet::LinkingFunctionEnumValue("LOE"), LS_LOE);
    EXPECT_EQ(FunctionSet::LinkingFunctionEnumValue("/"), Division);
    EXPECT_TRUE(FunctionSet::IsValidLinkingFunction("*"));
    EXPECT_FALSE(FunctionSet::IsValidLinkingFunction("x"));
}

// The second argument is the category searched in the templates file. The item's index, arity and
// body come from the template, and the item is added selected and with weight 1.
TEST(FunctionSet, AddFunctionFromSymbolReadsTheTemplatesOfTheCategory)
{
    auto fs = emptySet();
    fs->setTemplatesPath((qlmtest::sourceDir() / "data/grammars/templates.xml").string());
    fs->AddFunctionFromSymbol("+", 0);
    const FunctionItem plus = fs->GetItemFromSymbol("+");
    EXPECT_EQ(plus.Index, 0);
    EXPECT_EQ(plus.Arity, 2);
    EXPECT_EQ(plus.Body, "a + b");
    EXPECT_EQ(plus.ShortDefinition, "a + b");
    EXPECT_EQ(plus.Weight, 1);
    EXPECT_TRUE(plus.Checked);
    EXPECT_FALSE(plus.Editable);
    EXPECT_EQ(plus.ItemType, ftNative);
    EXPECT_EQ(plus.ParameterList, "");
    std::string description;
    // "+" exists, but not in category 3, so the category does limit the search. The number is that
    // of a failed lookup, with a message of its own.
    EXPECT_EQ(qlmtest::errorNumber([&] { fs->AddFunctionFromSymbol("+", 3); }, &description), fseFunctionNotFound);
    EXPECT_EQ(description, "Invalid symbol.");
    fs->AddFunctionFromSymbol("And", 3);
    EXPECT_EQ(fs->GetIndex("And"), 10001);
    // Category 1 has a "+" too, but its index is already in the set, so the add fails as a
    // duplicate.
    EXPECT_EQ(qlmtest::errorNumber([&] { fs->AddFunctionFromSymbol("+", 1); }), fseDuplicateFunction);

    // With no templates file to read, the call returns quietly and adds nothing; a caller has to
    // check whether the symbol is there.
    fs->setTemplatesPath("/nonexistent/templates.xml");
    fs->AddFunctionFromSymbol("-", 0);
    EXPECT_FALSE(fs->ExistsSymbol("-"));
}

TEST(FunctionSetStorage, SaveAndLoadRoundTrip)
{
    qlmtest::TempDir dir;
    const std::string path = dir.file("run.evx");
    qlm::RunFixture().write(path);
    auto connection = tal4objs_test::open(path);
    auto fs = emptySet();
    // Single quotes, alone and doubled, have to come back exactly as they were. A save that did
    // not escape them would break its SQL, and one that treated the doubled quote as already
    // escaped would return a single one.
    FunctionItem quoted = item(7, "q", 1);
    quoted.Name = "O'Brien";
    quoted.Body = "return 'it''s';";
    fs->AddFunction(item(0, "+", 2), ftNative);
    fs->AddFunction(quoted, ftDDF);
    fs->AddFunction(item(9, "u", 0, true, ftUDF), ftUDF);
    qlm::Variant stream = streamOf(connection), none;
    ASSERT_TRUE(fs->Save(stream, none));
    // The second save replaces the rows of the first: the table holds 3 rows, not 6.
    ASSERT_TRUE(fs->Save(stream, none));
    EXPECT_FALSE(fs->IsDirty());
    EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM FunctionSet;"), "3");
    // The type column tells the part, 0 for Dynamic and 1 for Static. Item 7 was added as ftDDF
    // and is therefore stored with type 0. Ordering by Id shows that rows are written in document
    // order.
    EXPECT_EQ(scalar(path, "SELECT group_concat(type || ':' || idx, ' ') FROM (SELECT * FROM FunctionSet ORDER BY Id);"),
              "0:0 0:7 1:9");

    FunctionSet back;
    ASSERT_TRUE(back.Load(stream, none));
    // Comparing the whole documents covers the attributes and texts that are not checked one by
    // one.
    EXPECT_EQ(back.ToString(), fs->ToString());
    EXPECT_EQ(back.GetItemFromIndex(7).Name, "O'Brien");
    EXPECT_EQ(back.GetItemFromIndex(7).Body, "return 'it''s';");
    EXPECT_EQ(attributeNames(back.DynamicFunctions().front()),
              "idx name arity selected editable shortdef symbol weight itemtype paramlst ");

    // By path: the loader opens and closes the file itself.
    FunctionSet byPath;
    qlm::Variant pathStream(path);
    EXPECT_TRUE(byPath.Load(pathStream, none));
    EXPECT_EQ(byPath.FunctionsCount(), 3);
    // SQLite by default creates a file that it is asked to open, so the test checks both that the
    // load reports failure and that no empty file is left behind.
    qlm::Variant missing(dir.file("missing.evx"));
    EXPECT_FALSE(byPath.Load(missing, none));
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.evx")));

    auto empty = emptySet();
    // Saving a set without items still removes the old rows, and loading the empty table is a
    // success with no functions, not an error.
    ASSERT_TRUE(empty->Save(stream, none));
    EXPECT_EQ(scalar(path, "SELECT COUNT(*) FROM FunctionSet;"), "0");
    ASSERT_TRUE(back.Load(stream, none));
    EXPECT_EQ(back.FunctionsCount(), 0);
}

TEST(FunctionSetStorage, ANumericAttributeThatIsNoWholeNumberFailsTheSave)
{
    qlmtest::TempDir dir;
    const std::string path = dir.file("run.evx");
    // The file starts with a single "+" row. Finding just that row after each failed save shows
    // that the old content was neither deleted nor added to.
    qlm::RunFixture().addFunction(qlm::RunFixture::builtIn(0, "+", 2)).write(path);
    auto connection = tal4objs_test::open(path);
    qlm::Variant stream = streamOf(connection), none;
    for (const char* attribute : {"idx", "arity", "selected", "editable", "weight", "itemtype"}) {
        // An empty text, a word, a fraction and a text that begins with a number but goes on with
        // SQL: the whole attribute has to be a whole number, not only its start.
        for (const char* bad : {"", "x", "1.5", "2); DELETE FROM RunParameters; --"}) {
            auto fs = emptySet();
            fs->AddFunction(item(1, "-", 2), ftNative);
            fs->AddFunction(item(2, "*", 2), ftNative);
            // The second item is the damaged one, so the first is in order when the save fails,
            // and its "-" must not remain in the table either.
            fs->DynamicFunctions()[1].attribute(attribute).set_value(bad);
            EXPECT_FALSE(fs->Save(stream, none)) << attribute << "=" << bad;
            // A failed save keeps the set dirty, so the changes still count as unsaved.
            EXPECT_TRUE(fs->IsDirty());
            EXPECT_EQ(scalar(path, "SELECT group_concat(symbol) FROM FunctionSet;"), "+") << attribute << "=" << bad;
        }
    }
}

// A script function's symbol and parameter list go into generated programs:
// a run file whose script function holds anything but names there (code and
// a line end, a comment's close) does not load, and the message names the
// function. Names as the workbench writes them load.
TEST(FunctionSetStorage, AScriptFunctionThatIsNoNameIsRefusedNamingIt)
{
    struct Case {
        // Part 0 is Dynamic and 1 is Static. The cases pair part 0 with item type 1 and part 1
        // with item type 2.
        int part, itemType;
        std::string symbol, paramlst;
        const char* says;  // empty: loads
    };
    // Holds a line end on purpose. The first case expects a space in its place in the message.
    const std::string code = "__import__('os').system('touch pwned') or mine\nx";
    // Refused are code in the symbol, text after the closing bracket, a line end inside the list
    // and a second list. The last four rows show what must still load: names with or without a
    // space after the comma, "()" and, for a Static function, no list at all.
    const Case cases[] = {
        {0, 1, code, "(x0,x1)", "has the symbol '__import__('os').system('touch pwned') or mine x'"},
        {1, 2, code, "()", "has the symbol '__import__"},
        {0, 1, "DDF1", "(x0) */ import os #", "has the parameter list '(x0) */ import os #'"},
        {0, 1, "DDF1", "(x0,\nx1)", "has the parameter list"},
        {0, 1, "DDF_1", "(x0)(x1)", "has the parameter list"},
        {0, 1, "DDF1", "(x0,x1)", ""},
        {0, 1, "DDF1", "(a, b)", ""},
        {1, 2, "UDF2", "()", ""},
        {1, 2, "UDF2", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol + " " + c.paramlst);
        qlmtest::TempDir dir;
        const std::string path = dir.file("run.evx");
        qlm::RunFixture run;
        // A sound built-in function comes first, so a successful load counts 2 functions, and a
        // refused one shows whether this item is left behind.
        run.addFunction(qlm::RunFixture::builtIn(0, "+", 2));
        qlm::RunFixture::Function script = qlm::RunFixture::builtIn(600, c.symbol, c.part == 0 ? 2 : 0);
        script.part = c.part;
        script.itemType = c.itemType;
        script.name = "Mine";
        script.paramlst = c.paramlst;
        script.definition = "{ return 1; }";
        run.addFunction(script).write(path);
        auto connection = tal4objs_test::open(path);
        qlm::Variant stream = streamOf(connection), none;
        FunctionSet fs;
        std::string description;
        // The number is 0 when the load raises nothing.
        const int number = qlmtest::errorNumber([&] { fs.Load(stream, none); }, &description);
        if (*c.says == 0) {
            EXPECT_EQ(number, 0) << description;
            EXPECT_EQ(fs.FunctionsCount(), 2);
            continue;
        }
        EXPECT_EQ(number, kStoredDataDamaged);
        EXPECT_NE(description.find("The script function Mine of the run file "), std::string::npos) << description;
        EXPECT_NE(description.find(c.says), std::string::npos) << description;
        // The message stays on one line even when the refused text has a line end in it.
        EXPECT_EQ(description.find('\n'), std::string::npos);
        // The refusal covers the whole set: the built-in "+" is not kept either.
        EXPECT_EQ(fs.FunctionsCount(), 0);
    }
}
