// A model: structure numbers from the run's settings, items and kinds, the
// structure writes, results and tested flags, gene copies, constants and the
// Dc domain, and the text forms character for character.
#include "TAL4objs/ParameterKeys.h"

#include "ModelRuns.h"
#include "qlmtest/Errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace TAL4objs;
using TAL4objs::Run;
using qlmtest::errorNumber;
using tal4objs_test::LoadedRun;
using tal4objs_test::modelRun;

namespace {

// Blue marks symbols in a gene's head, black those in its tail. Black is also used for the linking
// symbol and the constants section.
const std::string B = "<font face='courier' size='2' color='Blue'>";
const std::string K = "<font face='courier' size='2' color='Black'>";

// The two-gene model of head 3 (tail 4): + * d0 d1 d0 d2 d1 / - d1 d0 d0 d1 d1 d0,
// sizes 5 and 3, joined by +.
std::shared_ptr<Model> twoGeneModel(LoadedRun& r)
{
    // Codes from 0 up index the function set (0 is +, 1 is -, 2 is *), and -1, -2, -3 are d0, d1,
    // d2. In gene one + takes * and d0, then * takes d1 and d0, so 5 of its 7 symbols are
    // expressed; in gene two - takes d1 and d0, which makes 3.
    auto model = r.newModel();
    model->SetModel({0, 2, -1, -2, -1, -3, -2, 1, -2, -1, -1, -2, -2, -1});
    model->SetGeneSizes({5, 3});
    return model;
}

}  // namespace

// The tail is head * (largest arity - 1) + 1, enough terminals for any head. Head 8 with arity 2
// gives 9, head 5 with arity 3 gives 11. A gene is head plus tail, and constants add a Dc domain
// as long as the tail: 8 + 9 + 9 = 26, times 3 genes is 78.
TEST(ModelStructure, NumbersFollowTheRunsSettings)
{
    struct Case {
        int head, genes;
        bool constants;
        bool arity3;
        int tail, geneLength, chromosomeLength;
    } cases[] = {
        {8, 3, false, false, 9, 17, 51},
        {8, 3, true, false, 9, 26, 78},
        {5, 2, false, true, 11, 16, 32},
        {1, 1, false, false, 2, 3, 3},
    };
    for (const auto& c : cases) {
        auto fixture = modelRun(c.head, c.genes, c.constants);
        // One function of arity 3 is enough to lengthen the tail, since the largest arity in the
        // set counts.
        if (c.arity3) fixture.addFunction(qlm::RunFixture::builtIn(4, "IF", 3));
        LoadedRun r(fixture);
        auto model = r.newModel();
        EXPECT_EQ(model->Tail(), c.tail) << c.head;
        EXPECT_EQ(model->GeneLength(), c.geneLength) << c.head;
        EXPECT_EQ(model->ChromosomeLength(), c.chromosomeLength) << c.head;
        // The items have their full number already, before any SetModel call.
        EXPECT_EQ(model->Items().size(), static_cast<std::size_t>(c.chromosomeLength));
    }
}

// With 26 positions per gene the second gene covers 26 to 51: head 26 to 33, tail 34 to 42, Dc
// domain 43 to 51. Region follows from the position, while Kind follows from the code alone: 0
// function, 1 variable, 2 constant placeholder (-40000), 3 constant (-50000 and below).
TEST(ModelStructure, DcDomainOfTheSecondGeneAndKindsFromCodes)
{
    LoadedRun r(modelRun(8, 3, true));
    auto model = r.newModel();
    std::vector<std::int32_t> codes(78, -1);
    codes[0] = 3;
    codes[1] = -40000;
    codes[43] = -50002;
    model->SetModel(codes);
    for (int p = 26; p < 52; ++p) {
        EXPECT_EQ(model->Items()[p].Gene, 1) << p;
        EXPECT_EQ(model->Items()[p].Region, p < 34 ? 0 : (p < 43 ? 1 : 2)) << p;
        EXPECT_EQ(model->Items()[p].Index, p);
    }
    EXPECT_EQ(model->Items()[0].Kind, 0);
    EXPECT_EQ(model->Items()[2].Kind, 1);
    EXPECT_EQ(model->Items()[1].Kind, 2);
    EXPECT_EQ(model->Items()[43].Kind, 3);
    // The code count must match the chromosome length exactly; 77 codes for 78 positions are
    // refused.
    EXPECT_EQ(errorNumber([&] { model->SetModel(std::vector<std::int32_t>(77, -1)); }), 9);
}

