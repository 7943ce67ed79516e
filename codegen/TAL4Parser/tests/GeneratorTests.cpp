// The generator's decoding and writing, from small grammars and function sets.
#include "TAL4Parser/Generator.h"

#include <RunFixture/RunFixture.h>
#include <qlmtest/TestSupport.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using namespace TAL4Parser;

namespace {

// A function-set item with the ten attributes in their order.
std::string item(int idx, const std::string& symbol, int arity, int kind = 0, bool selected = true)
{
    // The symbol is not escaped here. A test that needs a quote or a line end in it must put the
    // escaped text in afterwards.
    return "<item idx='" + std::to_string(idx) + "' name='n' arity='" + std::to_string(arity) + "' selected='" +
           (selected ? "1" : "0") + "' editable='0' shortdef='' symbol='" + symbol + "' weight='1' itemtype='" +
           std::to_string(kind) + "' paramlst=''>body</item>";
}

// The Static part stays empty; tests pass user-defined functions apart, through Call::udfs.
std::string functionSet(const std::vector<std::string>& items)
{
    std::string s = "<FunctionSet><Dynamic>";
    for (const auto& i : items) s += i + "\n";
    return s + "</Dynamic><Static></Static></FunctionSet>";
}

// The last entries are odd on purpose: 97 names x2 although its arity is 2, the word max in 95
// holds an x that is no argument, and 98 ends in a lone x. Functions 500 and 700 of the tests have
// no template here, as they are called by symbol.
const char* kTemplates = R"(
  <function idx='0' symbol='+' arity='2'>(x0+x1)</function>
  <function idx='1' symbol='-' arity='2'>(x0-x1)</function>
  <function idx='6' symbol='Sqrt' arity='1'>sqrt(x0)</function>
  <function idx='95' symbol='Max2' arity='2'>max(x0,x1)</function>
  <function idx='96' symbol='Three' arity='3'>f(x0,x1,x2)</function>
  <function idx='97' symbol='Two' arity='2'>g(x0,x1,x2)</function>
  <function idx='98' symbol='Bare' arity='1'>h(x0)x</function>)";

struct Fixture {
    qlmtest::TempDir dir;
    // Mutable so that the const grammar() can count. Each call gets a file of its own, so two
    // grammars in one test don't overwrite each other.
    mutable int made = 0;
    // The extra elements go in ahead of the functions; the tests use this for the format elements
    // of inputs and constants.
    std::string grammar(const std::string& extra = {}) const
    {
        const std::string path = dir.file("test" + std::to_string(++made) + ".math.c.x.grm.xml");
        qlmtest::writeFile(path, std::string("<?xml version='1.0'?>\n<grammar name='T' type='' ext='t'>") + extra +
                                     "<functions>" + kTemplates + "</functions></grammar>");
        return path;
    }
};

// A gene has head + head * (max arity - 1) + 1 codes. With the default head of 1 and functions of
// arity 2 at most, that is 3, so a one-gene model needs three codes unless the set changes the
// arity.
struct Call {
    std::vector<std::int32_t> model;
    int head = 1, genes = 1, terminals = 4;
    ParensEnum parens = Rect;
    int start = 0;
    std::string set = functionSet({item(0, "+", 2), item(1, "-", 2), item(6, "Sqrt", 1)});
    std::string udfs;
    bool useUdfs = false;
};

// Each call uses a new Generator, which is gone on return. Tests that check ErrorDescription()
// therefore call Parse2 themselves.
std::int32_t run(const std::string& grammar, const Call& c, std::optional<std::string>& out)
{
    Generator g;
    return g.Parse2(c.model, grammar, c.parens, c.start, 0, c.head, c.genes, c.terminals, false, c.useUdfs, c.set,
                    c.udfs, out);
}

}  // namespace

