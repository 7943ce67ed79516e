// Assembly of programs from a small grammar: sections, variants, linking,
// placeholders, errors, the HTML view and the translator's lookups.
#include "CodeGenTestSupport.h"
#include "Grammar.h"
#include "Helpers.h"
#include "TALInterfaces/DataSet.h"

#include <qlmtest/Errors.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace TAL4CodeGen;
using codegentest::ModelRun;

namespace {

// + - * / and Sqrt (idx 6); the linking function carries the link template.
const char* kFunctions = R"(<functions>
  <function idx="0" symbol="+" arity="2" link="{tempvarname} {symbol} {member}">(x0+x1)</function>
  <function idx="1" symbol="-" arity="2" link="{tempvarname} {symbol} {member}">(x0-x1)</function>
  <function idx="2" symbol="*" arity="2" link="{tempvarname} {symbol} {member}">(x0*x1)</function>
  <function idx="3" symbol="/" arity="2" link="{tempvarname} {symbol} {member}">(x0/x1)</function>
  <function idx="6" symbol="Sqrt" arity="1" link="">sqrt(x0)</function>
</functions>)";

// Builds a whole grammar around two variable parts: `order` lists the sections to write, and
// `extra` adds elements between the keywords and the functions. Several tests then edit the result
// by searching for exact pieces such as "<open>begin" or "ext='tst'" and replacing a fixed number
// of characters, so a change of spelling here must be carried over to them.
std::string grammarText(const std::string& order, const std::string& extra = {})
{
    return std::string("<?xml version='1.0'?>\n<grammar name='Tst' type='' ext='tst'>") +
           "<commentmark>//</commentmark><open>begin</open><close>end</close>"
           "<parenstype>1</parenstype><indent>1</indent><linkingtype>0</linkingtype>"
           "<endline>;{CRLF}</endline><assignmentsign>:=</assignmentsign>"
           "<variable fmt='d[%d]'/>"
           "<headers><header key='default'>function evxModel(d) // inputs {COMMA_SEPARATED_INPUTS}</header>"
           "<header key='LS'>logic</header></headers>"
           "<tempvars><tempvar key='default' on='y' name='y'>var y;</tempvar>"
           "<tempvar key='FF' on='' name='z'>var z;</tempvar></tempvars>"
           "<footers><footer key='default' subst='yes'>return #tempvarname#; // {set_ff#Threshold} {LAST_GENE_INDEX} {AGGREGATED_GENES}</footer></footers>"
           "<helpers><helper replaces='Sqrt' proto='double sqrt(double);'>double sqrt(double a) {...}</helper></helpers>"
           "<keywords><keyword>return</keyword><keyword>var</keyword><keyword>if</keyword></keywords>" +
           extra + kFunctions + "<order>" + order + "</order></grammar>";
}

// Turns section names into the item elements of the grammar's order element; their sequence is the
// sequence of the program.
std::string orderOf(std::initializer_list<const char*> names)
{
    std::string s;
    for (const char* n : names) s += std::string("<item name='") + n + "'/>";
    return s;
}

// Lists more sections than the basic grammar fills. Those it has no element for, such as
// subheader, ddf and udf, must leave no trace in the program, not even a blank line.
const std::string kAllSections =
    orderOf({"open", "prototypes", "header", "subheader", "randomconstants", "constants", "temporaryvariable", "body",
             "footer", "helpers", "linkinghelpers", "basicfunctions", "ddf", "udf", "close"});

// Head 2 over + - * / Sqrt, three inputs, two genes linked by +.
qlm::RunFixture fixture(int category = 0)
{
    // Head 2 with functions of at most two arguments gives a tail of 3, so genes are 5 codes long
    // and kCodes holds two of them. Each training row is three inputs followed by the target.
    qlm::RunFixture f;
    f.set("set_gen#ProblemCategory", category).set("set_gen#Head", 2).set("set_gen#Genes", 2)
        .set("set_gen#LinkingFunction", 0).set("set_ff#ErrorType", 3).set("set_ff#Threshold", 1000.0)
        .set("set_ff#WithParsimony", "0").set("data#UseTestSet", 0);
    for (auto [idx, symbol, arity] : {std::tuple{0, "+", 2}, {1, "-", 2}, {2, "*", 2}, {3, "/", 2}, {6, "Sqrt", 1}})
        f.addFunction(qlm::RunFixture::builtIn(idx, symbol, arity));
    f.trainingSet({{1, 2, 3, 6}, {2, 3, 5, 10}});
    return f;
}