TEST(ModelStructure, WritingStructureValues)
{
    // The linking key is removed from the fixture so that the setter below has to add it.
    LoadedRun r(modelRun(4, 2).remove("set_gen#LinkingFunction"));
    auto model = r.newModel();
    model->setIsChanged(false);
    // The setters write through to the run's parameters and mark the model changed only if the
    // stored value differs.
    model->setGenes(2);  // the stored value
    EXPECT_FALSE(model->IsChanged());
    model->setGenes(3);
    EXPECT_TRUE(model->IsChanged());
    EXPECT_EQ(r.run().Parameters()->GetValue("set_gen#Genes").Value.toInt32(), 3);

    model->setIsChanged(false);
    model->setLinkingFunction(Multiplication);  // the key is missing: added, marked changed
    EXPECT_TRUE(model->IsChanged());
    EXPECT_EQ(r.run().Parameters()->GetValue("set_gen#LinkingFunction").Value.toInt32(), Multiplication);
    EXPECT_EQ(r.run().Parameters()->GetValue("set_gen#LinkingFunction").Type, 3);

    // The same three values do not clear the chromosome; another head does.
    model->SetModel(std::vector<std::int32_t>(model->ChromosomeLength(), -1));
    // The arguments are linking function, gene count and head; 3 genes were set above and 4 is the
    // fixture's head. A head of 5 makes a gene 5 + 6 = 11 positions instead of 9, so the old codes
    // no longer fit and the model stops being ready.
    model->SetSpecialValues(Multiplication, 3, 4);
    EXPECT_TRUE(model->IsReady());
    model->SetSpecialValues(Multiplication, 3, 5);
    EXPECT_FALSE(model->IsReady());
}

TEST(ModelStructure, InitRefusesAnEmptyChromosome)
{
    // No genes means a chromosome of length 0. Init is called directly on a bare model, so the
    // refusal is seen at its source.
    LoadedRun r(modelRun(4, 0));
    auto model = std::make_shared<Model>();
    EXPECT_EQ(errorNumber([&] { model->Init(&r.run()); }), ErrParametersNotReady);
    EXPECT_FALSE(model->IsReady());
}

TEST(ModelResults, FitnessThatIsNotFiniteIsRefused)
{
    LoadedRun r(modelRun(3, 1));
    auto model = r.newModel();
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Infinite and NaN values are stored as 0. The changed flag compares the old value with what
    // is stored, not with what was passed: NaN over 0 leaves the model unchanged, NaN over 2.5
    // changes it to 0.
    struct Case {
        double before, value, after;
        bool changed;
    } cases[] = {{2.5, inf, 0, true}, {2.5, -inf, 0, true}, {0, nan, 0, false}, {2.5, nan, 0, true}, {2.5, 2.5, 2.5, false}, {1, 7, 7, true}};
    for (const auto& c : cases) {
        for (const bool training : {true, false}) {
            training ? model->setTrainingFitness(c.before) : model->setTestingFitness(c.before);
            // Cleared after the starting value is set, so that only the second write decides the
            // flag.
            model->setIsChanged(false);
            training ? model->setTrainingFitness(c.value) : model->setTestingFitness(c.value);
            EXPECT_EQ(training ? model->TrainingFitness() : model->TestingFitness(), c.after) << c.value;
            EXPECT_EQ(model->IsChanged(), c.changed) << c.before << " " << c.value;
        }
    }
    model->setIsChanged(false);
    model->setTestingRSquare(model->TestingRSquare());
    EXPECT_FALSE(model->IsChanged());
}

