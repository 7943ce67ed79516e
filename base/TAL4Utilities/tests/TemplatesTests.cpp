/*
 * Checks Templates in two settings: against a small fixture file, and against the catalogue in the
 * source tree. Init reads the file path from the settings and selects a function template by
 * category; symbol lookups then work on that selection, while text templates are found by name and
 * type. The fixture tests store their path before Init and remove it afterwards. The catalogue
 * tests check the shipped file directly with pugixml, and then check that Init falls back to a
 * complete catalogue when no path is configured.
 */
#include "TAL4Utilities/Templates.h"

#include "TAL4Utilities/RegistryShared.h"
#include "Utility.h"

#include "qlm/Error.h"
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

using TAL4Utilities::Templates;

// The two "header" templates differ only in type, which lets the tests tell an exact match from
// the fallback to "default". There is none for LS, so that category has to fall back. The line
// break inside the second one shows how line ends are decoded.
constexpr const char* Fixture = R"(<templates>
  <template name="FFnatives" type="default">
    <function name="Addition" kind="a" symbol="+" arity="2" idx="0">a + b</function>
    <function name="Sine" kind="t" symbol="Sin" arity="1" idx="18">sin(a)</function>
  </template>
  <template name="LSnatives" type="LS">
    <function name="And" kind="l" symbol="And" arity="2" idx="10001">and</function>
  </template>
  <template name="header" type="FF">ff{TAB}text</template>
  <template name="header" type="default">a{TAB}b{SPACE}c
second</template>
</templates>)";

class TemplatesTest : public ::testing::Test {
protected:
    // Init finds its file through this setting, so both the file and the setting must be in place
    // before a test calls it.
    void SetUp() override
    {
        qlmtest::writeFile(dir.path() / "templates.xml", Fixture);
        TAL4Utilities::RegistryShared().RegSaveSetting("files", "templates", dir.file("templates.xml"));
    }
    // The temporary directory disappears with the fixture, and a setting left behind would send
    // later tests to a deleted file.
    void TearDown() override { TAL4Utilities::SettingsStore().remove("files", "templates"); }
    qlmtest::TempDir dir;
};

TEST_F(TemplatesTest, SelectsTheFunctionTemplateOfTheCategory)
{
    Templates t;
    // Category 7 has no template of its own and falls back to FFnatives, as 1 and 2 do.
    for (int category : {0, 1, 2, 7}) {
        t.Init(category);
        EXPECT_EQ(t.TemplateName(), "FFnatives") << category;
    }
    // Calling Init again on the same object replaces the selection: "+" belongs to FFnatives and
    // is no longer found.
    t.Init(3);
    EXPECT_EQ(t.TemplateName(), "LSnatives");
    EXPECT_TRUE(t.ExistsSymbols("And"));
    EXPECT_FALSE(t.ExistsSymbols("+"));
    EXPECT_EQ(t.GetSymbol(10001), "And");
}

TEST_F(TemplatesTest, LooksUpSymbolsAndIndexes)
{
    Templates t;
    t.Init(0);
    EXPECT_EQ(t.GetSymbol(18), "Sin");
    EXPECT_EQ(t.GetSymbol(0), "+");
    // An index without a function gives an empty symbol and no error.
    EXPECT_EQ(t.GetSymbol(5), "");
    EXPECT_TRUE(t.ExistsSymbols("Sin"));
    EXPECT_FALSE(t.ExistsSymbols("sin"));
    EXPECT_TRUE(t.ExistsSymbols(""));  // the plain functions path
    // Pasted unescaped into an XPath condition, these quotes would end the literal early and make
    // the condition true for every function. The text has to be treated as one unknown symbol.
    EXPECT_FALSE(t.ExistsSymbols("Sin' or '1'='1"));
    auto symbols = t.GetFunctionSymbols();
    ASSERT_EQ(symbols->count(), 2u);
    // Positions in the collection start at 1, while the idx values of the functions start at 0.
    EXPECT_EQ(symbols->item(1).toText(), "+");
    EXPECT_EQ(symbols->item(2).toText(), "Sin");
    EXPECT_TRUE(t.GetTemplateNode());
}