TEST(Generator, WritesTheExamplesOfEachKindOfNode)
{
    Fixture f;
    const std::string plain = f.grammar();
    struct Case {
        const char* name;
        Call call;
        std::string grammar;
        const char* expected;
    };
    Call var3;  // head 1, max arity 2: gene length 3
    // Input k is coded as -1 - k, so -4 is input 3. The root is already an input, so the other two
    // codes only fill the gene. With start index 1 the same code is written as 4.
    var3.model = {-4, -1, -1};
    Call var3Round = var3;
    var3Round.parens = Round;
    var3Round.start = 1;
    Call constant;
    constant.genes = 3;
    // Constant n is coded as -50000 - n. The third gene starts at the seventh code, so -50002
    // there is constant 2 of gene 3, and genes are counted from 1 in the text: G3C2.
    constant.model = {-1, -1, -1, -1, -1, -1, -50002, -1, -1};
    Call sum;
    sum.model = {0, -1, -2};
    Call nested;  // head 3: (d0 + sqrt(d1 - d2))...
    nested.head = 3;
    // Arguments are taken level by level: + takes -1 and 6, Sqrt (6) takes the next code, 1, and
    // the minus takes -2 and -3. The remaining codes are not expressed.
    nested.model = {0, -1, 6, 1, -2, -3, -1, -1, -1, -1};
    Call x2;
    x2.set = functionSet({item(97, "Two", 2)});
    x2.model = {97, -1, -2};
    Call max;
    max.set = functionSet({item(95, "Max2", 2)});
    max.model = {95, -1, -2};
    Call ddf;
    ddf.set = functionSet({item(500, "F", 3, 1)});
    // Arity 3 makes a gene of head 1 four codes long: 1 + 1 * 2 + 1.
    ddf.model = {500, -1, -2, -3};
    Call udf;
    udf.set = functionSet({item(0, "+", 2)});
    udf.udfs = "<Static>" + item(700, "U", 0, 2) + "</Static>";
    udf.useUdfs = true;
    // The 700 is found only through the Static string and has arity 0, so it takes no code and -1
    // becomes the second argument of the plus.
    udf.model = {0, 700, -1};
    Call udfOff = udf;
    udfOff.useUdfs = false;
    Call bare;
    bare.set = functionSet({item(98, "Bare", 1)});
    // With arity 1 as the highest, a gene of head 1 has just two codes.
    bare.model = {98, -3};
    const Case cases[] = {
        {"input 3, square brackets, start 0", var3, plain, "d[3]\r\n"},
        {"input 3, round brackets, start 1", var3Round, plain, "d(4)\r\n"},
        {"constant 2 of the third gene", constant, plain, "d[0]\r\nd[0]\r\nG3C2\r\n"},
        {"a template over two inputs", sum, plain, "(d[0]+d[1])\r\n"},
        {"nested functions", nested, plain, "(d[0]+sqrt((d[1]-d[2])))\r\n"},
        {"x2 of an arity-2 function is empty", x2, plain, "g(d[0],d[1],)\r\n"},
        {"a bare x is dropped", max, plain, "ma(d[0],d[1])\r\n"},
        {"a dynamically defined function", ddf, plain, "F(d[0],d[1],d[2])\r\n"},
        {"a user-defined function", udf, plain, "(U()+d[0])\r\n"},
        {"a bare x at the end of a template", bare, plain, "h(d[2])\r\n"},
        {"grammar formats", sum, f.grammar("<variable fmt='in[%d]'/><randomconstant fmt='k%d_%d'/>"),
         "(in[0]+in[1])\r\n"},
    };
    for (const Case& c : cases) {
        std::optional<std::string> out;
        ASSERT_EQ(run(c.grammar, c.call, out), S_OK) << c.name;
        ASSERT_TRUE(out.has_value()) << c.name;
        EXPECT_EQ(*out, c.expected) << c.name;
    }
    std::optional<std::string> out;
    // The set, the Static string and the model are those of the passing case; the flag alone makes
    // 700 unknown.
    EXPECT_EQ(run(plain, udfOff, out), E_FAIL) << "700 names nothing without the user-defined functions";
}