// gene 0: (d0 + sqrt(d2)); gene 1: (d1 * d0)
const std::vector<std::int32_t> kCodes = {0, -1, 6, -3, -1, 2, -2, -1, -1, -1};

// Keeps a test's grammar files in a directory of their own. The file name passed to add matters:
// the part after its first dot gives the grammar's category.
struct Folder {
    qlmtest::TempDir dir;
    std::string add(const std::string& name, const std::string& text) const
    {
        qlmtest::writeFile(dir.file(name), text);
        return dir.file(name);
    }
};

// Gives null when the grammar cannot be constructed, so callers assert on the result before using
// it. shared_from_this needs a run that a shared_ptr already owns.
std::shared_ptr<Grammar> load(const std::string& path, TAL4objs::Run& run)
{
    auto g = std::make_shared<Grammar>();
    if (!Helpers::ConstructObject(*g, path, run.shared_from_this())) return nullptr;
    return g;
}

}  // namespace

TEST(GrammarAssembly, WholeProgramInGrammarOrder)
{
    Folder folder;
    ModelRun r(fixture(), kCodes);
    auto g = load(folder.add("t.math.x.y.grm.xml", grammarText(kAllSections)), r.run());
    ASSERT_TRUE(g);
    // The second gene's line comes from the link template of function 0: "{tempvarname} {symbol}
    // {member}" becomes "y + (d[1]*d[0])". In the footer the last gene index counts from zero,
    // hence 1 for two genes, and the threshold is written with its decimal point. The fifth code
    // of each gene is never reached and does not show up.
    EXPECT_EQ(g->GenerateCode(false, false),
              "begin\r\n"
              "\r\n"
              "double sqrt(double);\r\n"
              "function evxModel(d) // inputs d[0], d[1], d[2]\r\n"
              "\tvar y;\r\n"
              "\r\n"
              "\ty := (d[0]+sqrt(d[2]));\r\n"
              "\ty + (d[1]*d[0]);\r\n"
              "\r\n"
              "\treturn y; // 1000.0 1 y[0] + y[1]\r\n"
              "\r\n"
              "double sqrt(double a) {...}\r\n"
              "end\r\n");
}

TEST(GrammarAssembly, OnlyTheListedSectionsInTheirPlaces)
{
    Folder folder;
    ModelRun r(fixture(), kCodes);
    // The sections are listed back to front on purpose: "end" must come first and "begin" last,
    // which shows that the order element decides and not the places of the elements in the
    // grammar.
    auto g = load(folder.add("t.math.x.y.grm.xml", grammarText(orderOf({"close", "body", "open"}))), r.run());
    ASSERT_TRUE(g);
    EXPECT_EQ(g->GenerateCode(false, false),
              "end\r\n\ty := (d[0]+sqrt(d[2]));\r\n\ty + (d[1]*d[0]);\r\n\r\nbegin\r\n");
}