TEST_F(TemplatesTest, DecodesTextTemplates)
{
    Templates t;
    t.Init(0);
    // The lookup by name follows the category given to Init, here 0, and so finds the FF text.
    EXPECT_EQ(t.GetTemplateXmlByName("header"), "ff\ttext");
    EXPECT_EQ(t.GetTemplateXmlByCategory("header", 0), "ff\ttext");
    // Neither 7 nor 3 has a matching "header", so both get the default text. {TAB} and {SPACE}
    // become the characters, and the line feed becomes CR LF.
    EXPECT_EQ(t.GetTemplateXmlByCategory("header", 7), "a\tb c\r\nsecond");
    EXPECT_EQ(t.GetTemplateXmlByCategory("header", 3), "a\tb c\r\nsecond");
    // A missing template is reported in three ways: an empty text by category, an empty node by
    // node lookup, and error 91 by name.
    EXPECT_EQ(t.GetTemplateXmlByCategory("nothing", 0), "");
    EXPECT_FALSE(t.GetTemplateNodeByName("nothing"));
    try {
        t.GetTemplateXmlByName("nothing");
        FAIL();
    } catch (const qlm::Error& e) {
        EXPECT_EQ(e.number(), 91);
    }
}

TEST_F(TemplatesTest, AMissingOrBrokenFileRaises19000)
{
    Templates t;
    // The null pointer stands for no file. It needs the cast because the loop's list must have one
    // element type. The second round writes the file again after the first has deleted it.
    for (const char* content : {static_cast<const char*>(nullptr), "<templates><template>"}) {
        if (content) {
            qlmtest::writeFile(dir.path() / "templates.xml", content);
        } else {
            std::filesystem::remove(dir.path() / "templates.xml");
        }
        try {
            t.Init(0);
            ADD_FAILURE();
        } catch (const qlm::Error& e) {
            EXPECT_EQ(e.number(), 19000);
            EXPECT_EQ(e.source(), "Templates");
            EXPECT_EQ(e.description(), "Templates file not found.");
        }
    }
}