// The first character tells which data sets were tested, the second which have statistics; 1
// stands for training, 2 for testing, 3 for both. So "21" is tested on testing data with
// statistics for training. A missing or unreadable part counts as 0, and "123" keeps its first
// digit but loses the statistics. Writing gives two digits in every case here.
TEST(ModelResults, TestedFlagsText)
{
    LoadedRun r(modelRun(3, 1));
    auto model = r.newModel();
    struct Case {
        const char* text;
        bool tTrain, tTest, sTrain, sTest;
        const char* written;
    } cases[] = {
        {"3", true, true, false, false, "30"}, {"21", false, true, true, false, "21"},
        {"", false, false, false, false, "00"}, {"01", false, false, true, false, "01"},
        {"10", true, false, false, false, "10"}, {"x3", false, false, true, true, "03"},
        {"123", true, false, false, false, "10"},
    };
    for (const auto& c : cases) {
        model->ReadTestedFlags(c.text);
        EXPECT_EQ(model->IsTested(1), c.tTrain) << c.text;
        EXPECT_EQ(model->IsTested(2), c.tTest) << c.text;
        // Data set 1 is training; 2 and 1000 both answer with the testing flag, as does 3 for the
        // statistics.
        EXPECT_EQ(model->IsTested(1000), c.tTest) << c.text;
        EXPECT_EQ(model->HasStats(1), c.sTrain) << c.text;
        EXPECT_EQ(model->HasStats(3), c.sTest) << c.text;
        EXPECT_EQ(model->TestedFlagsText(), c.written) << c.text;
    }
}

TEST(ModelResults, TerminalUsageLiteralsAndProgramSize)
{
    LoadedRun r(modelRun(3, 2));
    auto model = twoGeneModel(r);
    // Expressed parts: + * d0 d1 d0 and - d1 d0.
    EXPECT_EQ(model->TerminalUsage(), (std::vector<std::string>{"d0", "d1", "d0", "d1", "d0"}));
    // Of the 5 + 3 = 8 expressed symbols three are functions, which leaves 5 terminals, repeats
    // included.
    EXPECT_EQ(model->Literals(), 5);
    EXPECT_EQ(model->ProgramSize(), 8);
    // Without gene sizes the expressed parts are unknown, and the program size is -1 rather than
    // 0.
    model->SetGeneSizes({});
    EXPECT_EQ(model->ProgramSize(), -1);
    EXPECT_EQ(model->AppVersion(), 3);

    // A terminal beyond the training set's variables: -1.
    auto wide = r.newModel();
    // Code -7 is d6, but the training rows have three inputs, d0 to d2. It stands at position 2,
    // inside the first gene's expressed 3 symbols, so it counts.
    wide->SetModel({0, -1, -7, -1, -1, -1, -1, 0, -1, -1, -1, -1, -1, -1});
    wide->SetGeneSizes({3, 1});
    EXPECT_EQ(wide->Literals(), -1);
}

TEST(ModelChromosome, GeneCopiesKeepIndexEqualToPosition)
{
    LoadedRun r(modelRun(3, 2, true));
    auto model = r.newModel();
    // Gene length 3 + 4 + 4 = 11.
    std::vector<std::int32_t> codes;
    // The two genes get different codes in head and tail, so the checks below can tell which gene
    // was copied.
    for (int p = 0; p < 22; ++p) codes.push_back(p < 11 ? (p < 3 ? 0 : -1) : (p < 14 ? 1 : -2));
    model->SetModel(codes);
    model->SetRandomConstants({1, 2, 3, 4, 5, 6});
    model->SetGeneSizes({3, 5});

    // Copies the last gene to the end and returns the position where the copy starts. The 7
    // becomes the size of the new gene and is not taken from the gene copied.
    EXPECT_EQ(model->AppendGeneCopy(7), 22);
    EXPECT_EQ(model->Genes(), 3);
    ASSERT_EQ(model->Items().size(), 33u);
    for (int p = 22; p < 33; ++p) {
        EXPECT_EQ(model->Items()[p].Index, p);
        EXPECT_EQ(model->Items()[p].Gene, 2);
        EXPECT_EQ(model->Items()[p].Code, model->Items()[p - 11].Code);
        EXPECT_EQ(model->Items()[p].Region, model->Items()[p - 11].Region);
    }
    // Each gene owns three constants, so the copy brings three more. Record 7 is the second one of
    // the new gene 2 and repeats gene 1's value 5.
    EXPECT_EQ(model->Constants().size(), 9u);
    EXPECT_EQ(model->Constants()[7].Gene, 2);
    EXPECT_EQ(model->Constants()[7].Value, 5);

    // A copy at the front moves everything behind it: positions, gene numbers and the gene numbers
    // in the constants must all go up together, or lookups by gene would read a neighbour's data.
    model->PrependGeneCopy(2);
    EXPECT_EQ(model->Genes(), 4);
    ASSERT_EQ(model->Items().size(), 44u);
    for (int p = 0; p < 44; ++p) {
        EXPECT_EQ(model->Items()[p].Index, p);
        EXPECT_EQ(model->Items()[p].Gene, p < 11 ? 0 : p / 11);
    }
    EXPECT_EQ(model->Items()[11].Code, 0);  // the copy of the first gene, then the old first gene
    EXPECT_EQ(model->Items()[22].Code, 1);
    std::vector<std::int32_t> sizes;
    model->GetModelGeneSize(sizes);
    // Both given sizes are at the ends, 2 for the prepended copy and 7 for the appended one,
    // around the original 3 and 5.
    EXPECT_EQ(sizes, (std::vector<std::int32_t>{2, 3, 5, 7}));
    // Record 3 is now the first constant of gene 1, the old first gene, and still has its value 1.
    EXPECT_EQ(model->Constants()[3].Gene, 1);
    EXPECT_EQ(model->Constants()[3].Value, 1);
}