TEST(GrammarAssembly, LinkingTypeOneAndLabels)
{
    Folder folder;
    const std::string extra = "<constants><c key='default' subst='no' start='0'>const {labelname} = {labelindex};{CRLF}</c></constants>";
    std::string text = grammarText(orderOf({"constants", "body"}), extra);
    // The 14 characters are "<linkingtype>" and its digit, so only the value changes from 0 to 1.
    text.replace(text.find("<linkingtype>0"), 14, "<linkingtype>1");
    ModelRun r(fixture(), kCodes);
    auto g = load(folder.add("t.math.x.y.grm.xml", text), r.run());
    ASSERT_TRUE(g);
    // With linking type 1 each gene is assigned to its own element, y[0] and y[1], and the link
    // template is not used. With labels on, an input's index is replaced by its label, so d[0] is
    // written d[d0], and the constants section declares one label per input, numbered from 0.
    EXPECT_EQ(g->GenerateCode(true, false),
              "const d0 = 0;\r\nconst d1 = 1;\r\nconst d2 = 2;\r\n\r\n"
              "\ty[0]  := (d[d0]+sqrt(d[d2]));\r\n\ty[1]  := (d[d1]*d[d0]);\r\n\r\n");
}

// The labels' names keep clear of the words the grammar's `names` element
// lists, compared with or without case as it says, within its length; a
// grammar without one keeps clear of its keywords, regardless of case.
TEST(GrammarAssembly, LabelNamesFollowTheGrammarsNameRules)
{
    const std::string constants = "<constants><c key='default' subst='no' start='0'>const {labelname} = {labelindex};{CRLF}</c></constants>";
    // The first three words of `labels` name the inputs and the fourth the output, which is
    // appended to evxModel. A name that clashes gets "_" and its input's index. With length 10,
    // "abcdefghijk" is cut to "abcdefghij"; "abcdefghijz" would be cut to the same text, so it
    // becomes "abcdefgh_1", where the suffix still fits within the 10. The limit covers the
    // function's name too: evxModel plus Return ends as evxModelRe. Length 0 cuts nothing.
    struct Case {
        const char* names;
        const char* labels;
        const char* code;
    } const cases[] = {
        {"", "Return sqrt VAR Out", "function evxModelOut(d) // inputs d[0], d[1], d[2]\r\n"
                                    "const Return_0 = 0;\r\nconst sqrt = 1;\r\nconst VAR_2 = 2;\r\n"},
        {"<names case='sensitive' length='10' file=''>sqrt return</names>", "abcdefghijk abcdefghijz sqrt Return",
         "function evxModelRe(d) // inputs d[0], d[1], d[2]\r\n"
         "const abcdefghij = 0;\r\nconst abcdefgh_1 = 1;\r\nconst sqrt_2 = 2;\r\n"},
        // a random constant's name (G%dC%d by default) is taken too
        {"<names case='sensitive' length='0' file=''></names>", "G1C0 g12c3 G1C y",
         "function evxModely(d) // inputs d[0], d[1], d[2]\r\n"
         "const G1C0_0 = 0;\r\nconst g12c3 = 1;\r\nconst G1C = 2;\r\n"},
        {"<names case='insensitive' length='0' file=''>SQRT</names>", "g1c0 Sqrt sqrt y",
         "function evxModely(d) // inputs d[0], d[1], d[2]\r\n"
         "const g1c0_0 = 0;\r\nconst Sqrt_1 = 1;\r\nconst sqrt_2 = 2;\r\n"},
    };
    for (const Case& c : cases) {
        Folder folder;
        ModelRun r(fixture(), kCodes);
        std::string labels = c.labels;
        // The labels belong to the run's data set, not to the grammar, so they are set on each
        // case's fresh run before any code is generated.
        qlm::query<TALInterfaces::IDataSet>(r.run().GetDataSet(1))->SetLabels(labels);
        // The names element, or nothing in the first case, travels with the constants section as
        // extra grammar text.
        auto g = load(folder.add("t.math.x.y.grm.xml", grammarText(orderOf({"header", "constants"}), constants + c.names)), r.run());
        ASSERT_TRUE(g);
        EXPECT_EQ(g->GenerateCode(true, false), std::string(c.code) + "\r\n") << c.names;
    }
}