// The catalogue shipped with the program, checked against the engine's tables.
TEST(TemplatesCatalogue, HoldsEveryEngineFunctionOnceWithItsArity)
{
    // Both ends are inclusive, so a single function is written with the same number twice.
    struct Range {
        int from, to, arity;
    };
    // Arities of the engine's numeric functions (the arguments each reads; the
    // constant functions 70 to 75, which read none, take one or two).
    const Range numeric[] = {{0, 5, 2},     {6, 41, 1},    {42, 57, 2},   {58, 63, 3},   {64, 69, 4},
                             {70, 71, 1},   {72, 73, 2},   {74, 82, 1},   {83, 83, 2},   {84, 84, 3},
                             {85, 85, 4},   {86, 86, 3},   {87, 87, 4},   {88, 88, 3},   {89, 89, 4},
                             {90, 90, 3},   {91, 91, 4},   {92, 92, 2},   {93, 93, 3},   {94, 94, 4},
                             {95, 95, 2},   {96, 96, 3},   {97, 97, 4},   {98, 98, 2},   {99, 99, 3},
                             {100, 100, 4}, {101, 101, 2}, {102, 102, 3}, {103, 103, 4}, {104, 104, 1},
                             {105, 105, 2}, {106, 106, 3}, {107, 107, 4}, {108, 108, 1}, {109, 146, 2},
                             {147, 212, 3}, {213, 278, 4}};
    // Boolean functions: the inputs of each truth table; the constant tables
    // take one argument (10020, 10021) or two (10030, 10031), and 10026 and
    // 10028 pair with 10027 and 10029 as functions of two arguments.
    const Range logic[] = {{10000, 10000, 1}, {10001, 10006, 2}, {10007, 10012, 3}, {10013, 10018, 4},
                           {10019, 10021, 1}, {10022, 10031, 2}, {10032, 10117, 3}, {10118, 10221, 4},
                           {10222, 10222, 3}, {10223, 10257, 4}};
    pugi::xml_document doc;
    // The file is loaded without Templates, so a fault in that class cannot hide one in the data.
    ASSERT_TRUE(doc.load_file((qlmtest::sourceDir() / "data/grammars/templates.xml").c_str()));
    // The ranges parameter is generic because the two tables differ in length. An ASSERT inside
    // the lambda leaves only the lambda, so the second catalogue is still checked when the first
    // one fails.
    auto check = [&](const char* name, const auto& ranges, int first, int last) {
        std::map<int, int> arity;
        std::set<std::string> symbols;
        const std::string path = std::string("//templates/template[@name='") + name + "']/function";
        for (const pugi::xpath_node& found : doc.select_nodes(path.c_str())) {
            const pugi::xml_node f = found.node();
            // The attribute order is part of the file's contract.
            const char* expected[] = {"name", nullptr, "symbol", "arity", "idx"};
            // The null entry leaves the second attribute's name unchecked. The ASSERT stops a
            // sixth attribute from reading past the five names, and the comparison after the loop
            // catches a missing one.
            int position = 0;
            for (const pugi::xml_attribute& a : f.attributes()) {
                ASSERT_LT(position, 5);
                if (expected[position]) {
                    EXPECT_STREQ(a.name(), expected[position]);
                }
                ++position;
            }
            EXPECT_EQ(position, 5);
            const int idx = f.attribute("idx").as_int(-1);
            // emplace refuses a key that is already present, so a repeated idx shows up here. An
            // absent idx is filed under -1 and upsets the comparison with the ranges below.
            EXPECT_TRUE(arity.emplace(idx, f.attribute("arity").as_int(-1)).second) << name << " idx " << idx;
            const std::string symbol = f.attribute("symbol").value();
            EXPECT_FALSE(symbol.empty());
            EXPECT_EQ(symbol.find('.'), std::string::npos) << symbol;  // Karva text joins symbols with "."
            EXPECT_TRUE(symbols.insert(symbol).second) << name << " symbol " << symbol;
            EXPECT_FALSE(std::string(f.text().get()).empty()) << idx;
        }
        // The count and the loop below work together: if 279 distinct ids are present and each of
        // 0 to 278 is among them, there is no room for a stray id.
        EXPECT_EQ(arity.size(), static_cast<std::size_t>(last - first + 1)) << name;
        for (const Range& r : ranges) {
            for (int id = r.from; id <= r.to; ++id) {
                // This must come before the subscript, which would insert a missing id with arity
                // 0.
                ASSERT_TRUE(arity.count(id)) << name << " lacks " << id;
                EXPECT_EQ(arity[id], r.arity) << name << " id " << id;
            }
        }
    };
    check("FFnatives", numeric, 0, 278);
    check("LSnatives", logic, 10000, 10257);

    // The symbols other parts of the system use by name.
    auto function = [&](const char* tmpl, const char* symbol) {
        const std::string path =
            std::string("//templates/template[@name='") + tmpl + "']/function[@symbol='" + symbol + "']";
        // When nothing matches, the result is an empty node whose attributes read as their
        // defaults.
        return doc.select_node(path.c_str()).node();
    };
    EXPECT_EQ(function("FFnatives", "-").attribute("arity").as_int(), 2);
    EXPECT_EQ(function("FFnatives", "-").attribute("idx").as_int(), 1);
    EXPECT_EQ(function("FFnatives", "One").attribute("arity").as_int(), 1);
    // "One" exists in both templates under different indexes, 71 and 10021, so a symbol is unique
    // only within its template.
    EXPECT_EQ(function("FFnatives", "One").attribute("idx").as_int(), 71);
    EXPECT_EQ(function("LSnatives", "One").attribute("arity").as_int(), 1);
    EXPECT_EQ(function("LSnatives", "One").attribute("idx").as_int(), 10021);
    EXPECT_EQ(function("LSnatives", "Zero").attribute("arity").as_int(), 1);
    EXPECT_EQ(function("LSnatives", "Zero").attribute("idx").as_int(), 10020);
    const std::pair<const char*, int> linking[] = {{"+", 0}, {"-", 1}, {"*", 2}, {"/", 3}};
    // The default of -1 matters for "+", whose index is 0: a missing function would otherwise read
    // as 0 and pass.
    for (const auto& [symbol, idx] : linking) EXPECT_EQ(function("FFnatives", symbol).attribute("idx").as_int(-1), idx);
    const std::pair<const char*, int> logicLinking[] = {{"And", 10001}, {"Or", 10002}, {"Nand", 10003}, {"Nor", 10004},
                                                        {"Xor", 10005}, {"Nxor", 10006}, {"LT", 10022}, {"GT", 10023},
                                                        {"LOE", 10024}, {"GOE", 10025}};
    for (const auto& [symbol, idx] : logicLinking)
        EXPECT_EQ(function("LSnatives", symbol).attribute("idx").as_int(-1), idx) << symbol;
}

TEST(TemplatesCatalogue, IsTheDefaultOfTemplatesInit)
{
    // Both the stored path and the environment variable must be gone, or Init could take its file
    // from there. The variable stays unset for the rest of the process.
    TAL4Utilities::SettingsStore().remove("files", "templates");
    unsetenv("QUILLMAR_DATA_DIR");
    Templates t;
    t.Init(0);
    EXPECT_EQ(t.GetSymbol(0), "+");
    // The counts match the id ranges checked above: 0 to 278 makes 279 functions, and 10000 to
    // 10257 makes 258.
    EXPECT_EQ(t.GetFunctionSymbols()->count(), 279u);
    t.Init(3);
    EXPECT_EQ(t.GetSymbol(10001), "And");
    EXPECT_EQ(t.GetFunctionSymbols()->count(), 258u);
}

}  // namespace