TEST(ModelConstants, RecordsLookupsAndDcTransposition)
{
    LoadedRun r(modelRun(2, 2, true));
    auto model = r.newModel();
    EXPECT_TRUE(model->RandomConstantsReady());
    model->SetRandomConstants({1.5, 2, 3, 4, 5, 6});
    // A flat list of six values is split by gene, three each. Codes go down from -50000 and both
    // codes and names start again in every gene, so a constant is identified only by gene and code
    // together.
    const std::vector<RndConstant> expected = {{0, -50000, 1.5, "c0"}, {0, -50001, 2, "c1"}, {0, -50002, 3, "c2"},
                                               {1, -50000, 4, "c0"},   {1, -50001, 5, "c1"}, {1, -50002, 6, "c2"}};
    EXPECT_EQ(model->Constants(), expected);
    EXPECT_EQ(model->GetRandomConstantValue(1, -50001), 5);
    // There are genes 0 and 1 only; a lookup for a gene that doesn't exist gives 0.
    EXPECT_EQ(model->GetRandomConstantValue(2, -50000), 0);
    model->setIsChanged(false);
    // Neither call marks a change: the first writes the value already there, the second names a
    // gene that doesn't exist and is ignored.
    model->SetRandomConstantValue(1, -50001, 5);
    model->SetRandomConstantValue(7, -50001, 9);
    EXPECT_FALSE(model->IsChanged());
    model->SetRandomConstantValue(1, -50001, 5.5);
    EXPECT_TRUE(model->IsChanged());

    // Head 2, tail 3: + ? d0 ? d1 | -50001 -50000 -50001 in each gene.
    model->SetModel({0, -40000, -1, -40000, -2, -50001, -50000, -50001, 0, -40000, -1, -40000, -2, -50001, -50000, -50001});
    std::vector<std::int32_t> removed;
    model->GetModelDCTransposedAndRemoved(removed);
    // The first placeholder of a gene takes the gene's first Dc code, the second the next: ? ?
    // with -50001 -50000 become c1 and c0. The Dc domain is then dropped, which leaves 5 codes per
    // gene.
    EXPECT_EQ(removed, (std::vector<std::int32_t>{0, -50001, -1, -50000, -2, 0, -50001, -1, -50000, -2}));
    std::vector<std::int32_t> transposed;
    std::int32_t size = 0;
    model->GetModelDCTransposed(transposed, size);
    EXPECT_EQ(transposed[1], -50001);
    EXPECT_EQ(transposed[3], -50000);
    EXPECT_EQ(transposed[5], -50001);  // Dc items keep their codes
    EXPECT_EQ(model->TerminalDcToString(1, -50002), "c2");
    // An unknown gene gives an empty name, not an error.
    EXPECT_EQ(model->TerminalDcToString(2, -50002), "");
}