TEST(GrammarAssembly, VariantsFollowTheRunsCategory)
{
    Folder folder;
    // two defaults before the key: the later wins; a tempvar matched with an empty flag falls back
    const std::string text = grammarText(orderOf({"header", "temporaryvariable", "subheader"}),
                                         "<subheaders><subheader key='default'>first</subheader>"
                                         "<subheader key='default'>second</subheader>"
                                         "<subheader key='CL'>classifier</subheader></subheaders>");
    const std::string path = folder.add("t.math.x.y.grm.xml", text);
    struct Case {
        int category;
        const char* expected;
    };
    // Only category 1 has a subheader of its own, "CL"; 0 and 7 match no key and take the later
    // default, "second". The file is the same each time and is named "math", so the difference
    // comes from the run alone.
    for (const Case& c : {Case{0, "function evxModel(d) // inputs d[0], d[1], d[2]\r\n\tvar y;\r\n\r\nsecond\r\n"},
                          Case{1, "function evxModel(d) // inputs d[0], d[1], d[2]\r\n\tvar y;\r\n\r\nclassifier\r\n"},
                          Case{7, "function evxModel(d) // inputs d[0], d[1], d[2]\r\n\tvar y;\r\n\r\nsecond\r\n"}}) {
        ModelRun r(fixture(c.category), kCodes);
        auto g = load(path, r.run());
        ASSERT_TRUE(g);
        EXPECT_EQ(g->GenerateCode(false, false), c.expected) << c.category;
    }
}

TEST(GrammarAssembly, JoiningRules)
{
    Folder folder;
    // {SUPPRESS_CRLF} joins the next section on the same line; spaces-only sections and runs of line ends vanish
    const std::string extra = "<subheaders><subheader key='default'>{SPACE}{SPACE}</subheader></subheaders>"
                              "<basicFunctions><basicFunction>a{CRLF}{CRLF}{CRLF}{CRLF}{CRLF}b{SUPPRESS_CRLF}</basicFunction></basicFunctions>";
    std::string text = grammarText(orderOf({"subheader", "basicfunctions", "close"}), extra);
    ModelRun r(fixture(), kCodes);
    auto g = load(folder.add("t.math.x.y.grm.xml", text), r.run());
    ASSERT_TRUE(g);
    // Five line ends after "a" shrink to two, which leaves one blank line. The subheader of two
    // spaces adds neither text nor a line end, and "end" follows "b" directly because the line end
    // between the sections is suppressed.
    EXPECT_EQ(g->GenerateCode(false, false), "a\r\n\r\nbend\r\n");
}

TEST(GrammarAssembly, RunParametersAndUnknownPlaceholders)
{
    Folder folder;
    const std::string extra =
        "<basicFunctions><basicFunction>t={set_ff#Threshold} e={set_ff#ErrorType} k={no_such#Key}</basicFunction></basicFunctions>";
    ModelRun r(fixture(), kCodes);
    auto g = load(folder.add("t.math.x.y.grm.xml", grammarText(orderOf({"basicfunctions"}), extra)), r.run());
    ASSERT_TRUE(g);
    // A key the run does not have leaves its placeholder in the text as it stands, braces
    // included, and raises no error. The threshold was set as a floating value and prints as
    // 1000.0, while the error type was set as an integer and prints as 3.
    EXPECT_EQ(g->GenerateCode(false, false), "t=1000.0 e=3 k={no_such#Key}\r\n");
}