TEST(Generator, GrammarFormatsForConstants)
{
    Fixture f;
    Call c;
    c.genes = 2;
    // The first conversion of the format gets the gene number and the second the constant's index,
    // so -50011 in gene 2 gives rc[2][11].
    c.model = {-1, -1, -1, 0, -50000, -50011};
    std::optional<std::string> out;
    ASSERT_EQ(run(f.grammar("<randomconstant fmt='rc[%d][%d]'/>"), c, out), S_OK);
    EXPECT_EQ(*out, "d[0]\r\n(rc[2][0]+rc[2][11])\r\n");
}

TEST(Generator, NoGenesGiveANullResult)
{
    Fixture f;
    Call c;
    c.genes = 0;
    // The output starts with a value, so the test shows that Parse2 clears it and doesn't merely
    // leave it alone.
    std::optional<std::string> out = std::string("untouched");
    ASSERT_EQ(run(f.grammar(), c, out), S_OK);
    EXPECT_FALSE(out.has_value());
}

TEST(Generator, FailuresAreStatusCodes)
{
    Fixture f;
    const std::string grammar = f.grammar();
    qlmtest::writeFile(f.dir.file("broken.grm.xml"), "<grammar name='x'><functions>");
    struct Case {
        const char* name;
        std::string grammar;
        Call call;
        std::int32_t status;
    };
    // The other calls are copies of this valid one, (d0+d1), with one thing changed, so each
    // failure has a single cause.
    Call ok;
    ok.model = {0, -1, -2};
    Call emptySet = ok;
    emptySet.set.clear();
    Call badSet = ok;
    badSet.set = "<FunctionSet><Dynamic>";
    Call noTemplate = ok;
    // Function 44 has no template in the grammar. The model never uses it, yet selecting it is
    // enough to fail.
    noTemplate.set = functionSet({item(0, "+", 2), item(44, "NOR", 2)});
    Call missingAttribute = ok;
    missingAttribute.set = "<FunctionSet><Dynamic><item idx='0' name='n' arity='2' selected='1'/></Dynamic></FunctionSet>";
    Call shortModel = ok;
    // One gene of head 1 and arity 2 needs three codes; this has two.
    shortModel.model = {0, -1};
    Call unselected = ok;
    // Function 1 has a template, so its selected='0' is what makes the code unusable.
    unselected.set = functionSet({item(0, "+", 2), item(1, "-", 2, 0, false)});
    unselected.model = {1, -1, -2};
    // The call itself stays valid; the fault is in the grammar given with this case below.
    Call badFormat = ok;
    Call nonNumeric = ok;
    nonNumeric.set = functionSet({item(0, "+", 2)});
    nonNumeric.set.replace(nonNumeric.set.find("arity='2'"), 9, "arity='b'");
    // An empty grammar path is a plain E_FAIL, while a path whose file is missing or malformed
    // gives E_INVALID_RUN_FILE.
    const Case cases[] = {
        {"empty grammar path", "", ok, E_FAIL},
        {"empty function set", grammar, emptySet, E_FAIL},
        {"malformed function set", grammar, badSet, E_FAIL},
        {"grammar that does not load", f.dir.file("broken.grm.xml"), ok, E_INVALID_RUN_FILE},
        {"missing grammar file", f.dir.file("none.grm.xml"), ok, E_INVALID_RUN_FILE},
        {"a selected function without a template", grammar, noTemplate, E_FAIL},
        {"an item without the attributes read", grammar, missingAttribute, E_FAIL},
        {"a chromosome shorter than its layout", grammar, shortModel, E_FAIL},
        {"a code of an unselected function", grammar, unselected, E_FAIL},
        {"a format with a text conversion", f.grammar("<variable fmt='%s%n'/>"), badFormat, E_FAIL},
        {"a non-numeric arity", grammar, nonNumeric, E_FAIL},
    };
    for (const Case& c : cases) {
        std::optional<std::string> out;
        Generator g;
        EXPECT_EQ(g.Parse2(c.call.model, c.grammar, c.call.parens, 0, 0, 1, 1, 4, false, false, c.call.set, "", out),
                  c.status)
            << c.name;
        EXPECT_FALSE(out.has_value()) << c.name;
        if (c.status == E_INVALID_RUN_FILE) {
            EXPECT_EQ(g.ErrorDescription(), "Invalid Run File.");
        }
    }
}