TEST(ModelConstants, MorePlaceholdersThanTailTakeOffsetZero)
{
    // Only a function of arity 1: tail 1, one Dc position per gene.
    qlm::RunFixture fixture;
    // With arity 1 the tail is 3 * 0 + 1 = 1, and the Dc domain is as long. That is the only way
    // here to have more placeholders (3 in the head) than Dc codes (1).
    fixture.set("set_gen#Head", 3)
        .set("set_gen#Genes", 1)
        .set("set_gen#LinkingFunction", 0)
        .set("set_ncs#NCuse", "1")
        .set("set_ncs#NCnumconsts", 3)
        .set("data#UseTestSet", 0)
        .addFunction(qlm::RunFixture::builtIn(0, "Sqrt", 1))
        .trainingSet({{1, 2}, {2, 3}});
    LoadedRun r(fixture);
    auto model = r.newModel();
    ASSERT_EQ(model->GeneLength(), 5);
    // Sqrt ? ? | ? | -50002
    model->SetModel({0, -40000, -40000, -40000, -50002});
    model->SetRandomConstants({1, 2, 3});
    std::vector<std::int32_t> codes;
    std::int32_t size = 0;
    model->GetModelDCTransposed(codes, size);
    // The second and third placeholder find no Dc code of their own and fall back to the gene's
    // first one, so all three become c2. The tail placeholder is not reached by the text only if
    // it were absent: each of the three after Sqrt is printed.
    EXPECT_EQ(codes, (std::vector<std::int32_t>{0, -50002, -50002, -50002, -50002}));
    EXPECT_EQ(model->ToKarva(Plain), "Sqrt.c2.c2.c2");
}

TEST(ModelText, KarvaTextOfAFixedModel)
{
    LoadedRun r(modelRun(3, 2));
    auto model = twoGeneModel(r);
    const std::string full = "+.*.d0.d1.d0.d2.d1\r\n+\r\n-.d1.d0.d0.d1.d1.d0";
    for (const auto option : {Plain, BreakGenes, TreeFormat}) EXPECT_EQ(model->ToKarva(option), full);
    // Cuts each gene at its size, 5 and 3, where the other options print head and tail in full.
    EXPECT_EQ(model->ToKarva(Kexpressions), "+.*.d0.d1.d0\r\n+\r\n-.d1.d0");
    EXPECT_EQ(model->ToKarvaWithRcs(Plain), full);  // no constants in this run
    // Changes only the symbol between the genes; the gene texts stay as they were.
    model->setLinkingFunction(Subtraction);
    EXPECT_EQ(model->ToKarva(Plain), "+.*.d0.d1.d0.d2.d1\r\n-\r\n-.d1.d0.d0.d1.d1.d0");

    std::vector<std::string> functions, terminals;
    // A null list is skipped. Each symbol is listed once, in order of first appearance.
    model->UsedSymbols(&functions, &terminals, nullptr);
    EXPECT_EQ(functions, (std::vector<std::string>{"+", "*", "-"}));
    EXPECT_TRUE(model->Contains(2));
    EXPECT_FALSE(model->Contains(3));
    // A code outside the function set is simply not contained; it raises no error.
    EXPECT_FALSE(model->Contains(99));
    EXPECT_TRUE(model->ContainsAnywhere(0));
}

TEST(ModelText, HtmlOfAFixedModel)
{
    LoadedRun r(modelRun(3, 2));
    auto model = twoGeneModel(r);
    // The separating dot belongs inside the font element of the symbol before it, and a gene's
    // last symbol has none.
    const std::string between = "<br>" + K + "\r\n+\r\n</font><br>";
    const std::string gene1 = B + "+.</font>" + B + "*.</font>" + B + "d0.</font>" + K + "d1.</font>" + K + "d0.</font>" + K +
                              "d2.</font>" + K + "d1</font>";
    const std::string gene2 = B + "-.</font>" + B + "d1.</font>" + B + "d0.</font>" + K + "d0.</font>" + K + "d1.</font>" + K +
                              "d1.</font>" + K + "d0</font>";
    EXPECT_EQ(model->ToHtml(), "<html><body>" + gene1 + between + gene2 + "</body></html>");
    const std::string k1 = B + "+.</font>" + B + "*.</font>" + B + "d0.</font>" + K + "d1.</font>" + K + "d0</font>";
    // Colour goes by position, not by being expressed: all three symbols of this gene lie in the
    // head of 3 and are blue.
    const std::string k2 = B + "-.</font>" + B + "d1.</font>" + B + "d0</font>";
    EXPECT_EQ(model->KExpressionsToHtml(), "<html><body>" + k1 + between + k2 + "</body></html>");
}