TEST(GrammarAssembly, RandomConstantsSection)
{
    Folder folder;
    // three attributes: the values; four: texts for 0 and 1
    const std::string math = "<randomconstants><randomconst type='default' a='' >{TAB}const {labelname} = {labelindex};{CRLF}</randomconst></randomconstants>";
    const std::string logic = "<randomconstants><randomconst type='default' a='' zero='false' one='true'>{labelname} = {labelindex};</randomconst></randomconstants>";
    qlm::RunFixture f = fixture();
    // These settings give each gene two random constants and an extra stretch of codes, the Dc,
    // after its tail.
    f.set("set_gen#Algorithm", 2).set("set_ncs#NCuse", "1").set("set_ncs#NCnumconsts", 2);
    // head 2, tail 3, Dc 3: gene length 8
    const std::vector<std::int32_t> codes = {0, -1, -40000, -1, -1, -50000, -50001, -50000,
                                             0, -40000, -2, -1, -1, -50001, -50000, -50000};
    // The values are stored gene by gene, two for each: G1C0 is 0.5, G1C1 is 2, G2C0 is 1 and G2C1
    // is 0. In the codes, -40000 stands for a random constant and the gene's Dc says which one:
    // -50000 is number 0 and -50001 number 1. Gene 0 starts its Dc with -50000 and so reads G1C0;
    // gene 1 starts with -50001 and reads G2C1.
    ModelRun r(f, codes, {0.5, 2, 1, 0});
    ASSERT_TRUE(r.model().RandomConstantsReady());
    auto g = load(folder.add("m.math.x.y.grm.xml", grammarText(orderOf({"randomconstants", "body"}), math)), r.run());
    ASSERT_TRUE(g);
    EXPECT_EQ(g->GenerateCode(false, false),
              "\tconst G1C0 = 0.5;\r\n\tconst G1C1 = 2.0;\r\n\tconst G2C0 = 1.0;\r\n\tconst G2C1 = 0.0;\r\n\r\n"
              "\ty := (d[0]+G1C0);\r\n\ty + (G2C1+d[1]);\r\n\r\n");
    // A second grammar is loaded for the same run, so both write the same four constants and
    // differ only in their randomconst element.
    auto b = load(folder.add("b.boolean.x.y.grm.xml", grammarText(orderOf({"randomconstants"}), logic)), r.run());
    ASSERT_TRUE(b);
    // With texts for 0 and 1 given, exactly those two values are replaced. Others are written as
    // they are, and 2 stays "2" without the ".0" it gets in the first grammar.
    EXPECT_EQ(b->GenerateCode(false, false), "G1C0 = 0.5;\r\nG1C1 = 2;\r\nG2C0 = true;\r\nG2C1 = false;\r\n\r\n");
    // every value as the engine holds it: no digit lost, an exponent kept, a whole number with its point
    r.model().SetRandomConstants({1e-05, -2e-06, 1e22, 1.476050599688711});
    // The grammar object is the one loaded before the constants changed, so the values must be
    // read anew at each GenerateCode and not kept from loading.
    EXPECT_EQ(g->GenerateCode(false, false),
              "\tconst G1C0 = 1e-05;\r\n\tconst G1C1 = -2e-06;\r\n\tconst G2C0 = 1e+22;\r\n\tconst G2C1 = 1.476050599688711;\r\n\r\n"
              "\ty := (d[0]+G1C0);\r\n\ty + (G2C1+d[1]);\r\n\r\n");
    // a negative zero keeps its sign, and is the text for 0 where the grammar has one
    r.model().SetRandomConstants({-0.0, 1, 0.5, 0});
    EXPECT_NE(g->GenerateCode(false, false).find("\tconst G1C0 = -0.0;\r\n"), std::string::npos);
    // -0.0 compares equal to 0, so it takes the text "false" here, although the first grammar
    // writes it as -0.0.
    EXPECT_EQ(b->GenerateCode(false, false), "G1C0 = false;\r\nG1C1 = true;\r\nG2C0 = 0.5;\r\nG2C1 = false;\r\n\r\n");
}