// Values left over are ignored, as with "%i%%", which uses only the 3. More conversions than
// values, a field width, or a percent sign at the end give no result at all.
TEST(Generator, FormatIntegersTakesOnlyWholeNumberConversions)
{
    const std::int64_t two[] = {3, 12};
    EXPECT_EQ(formatIntegers("G%dC%d", two), "G3C12");
    EXPECT_EQ(formatIntegers("%i%%", two), "3%");
    EXPECT_EQ(formatIntegers("none", two), "none");
    EXPECT_FALSE(formatIntegers("%d%d%d", two));
    EXPECT_FALSE(formatIntegers("%s", two));
    EXPECT_FALSE(formatIntegers("%5d", two));
    EXPECT_FALSE(formatIntegers("%", two));
}

TEST(Generator, ParseReadsTheRunFile)
{
    Fixture f;
    qlm::RunFixture run;
    run.set("set_gen#Head", 2).set("set_gen#Genes", 2).set("UDF#UseUDFs", "1");
    run.addFunction(qlm::RunFixture::builtIn(0, "+", 2)).addFunction(qlm::RunFixture::builtIn(6, "Sqrt", 1));
    qlm::RunFixture::Function udf = qlm::RunFixture::builtIn(700, "U", 0);
    udf.part = 1;
    udf.itemType = 2;
    run.addFunction(udf);
    run.trainingSet({{1, 2, 3}, {4, 5, 6}});
    const std::string path = f.dir.file("run.evx");
    // Gene 1 reads +, then Sqrt and -2, then -1 as the argument of Sqrt. In gene 2 the root 700
    // takes no arguments, so its other four codes are not read.
    run.write(path);
    // head 2, arity 2: gene length 5
    const std::vector<std::int32_t> model = {0, 6, -2, -1, -1, 700, -1, -1, -1, -1};
    Generator g;
    std::optional<std::string> out;
    ASSERT_EQ(g.Parse(model, path, f.grammar(), Round, 0, out), S_OK);
    EXPECT_EQ(*out, "(sqrt(d(0))+d(1))\r\nU()\r\n");
    // A missing run file gives E_FAIL, unlike a missing grammar file, which gives
    // E_INVALID_RUN_FILE.
    EXPECT_EQ(g.Parse(model, f.dir.file("missing.evx"), f.grammar(), Round, 0, out), E_FAIL);
}

TEST(Generator, LargeHeadsNeedRoomForTheExpressedNodesOnly)
{
    // head 100000 over arity 2: a level table of head x level width would take 10^10 slots
    Fixture f;
    Call c;
    c.head = 100000;
    // The length is 100000 + 100001 codes. Only the first three are expressed: the plus at 0 takes
    // -1 and -3, the codes at 1 and 2.
    c.model.assign(200001, -1);
    c.model[0] = 0;
    c.model[2] = -3;
    std::optional<std::string> out;
    ASSERT_EQ(run(f.grammar(), c, out), S_OK);
    EXPECT_EQ(*out, "(d[0]+d[2])\r\n");
}