TEST(ModelText, SymbolsAreEscapedInHtmlOnly)
{
    // The added functions follow the four of modelRun, so their codes are 4 and 5.
    auto fixture = modelRun(1, 1);
    fixture.addFunction(qlm::RunFixture::builtIn(4, "<", 2)).addFunction(qlm::RunFixture::builtIn(5, "a&\"b", 2));
    LoadedRun r(fixture);
    auto model = r.newModel();
    model->SetModel({4, -1, -2});
    model->SetGeneSizes({3});
    EXPECT_EQ(model->ToKarva(Plain), "<.d0.d1");
    EXPECT_NE(model->ToHtml().find(B + "&lt;.</font>"), std::string::npos);
    model->SetModel({5, -1, -2});
    EXPECT_EQ(model->ToKarva(Plain), "a&\"b.d0.d1");
    EXPECT_NE(model->ToHtml().find(B + "a&amp;&quot;b.</font>"), std::string::npos);
    std::vector<std::string> functions;
    model->UsedSymbols(&functions, nullptr, nullptr);
    // The symbol list holds the raw symbol, like the Karva text; escaping happens only while HTML
    // is built.
    EXPECT_EQ(functions, (std::vector<std::string>{"a&\"b"}));
}

TEST(ModelText, ConstantsInTheTextForms)
{
    auto fixture = modelRun(3, 1, true);
    // Replaces the three constants of modelRun, so the model takes two values per gene.
    fixture.set("set_ncs#NCnumconsts", 2);
    LoadedRun r(fixture);
    auto model = r.newModel();
    // + ? ? | d0 d0 d0 d0 | -50001 -50000 -50000 -50000
    model->SetModel({0, -40000, -40000, -1, -1, -1, -1, -50001, -50000, -50000, -50000});
    model->SetRandomConstants({1.5, -2});
    model->SetGeneSizes({3});
    // The first Dc code is -50001, so the first placeholder prints as c1 and the second as c0. The
    // Dc domain itself doesn't appear in the text.
    EXPECT_EQ(model->ToKarva(Plain), "+.c1.c0.d0.d0.d0.d0");
    EXPECT_EQ(model->ToKarvaWithRcs(Kexpressions),
              "+.c1.c0\r\n\r\nNumerical Constants:\r\n\r\nGene 1\r\nc0 = 1.5\r\nc1 = -2\r\n");
    EXPECT_EQ(model->ToHtml(), "<html><body>" + B + "+.</font>" + B + "c1.</font>" + B + "c0.</font>" + K + "d0.</font>" + K +
                                   "d0.</font>" + K + "d0.</font>" + K + "d0</font><p>" + K + "Numerical Constants:<br><br>" + K +
                                   "<strong>Gene 1</strong><br>c0 = 1.5<br>c1 = -2<br></font></p></body></html>");
    std::vector<std::string> constants;
    model->UsedSymbols(nullptr, nullptr, &constants);
    // Constants are listed in order of use, c1 before c0, while the section of values above goes
    // by index.
    EXPECT_EQ(constants, (std::vector<std::string>{"c1", "c0"}));
    // The format is filled with gene, constant and value; genes count from 1 and constants from 0.
    // The value takes either %s, as here, or %d, as below.
    EXPECT_EQ(model->RandomConstantsToFormatString("const double g%dc%d = %s;"),
              "const double g1c0 = 1.5;\r\nconst double g1c1 = -2;\r\n");
    // the view shows 15 digits; the constants for code read back as the engine's doubles
    for (const auto& [value, exact] : std::vector<std::pair<double, std::string>>{
             {1.476050599688711, "1.476050599688711"}, {0.1, "0.1"}, {1e-05, "1e-05"}, {1e22, "1e+22"}, {-2e-06, "-2e-06"},
             {-0.0, "-0"}, {0.0, "0"}}) {
        // The first value has 16 significant digits and would not survive a 15-digit form.
        // Negative zero must keep its sign.
        model->SetRandomConstants({value, 0.5});
        EXPECT_EQ(model->RandomConstantsToFormatString("g%dc%d = %d"), "g1c0 = " + exact + "\r\ng1c1 = 0.5\r\n");
    }
    model->SetRandomConstants({1.476050599688711, 0.5});
    EXPECT_EQ(model->ToKarvaWithRcs(Kexpressions),
              "+.c1.c0\r\n\r\nNumerical Constants:\r\n\r\nGene 1\r\nc0 = 1.47605059968871\r\nc1 = 0.5\r\n");
}