TEST(GrammarAssembly, ErrorsCarryTheirNumbers)
{
    Folder folder;
    ModelRun r(fixture(), kCodes);
    std::string noHeader = grammarText(kAllSections);
    // Cuts out the whole element; the 10 is the length of "</headers>", as the 11 below is that of
    // "</tempvars>".
    noHeader.replace(noHeader.find("<headers>"), noHeader.find("</headers>") + 10 - noHeader.find("<headers>"), "");
    std::string noFunctions = grammarText(kAllSections);
    noFunctions.replace(noFunctions.find("<functions>"), std::string(kFunctions).size(), "");
    std::string noTempvar = grammarText(kAllSections);
    noTempvar.replace(noTempvar.find("<tempvars>"), noTempvar.find("</tempvars>") + 11 - noTempvar.find("<tempvars>"), "");
    struct Case {
        const char* name;
        std::string text;
        int number;
        const char* description;
    };
    const Case cases[] = {
        {"header", noHeader, 5502, "Node is missing. header"},
        {"function", noFunctions, 5502, "Node is missing. function"},
        {"tempvar", noTempvar, 5502, "Node is missing. tempvars"},
    };
    for (const Case& c : cases) {
        // Loading succeeds even though an element is gone; the error comes only when GenerateCode
        // needs it.
        auto g = load(folder.add(std::string(c.name) + ".math.x.y.grm.xml", c.text), r.run());
        ASSERT_TRUE(g) << c.name;
        std::string description;
        EXPECT_EQ(qlmtest::errorNumber([&] { g->GenerateCode(false, false); }, &description), c.number) << c.name;
        EXPECT_EQ(description, c.description) << c.name;
    }
    // A grammar that was never given a file must report its own error number instead of working on
    // empty data.
    Grammar empty;
    std::string description;
    EXPECT_EQ(qlmtest::errorNumber([&] { empty.GenerateCode(false, false); }, &description), 550);
    EXPECT_EQ(description, "Grammar not initialised.");

    qlm::RunFixture f = fixture();
    // The fixture sets the category, so it has to be removed before the run is built. The grammar
    // is complete this time, which leaves the run as the only cause of error 5501.
    f.remove("set_gen#ProblemCategory");
    ModelRun noCategory(f, kCodes);
    auto g = load(folder.add("ok.math.x.y.grm.xml", grammarText(kAllSections)), noCategory.run());
    ASSERT_TRUE(g);
    EXPECT_EQ(qlmtest::errorNumber([&] { g->GenerateCode(false, false); }, &description), 5501);
    EXPECT_EQ(description, "Run not ready. Problem Category is missing.");
}

TEST(GrammarLoading, MalformedFileIsLoggedWithItsPlace)
{
    Folder folder;
    ModelRun r(fixture(), kCodes);
    const std::string path = folder.add("bad.math.x.y.grm.xml", "<grammar name='a'>\n<open>\n</grammar>");
    // The log buffer may already hold text from earlier tests in the same process, so only what is
    // added after this point is examined.
    const std::size_t before = Logger::Buffer().size();
    EXPECT_FALSE(load(path, r.run()));
    const std::string logged = Logger::Buffer().substr(before);
    EXPECT_NE(logged.find("Grammar Constructor"), std::string::npos);
    EXPECT_NE(logged.find("The grammar for this language is not correctly built. \r\n\r\nfile: " + path), std::string::npos);
    // The open element is still unclosed when </grammar> arrives on the third line, so that is the
    // line and the source text the log must show.
    EXPECT_NE(logged.find("line: 3"), std::string::npos) << logged;
    EXPECT_NE(logged.find("source: </grammar>"), std::string::npos) << logged;
    EXPECT_NE(logged.find("error: "), std::string::npos);
}

TEST(GrammarLoading, EntitiesOfADocumentTypeAreNotExpanded)
{
    Folder folder;
    ModelRun r(fixture(), kCodes);
    std::string text = grammarText(orderOf({"open"}));
    // A replacement of length 0 is an insertion: the document type goes between the XML
    // declaration and the root element, the place XML requires for it.
    text.replace(text.find("<grammar"), 0,
                 "<!DOCTYPE grammar [<!ENTITY secret SYSTEM 'file:///etc/passwd'>]>\n");
    text.replace(text.find("<open>begin"), 11, "<open>&secret;");
    auto g = load(folder.add("e.math.x.y.grm.xml", text), r.run());
    // The grammar must still load, so the reference is tolerated and only the content of the file
    // it points to is kept out of the program.
    ASSERT_TRUE(g);
    EXPECT_EQ(g->GenerateCode(false, false).find("root:"), std::string::npos);
}