// A script function is called by its symbol: a symbol that is no name (code,
// a line end, a comment's close) is refused on both roads, from a function
// set and from a run file, and the call is never written.
TEST(Generator, ScriptFunctionSymbolsThatAreNoNamesAreRefused)
{
    Fixture f;
    const std::string grammar = f.grammar();
    // Besides code and line ends, the list covers an underscore at either end, two in a row, a
    // leading digit, the empty symbol and bytes outside ASCII.
    const std::string hostile[] = {"__import__('os').system('touch pwned') or mine", "DDF1\nimport os", "DDF1*/x",
                                   "_DDF1", "DDF1_", "DDF__1", "1DDF", "", "DDF\xC3\xA9"};
    // The attributes stand in single quotes, so an apostrophe must be escaped. A raw line end
    // would reach the parser's caller as a space, since XML normalizes attribute values; &#10;
    // keeps it a line end.
    const auto attribute = [](const std::string& text) {
        std::string out;
        for (const char c : text) {
            if (c == '\'') out += "&apos;";
            else if (c == '&') out += "&amp;";
            else if (c == '<') out += "&lt;";
            else if (c == '\n') out += "&#10;";
            else out += c;
        }
        return out;
    };
    for (const std::string& symbol : hostile) {
        SCOPED_TRACE(symbol);
        // a dynamically defined function, and a user-defined one
        Call ddf;
        ddf.model = {500, -1, -2};
        ddf.set = functionSet({item(0, "+", 2), item(500, "x", 2, 1)});
        // The placeholder x is swapped for the escaped symbol. The plus item has another symbol,
        // so the search finds the script function, and 10 is the length of symbol='x'.
        ddf.set.replace(ddf.set.find("symbol='x'"), 10, "symbol='" + attribute(symbol) + "'");
        Call udf;
        udf.model = {0, 700, -1};
        udf.useUdfs = true;
        udf.set = functionSet({item(0, "+", 2)});
        udf.udfs = "<Static>" + item(700, "x", 0, 2) + "</Static>";
        udf.udfs.replace(udf.udfs.find("symbol='x'"), 10, "symbol='" + attribute(symbol) + "'");
        // Both kinds of script function must fail the same way, with no output and the same
        // message.
        for (const Call* c : {&ddf, &udf}) {
            std::optional<std::string> out;
            Generator g;
            EXPECT_EQ(g.Parse2(c->model, grammar, c->parens, 0, 0, 1, 1, 4, false, c->useUdfs, c->set, c->udfs, out),
                      E_FAIL);
            EXPECT_FALSE(out.has_value());
            EXPECT_NE(g.ErrorDescription().find("of a script function is no name"), std::string::npos);
        }

        qlm::RunFixture run;
        run.set("set_gen#Head", 1).set("set_gen#Genes", 1).set("UDF#UseUDFs", "1");
        run.addFunction(qlm::RunFixture::builtIn(0, "+", 2));
        // The symbol is handed over unescaped here, unlike in the function sets above.
        qlm::RunFixture::Function script = qlm::RunFixture::builtIn(700, symbol, 0);
        script.part = 1;
        script.itemType = 2;
        run.addFunction(script);
        run.trainingSet({{1, 2, 3}, {4, 5, 6}});
        const std::string path = f.dir.file("hostile.evx");
        // The path is the same for every symbol, so the file of the previous pass is removed
        // first. On the first pass there is none, and remove then just returns false.
        std::filesystem::remove(path);
        run.write(path);
        Generator g;
        std::optional<std::string> out;
        EXPECT_EQ(g.Parse(std::vector<std::int32_t>{0, 700, -1}, path, grammar, Round, 0, out), E_FAIL);
        EXPECT_FALSE(out.has_value());
        EXPECT_NE(g.ErrorDescription().find("of a script function is no name"), std::string::npos);
    }
    // names as the workbench makes them are written as they stand
    Call named;
    // The counterpart to the refusals: the same model and arity as the ddf call, with a symbol
    // that is a name, must succeed.
    named.model = {500, -1, -2};
    named.set = functionSet({item(0, "+", 2), item(500, "DDF1", 2, 1)});
    std::optional<std::string> out;
    ASSERT_EQ(run(grammar, named, out), S_OK);
    EXPECT_EQ(*out, "DDF1(d[0],d[1])\r\n");
}