// Dc codes are counted from the start again in each gene and belong to that gene's constants: c0
// is 0.5 in gene 1 and -3 in gene 2. Placeholders are taken in order across head and tail, so the
// one in gene 2's tail gets its first Dc code.
TEST(ModelText, ConstantsOfEachGeneInTheKForms)
{
    auto fixture = modelRun(2, 2, true);
    fixture.set("set_ncs#NCnumconsts", 2);
    LoadedRun r(fixture);
    auto model = r.newModel();
    // * ? | d0 ? d1 | -50001 -50000 -50000 and - d2 | ? d0 d0 | -50000 -50001 -50001
    model->SetModel({2, -40000, -1, -40000, -2, -50001, -50000, -50000, 1, -3, -40000, -1, -1, -50000, -50001, -50001});
    model->SetRandomConstants({0.5, 1.25, -3, 4});
    model->SetGeneSizes({5, 3});
    const std::string constants = "Gene 1\r\nc0 = 0.5\r\nc1 = 1.25\r\n\r\nGene 2\r\nc0 = -3\r\nc1 = 4\r\n";
    EXPECT_EQ(model->ToKarvaWithRcs(Kexpressions),
              "*.c1.d0.c0.d1\r\n+\r\n-.d2.c0\r\n\r\nNumerical Constants:\r\n\r\n" + constants);
    // Gene 1 is expressed in full, so Plain differs from the K form only by the two unused d0 at
    // the end of gene 2.
    EXPECT_EQ(model->ToKarvaWithRcs(Plain),
              "*.c1.d0.c0.d1\r\n+\r\n-.d2.c0.d0.d0\r\n\r\nNumerical Constants:\r\n\r\n" + constants);
    EXPECT_EQ(model->KExpressionsToHtml(),
              "<html><body>" + B + "*.</font>" + B + "c1.</font>" + K + "d0.</font>" + K + "c0.</font>" + K + "d1</font>" +
                  "<br>" + K + "\r\n+\r\n</font><br>" + B + "-.</font>" + B + "d2.</font>" + K + "c0</font><p>" + K +
                  "Numerical Constants:<br><br>" + K + "<strong>Gene 1</strong><br>c0 = 0.5<br>c1 = 1.25<br><br>" + K +
                  "<strong>Gene 2</strong><br>c0 = -3<br>c1 = 4<br></font></p></body></html>");
}

TEST(ModelText, NotReadyAndNoLinkingFunction)
{
    // The chromosome is complete, 3 + 4 = 7 codes, but the linking function is -1. Even a single
    // gene is then refused for translation.
    LoadedRun r(modelRun(3, 1, false, -1));
    auto model = r.newModel();
    model->SetModel(std::vector<std::int32_t>(7, -1));
    std::string description;
    EXPECT_EQ(errorNumber([&] { model->ToKarva(Plain); }, &description), ErrParametersNotReady);
    EXPECT_EQ(description, "Model not ready for translation.");
    EXPECT_EQ(errorNumber([&] { model->ToHtml(); }), ErrParametersNotReady);
    // Once the model is invalidated the text forms give an empty string instead of the error,
    // although the linking function is still -1.
    model->Invalidate();
    EXPECT_EQ(model->ToKarva(Plain), "");
    EXPECT_EQ(model->ToHtml(), "");
    // Variable codes are one-based and negative, names zero-based: -12 is d11.
    EXPECT_EQ(Model::TerminalToString(-1), "d0");
    EXPECT_EQ(Model::TerminalToString(-12), "d11");
}

TEST(ModelText, ItemString)
{
    LoadedRun r(modelRun(1, 1));
    auto model = r.newModel();
    model->SetModel({2, -1, -3});
    // The items follow each other without a separator or an enclosing element. The function in the
    // head has 0 for t and l, the two variables in the tail have 1, and g stays 0 with a single
    // gene.
    EXPECT_EQ(model->ToItemString(), "<itm i=\"0\" t=\"0\" g=\"0\" l=\"0\">2</itm>"
                                     "<itm i=\"1\" t=\"1\" g=\"0\" l=\"1\">-1</itm>"
                                     "<itm i=\"2\" t=\"1\" g=\"0\" l=\"1\">-3</itm>");
}