TEST(GrammarIdentity, NameTypeCategoryExtension)
{
    Folder folder;
    ModelRun r(fixture(), kCodes);
    // The directory's name has dots of its own. The category must come from the file name alone,
    // otherwise "b" would be taken for it instead of "Boolean".
    std::filesystem::create_directories(folder.dir.path() / "a.b.c");
    std::string text = grammarText(kAllSections);
    // The third attribute is renamed as well as changed, and Extension still returns "pas", so it
    // is found by its position and not by its name.
    text.replace(text.find("ext='tst'"), 9, "whatever='pas'");
    auto g = load(folder.add("a.b.c/x.Boolean.y.z.grm.xml", text), r.run());
    ASSERT_TRUE(g);
    EXPECT_EQ(g->Language(), "Tst");
    EXPECT_EQ(g->GrammarType(), "");
    EXPECT_EQ(g->Category(), 3);
    EXPECT_EQ(g->Extension(), "pas");
    EXPECT_EQ(g->Comment(), "//");
    // The second part of the name decides: class gives 1, TimeSeries 2 and Boolean, above, 3. A
    // word that is not known gives 0, the same number as for math.
    EXPECT_EQ(Helpers::CategoryFromFileName("a.class.b.c.grm.xml"), 1);
    EXPECT_EQ(Helpers::CategoryFromFileName("a.TimeSeries.b.c.grm.xml"), 2);
    EXPECT_EQ(Helpers::CategoryFromFileName("a.other.b.c.grm.xml"), 0);
}

TEST(GrammarHtml, ColoursCommentsAndKeywords)
{
    Folder folder;
    ModelRun r(fixture(), kCodes);
    auto g = load(folder.add("t.math.x.y.grm.xml", grammarText(kAllSections)), r.run());
    ASSERT_TRUE(g);
    struct Case {
        const char* code;
        const char* html;
    };
    // The comment colour takes in the blank before the mark, and "&" and "<" are escaped inside
    // and outside comments. "if" is not coloured within "endif", because a letter comes before it,
    // but it is in "if_x", since an underscore ends a word here. A tab becomes four hard spaces;
    // in a run of blanks the last one stays an ordinary space.
    const Case cases[] = {
        {"x = a<b; // c&d", "x = a&lt;b;<font color='#009900'> // c&amp;d</font>"},
        {"\t\treturn", "<font color='#0000ff'>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;return</font><font color='#000000'>"},
        {"endif if_x", "endif <font color='#0000ff'>if</font>_x"},
        {"//   three", "<font color='#009900'>//&nbsp;&nbsp; three</font>"},
        {"\tvar y;", "&nbsp;&nbsp;&nbsp;&nbsp;<font color='#0000ff'>var</font> y;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(g->CodeToHtml(c.code), std::string("<font size='2' face='courier'>") + c.html + "</font>") << c.code;
    EXPECT_EQ(g->CodeToHtml("a\r\nb"), "<font size='2' face='courier'>a<br>b</font>");

    std::string noMark = grammarText(kAllSections);
    noMark.replace(noMark.find("<commentmark>//</commentmark>"), 29, "");
    auto plain = load(folder.add("n.math.x.y.grm.xml", noMark), r.run());
    ASSERT_TRUE(plain);
    // Without a comment mark the whole line gets the comment colour, and the keyword "return" gets
    // no colour of its own.
    EXPECT_EQ(plain->CodeToHtml("return 1"), "<font size='2' face='courier'><font color='#009900'>return 1</font></font>");
}

TEST(GrammarHelpers, TextOperations)
{
    // The separator goes in front of every item, the first included, and not between them. This is
    // where the blank line before a program's prototypes comes from.
    EXPECT_EQ(Grammar::JoinItems({"a", "b"}, "\r\n"), "\r\na\r\nb");
    EXPECT_EQ(Grammar::JoinItems({}, "\r\n"), "");
    EXPECT_EQ(Grammar::ReplaceAll("aXbXX", "X", "yy"), "ayybyyyy");
    EXPECT_TRUE(Helpers::IsWholeNumber("50"));
    EXPECT_FALSE(Helpers::IsWholeNumber("50.5"));
    EXPECT_FALSE(Helpers::IsWholeNumber("fifty"));
    EXPECT_EQ(Helpers::OneDecimal(50), "50.0");
    // ".0" is added only to a whole number, with or without a sign. A text that already has a
    // point or an exponent, or is no number at all, comes back unchanged, since "1e+22.0" would
    // not be a valid literal.
    for (const auto& [text, literal] : std::vector<std::pair<std::string, std::string>>{
             {"3", "3.0"}, {"-2", "-2.0"}, {"0.5", "0.5"}, {"1e-05", "1e-05"}, {"-2e-06", "-2e-06"}, {"1e+22", "1e+22"},
             {"1E22", "1E22"}, {"-0", "-0.0"}, {"Infinity", "Infinity"}, {"x", "x"}})
        EXPECT_EQ(Helpers::FloatingLiteral(text), literal) << text;
}

TEST(GrammarHelpers, WhichFunctionsGetHelpers)
{
    Folder folder;
    // every function has a helper; + is the linking function
    std::string text = grammarText(orderOf({"helpers"}));
    // The three helpers are put in front of the one for Sqrt that the grammar already has.
    text.replace(text.find("<helpers>"), std::string("<helpers>").size(),
                 "<helpers><helper replaces='+'>plus helper</helper><helper replaces='-'>minus helper</helper>"
                 "<helper replaces='*'>times helper</helper>");
    ModelRun r(fixture(), kCodes);
    auto g = load(folder.add("t.math.x.y.grm.xml", text), r.run());
    ASSERT_TRUE(g);
    // without gene sizes the model is of the older kind: every selected function gets its helper
    EXPECT_EQ(g->GenerateCode(false, false), "minus helper\r\n\r\ntimes helper\r\n\r\ndouble sqrt(double a) {...}\r\n");
    // The sizes limit what is read: gene 0 uses + and Sqrt in its 4 codes, gene 1 uses * in its 3.
    // The helper for "-" therefore drops out. The one for "+" stays out as well, although gene 0
    // uses it, because + links the genes.
    r.model().SetGeneSizes({4, 3});
    auto used = load(folder.add("u.math.x.y.grm.xml", text), r.run());
    EXPECT_EQ(used->GenerateCode(false, false), "times helper\r\n\r\ndouble sqrt(double a) {...}\r\n")
        << "only the functions the model uses, never the linking function";
}

TEST(GrammarHelpers, SymbolsWithQuotesAreComparedNotSplicedIntoXPath)
{
    Folder folder;
    std::string text = grammarText(orderOf({"prototypes", "helpers"}));
    text.replace(text.find("<helpers>"), std::string("<helpers>").size(),
                 "<helpers><helper replaces=\"q']|//*|x['\" proto=\"proto of q\">code of q</helper>");
    qlm::RunFixture f;
    f.set("set_gen#ProblemCategory", 0).set("set_gen#Head", 1).set("set_gen#Genes", 1)
        .set("set_gen#LinkingFunction", 0).set("set_ff#ErrorType", 3).set("data#UseTestSet", 0);
    // Function 6 keeps its index but takes the odd symbol in place of Sqrt, so the grammar's own
    // helper for Sqrt no longer applies.
    f.addFunction(qlm::RunFixture::builtIn(0, "+", 2)).addFunction(qlm::RunFixture::builtIn(6, "q']|//*|x['", 1));
    f.trainingSet({{1, 2, 3}, {2, 3, 5}});
    ModelRun r(f, {6, -1, -2});
    // The gene reads the function and its one input, 2 of the 3 codes, so the function counts as
    // used and gets its helper.
    r.model().SetGeneSizes({2});
    auto g = load(folder.add("q.math.x.y.grm.xml", text), r.run());
    ASSERT_TRUE(g);
    // One prototype and one helper, both from the added element. More text would mean the symbol
    // had selected other nodes, and less that the quote had broken the search.
    EXPECT_EQ(g->GenerateCode(false, false), "\r\nproto of q\r\n\r\ncode of q\r\n");
}
