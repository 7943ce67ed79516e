// Faults the fuzzers found, each with the input that showed it.
#include "ModelRuns.h"
#include "TestRuns.h"

#include "TAL4objs/Dictionary.h"
#include "TAL4objs/FunctionSet.h"
#include "TAL4objs/Types.h"
#include "qlm/Error.h"
#include "qlmtest/Errors.h"
#include "qlmtest/TestSupport.h"

#include <pugixml.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

using namespace TAL4objs;

namespace {

std::filesystem::path finding(const char* name)
{
    return qlmtest::sourceDir() / "model/TAL4objs/tests/fuzz-findings" / name;
}

// The run's models and settings as the file holds them.
std::string kept(const std::string& path)
{
    using tal4objs_test::scalar;
    return scalar(path, "SELECT group_concat(Id || ':' || Items, ';') FROM (SELECT * FROM Models ORDER BY Id);") +
           "|" + scalar(path, "SELECT group_concat(ModelId, ';') FROM ModelStats;") + "|" +
           scalar(path, "SELECT group_concat(element || '=' || intvalue, ';') FROM (SELECT * FROM RunParameters "
                        "ORDER BY Id);");
}

// Opening the run file fails with "Invalid Run." and leaves its models and
// settings as they were.
void expectRefusedUnchanged(const std::string& path)
{
    const std::string before = kept(path);
    auto run = std::make_shared<TAL4objs::Run>();
    EXPECT_EQ(qlmtest::errorNumber([&] { run->Load(path, true); }), ErrLoadingEvxFile);
    run->Dispose(true);
    EXPECT_EQ(kept(path), before);
    EXPECT_EQ(tal4objs_test::scalar(path, "PRAGMA integrity_check;"), "ok");
}

}  // namespace

// A head whose tail, gene or chromosome does not fit 32 bits, or whose
// chromosome is beyond what a model holds, gives the run no models: none is
// sized from it, and the run does not open.
TEST(FuzzFindings, HeadTooLongToLayOut)
{
    {
        SCOPED_TRACE("the run file the fuzzer found");
        qlmtest::TempDir dir;
        const std::string path = dir.file("run.evx");
        std::filesystem::copy_file(finding("runfile-head-beyond-int.evx"), path);
        expectRefusedUnchanged(path);
    }
    struct Case {
        int head, genes;
    };
    // Genes beyond 32 bits (the second wraps to a chromosome of 2), and a
    // gene that fits in a chromosome that does not (arity 2: the gene is
    // 2 * head + 1), and a chromosome that fits 32 bits but would take
    // gigabytes.
    for (const Case c : {Case{2147483647, 1}, Case{1073741824, 2}, Case{715827882, 3}, Case{100000000, 10}}) {
        SCOPED_TRACE(testing::Message() << "head " << c.head << ", genes " << c.genes);
        {
            // Without models the run opens, but no model can be made in it.
            tal4objs_test::LoadedRun r(tal4objs_test::modelRun(c.head, c.genes));
            EXPECT_EQ(qlmtest::errorNumber([&] { r.newModel(); }), ErrParametersNotReady);
        }
        qlmtest::TempDir dir;
        const std::string path = dir.file("run.evx");
        tal4objs_test::modelRun(c.head, c.genes).selectedModel(900, 800).write(path);
        expectRefusedUnchanged(path);
    }
}

// A function-set document that the run file cannot keep whole is refused
// when it is read, and so is one that a run file would keep but not open
// again (a script function named by an operator, also where an attribute out
// of its place makes a built-in function read as a script); one whose
// definitions are split into text and CDATA keeps every piece through a save
// and a load.
TEST(FuzzFindings, FunctionSetTheRunFileCannotKeep)
{
    const std::string found = qlmtest::readFile(finding("functionset-dynamic-inside-static-item.xml"));
    const std::string refused[] = {
        found,
        qlmtest::readFile(finding("functionset-script-item-named-by-an-operator.xml")),
        qlmtest::readFile(finding("functionset-attributes-out-of-place.xml")),
        // An item nested in another item's definition.
        "<Run><FunctionSet><Dynamic/><Static><item idx=\"1\" name=\"U\" arity=\"0\" selected=\"1\" editable=\"0\" "
        "shortdef=\"U\" symbol=\"U\" weight=\"1\" itemtype=\"2\" paramlst=\"\">{ <b/> }</item></Static>"
        "</FunctionSet></Run>",
        // An item outside both parts.
        "<Run><FunctionSet><Dynamic/><Static/><Other><Dynamic><item idx=\"1\"/></Dynamic></Other></FunctionSet></Run>",
    };
    for (const auto& text : refused) {
        SCOPED_TRACE(text.substr(0, 80));
        pugi::xml_document dom;
        ASSERT_TRUE(dom.load_string(text.c_str(), pugi::parse_default & ~pugi::parse_doctype));
        FunctionSet fs;
        EXPECT_EQ(qlmtest::errorNumber([&] { fs.Init(dom); }), fseXMLErrorUnexpected);
    }

    pugi::xml_document dom;
    ASSERT_TRUE(dom.load_string("<Run><FunctionSet><Dynamic/><Static><item idx=\"40\" name=\"U1\" arity=\"0\" "
                                "selected=\"1\" editable=\"0\" shortdef=\"U1\" symbol=\"U1\" weight=\"1\" "
                                "itemtype=\"2\" paramlst=\"\">{ return <![CDATA[a < b]]> ? 1 : 2; }</item></Static>"
                                "</FunctionSet></Run>"));
    FunctionSet fs;
    fs.Init(dom);
    EXPECT_EQ(fs.GetItemFromIndex(40).Body, "{ return a < b ? 1 : 2; }");
    qlmtest::TempDir dir;
    const std::string path = dir.file("run.evx");
    qlm::RunFixture().write(path);
    auto connection = tal4objs_test::open(path);
    qlm::Variant stream = tal4objs_test::streamOf(connection), none;
    ASSERT_TRUE(fs.Save(stream, none));
    FunctionSet back;
    ASSERT_TRUE(back.Load(stream, none));
    EXPECT_EQ(back.FunctionsCount(), 1);
    EXPECT_EQ(back.GetItemFromIndex(40).Body, "{ return a < b ? 1 : 2; }");
}

// The XML parser takes names the dictionary cannot write back (":" and other
// bytes in the element name of the found input): read with errors ignored,
// such an item was kept, written as an empty namespace element and lost on
// the next read. Such names are now refused like other invalid XML (skipped
// when errors are ignored), and a namespace is written with its first item.
TEST(FuzzFindings, DictionaryNamesItCannotWriteBack)
{
    for (const char* xml : {"<p><data><a:b valtype=\"3\">1</a:b></data></p>", "<p><a:b><x valtype=\"3\">1</x></a:b></p>"}) {
        SCOPED_TRACE(xml);
        auto strict = std::make_shared<Dictionary>();
        EXPECT_EQ(qlmtest::errorNumber([&] { strict->FromXml(xml, false); }), ErrorInvalidXml);
        auto lenient = std::make_shared<Dictionary>();
        lenient->FromXml(xml, true);
        EXPECT_EQ(lenient->ToXml("p"), "<p/>");
    }
    auto added = std::make_shared<Dictionary>();
    added->FromXml("<p><data><Good valtype=\"3\">1</Good></data></p>", false);
    added->Add({"set_gen", "not a name"}, {qlm::Variant(std::string("2")), 3});
    EXPECT_EQ(added->ToXml("p"), "<p><data><Good elemtype=\"\" valtype=\"3\">1</Good></data></p>");

    const std::string found = qlmtest::readFile(finding("dictionary-name-with-colon.xml"));
    auto dictionary = std::make_shared<Dictionary>();
    dictionary->FromXml(found.substr(1), true);  // the target's first byte picks the error mode
    const std::string xml = dictionary->ToXml("Parameters");
    auto copy = std::make_shared<Dictionary>();
    copy->FromXml(xml, false);
    EXPECT_EQ(copy->ToXml("Parameters"), xml);
}

namespace {

// The lines of a Karva text (genes and linking symbols alternate).
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

}  // namespace

// A run file of 10 KB whose settings give its model 65,536 genes: the model
// would have 589,824 positions, its texts megabytes and its next save 21 MB
// of items. Beyond the 64 genes a run holds, the run does not open, and the
// file stays as it was.
TEST(FuzzFindings, RunOfManyGenesIsRefused)
{
    qlmtest::TempDir dir;
    const std::string path = dir.file("run.evx");
    std::filesystem::copy_file(finding("runfile-genes-65536.evx"), path);
    expectRefusedUnchanged(path);
}

// Each placeholder's constant was found by scanning the model's constants,
// so the texts of a model with constants grew with the square of its genes
// (found with 30,000 genes, which a run no longer holds). Each constant is
// now found once per text, and every placeholder still shows the first
// constant of its gene with the code at its Dc offset, here in a model of
// the most genes a run holds.
TEST(FuzzFindings, ConstantsOfManyGenesAreFoundOncePerText)
{
    constexpr int genes = 64;
    // Head 3 and arity 2: tail 4, Dc 4, genes of 11 positions.
    tal4objs_test::LoadedRun r(tal4objs_test::modelRun(3, genes, true));
    auto model = r.newModel();
    std::vector<std::int32_t> codes;
    std::vector<double> values;
    for (int g = 0; g < genes; ++g) {
        for (int j = 0; j < 3; ++j) codes.push_back(j);  // + - *
        for (int j = 0; j < 4; ++j) codes.push_back(kPlaceholderCode);
        for (int j = 0; j < 4; ++j) codes.push_back(kDcCodeBase - (g + j) % 3);
        for (int k = 0; k < 3; ++k) values.push_back(g + k / 4.0);
    }
    model->SetModel(codes);
    model->SetRandomConstants(values);
    const auto lines = linesOf(model->ToKarva(BreakGenes));
    ASSERT_EQ(lines.size(), 2u * genes - 1);
    for (int g = 0; g < genes; ++g) {
        std::string expected = "+.-.*";
        for (int j = 0; j < 4; ++j) expected += ".c" + std::to_string((g + j) % 3);
        ASSERT_EQ(lines[2 * static_cast<std::size_t>(g)], expected) << "gene " << g;
    }
    std::vector<std::string> constants;
    model->UsedSymbols(nullptr, nullptr, &constants);
    EXPECT_TRUE(constants.empty());  // no gene sizes: nothing is expressed
    model->SetGeneSizes(std::vector<std::int32_t>(genes, 7));
    model->UsedSymbols(nullptr, nullptr, &constants);
    ASSERT_EQ(constants.size(), 4u * genes);
    EXPECT_EQ(constants[4 * 7 + 2], "c0");  // gene 7, offset 2: (7 + 2) % 3
    const std::string html = model->ToHtml();
    EXPECT_NE(html.find("<strong>Gene 64</strong><br>c0 = 63<br>c1 = 63.25<br>c2 = 63.5<br>"),
              std::string::npos);

    // The chromosome handed to the engine and to code generation: each
    // placeholder becomes its constant's code, the Dc domains stay or go.
    std::vector<std::int32_t> transposed, removed, kept;
    std::int32_t size = 0;
    model->GetModelDCTransposed(transposed, size);
    model->GetModelDCTransposedAndRemoved(removed);
    for (int g = 0; g < genes; ++g)
        for (int j = 0; j < 7; ++j) {
            const std::size_t p = static_cast<std::size_t>(g) * 11 + j;
            kept.push_back(j < 3 ? codes[p] : kDcCodeBase - (g + j - 3) % 3);
        }
    EXPECT_EQ(removed, kept);
    ASSERT_EQ(transposed.size(), codes.size());
    for (std::size_t p = 0; p < codes.size(); ++p) {
        const std::size_t j = p % 11;
        ASSERT_EQ(transposed[p], j >= 3 && j < 7 ? kept[p / 11 * 7 + j] : codes[p]) << "position " << p;
    }

    // Two constants of one gene with the same code (a damaged file): the
    // first is the one shown.
    tal4objs_test::LoadedRun small(tal4objs_test::modelRun(3, 1, true));
    auto twice = small.newModel();
    twice->SetModel({0, 1, 2, kPlaceholderCode, kPlaceholderCode, -1, -2, kDcCodeBase - 1, kDcCodeBase, 0, 0});
    twice->SetConstantRecords({{0, kDcCodeBase, 1.5, ""}, {0, kDcCodeBase - 1, 2.5, ""}, {0, kDcCodeBase - 1, 3.5, ""}});
    EXPECT_EQ(twice->ToKarva(BreakGenes), "+.-.*.c1.c0.d0.d1");
    std::vector<std::int32_t> codesOfTwice;
    twice->GetModelDCTransposedAndRemoved(codesOfTwice);
    EXPECT_EQ(codesOfTwice, (std::vector<std::int32_t>{0, 1, 2, kDcCodeBase - 1, kDcCodeBase, -1, -2}));
}

// Each function's symbol was looked up by walking the function set and
// copying the whole item, so the texts grew with the model's length times
// the function set's size. Each symbol is now looked up once per text; a
// code the function set does not hold still fails the text.
TEST(FuzzFindings, FunctionSymbolsAreLookedUpOncePerText)
{
    constexpr int functions = 10000;
    auto fixture = tal4objs_test::modelRun(256, 64);  // the longest genes, 513 positions, and the most
    for (int i = 4; i < functions; ++i) fixture.addFunction(qlm::RunFixture::builtIn(i, "F" + std::to_string(i), 2));
    tal4objs_test::LoadedRun r(fixture);
    auto model = r.newModel();
    std::vector<std::int32_t> codes(static_cast<std::size_t>(model->ChromosomeLength()), -1);
    for (std::size_t p = 0; p < codes.size(); ++p)
        if (p % 513 < 256) codes[p] = functions - 1 - static_cast<std::int32_t>(p % 513 % 2);
    model->SetModel(codes);
    // Saved and opened again, the way a user gets it.
    ASSERT_TRUE(r.run().Save(r.path(), pwAll));
    r.run().Dispose(true);
    r.reload();
    ASSERT_EQ(r.models().count(), 1);
    model = r.models().Item(qlm::Variant(1));
    const auto lines = linesOf(model->ToKarva(BreakGenes));
    ASSERT_EQ(lines.size(), 2u * 64 - 1);
    std::string gene;
    for (int j = 0; j < 513; ++j)
        gene += std::string(j ? "." : "") + (j < 256 ? (j % 2 ? "F9998" : "F9999") : "d0");
    for (std::size_t i = 0; i < lines.size(); i += 2) ASSERT_EQ(lines[i], gene) << "line " << i;

    codes[5 * 513 + 3] = functions;  // not in the function set
    model->SetModel(codes);
    EXPECT_EQ(qlmtest::errorNumber([&] { model->ToKarva(BreakGenes); }), fseFunctionNotFound);
    EXPECT_EQ(qlmtest::errorNumber([&] { model->ToHtml(); }), fseFunctionNotFound);
}

// A model's count of random constants was its genes times the constants a
// gene in 32 bits: a count a gene of -2^31 in a model's row (the run file
// the fuzzer found) overflowed (a sanitizer's finding), and 3 genes of
// 1,431,655,766 gave a model of 2 constants. The count is now taken whole: no constants for a count a gene
// below one, as before, and more than the settings allow a gene (100) or
// more than a 32-bit count in all leaves the run without a layout.
TEST(FuzzFindings, ConstantCountsBeyondWhatAModelHolds)
{
    {
        SCOPED_TRACE("the run file the fuzzer found");
        qlmtest::TempDir dir;
        const std::string path = dir.file("run.evx");
        std::filesystem::copy_file(finding("runfile-constants-a-gene-int-min.evx"), path);
        // Its first model has no constants, but the file holds some for it.
        expectRefusedUnchanged(path);
    }
    struct Case {
        int genes, perGene;
    };
    for (const Case c : {Case{3, 1431655766}, Case{2, 65537}, Case{40000, 65536}}) {
        SCOPED_TRACE(testing::Message() << c.genes << " genes of " << c.perGene << " constants");
        {
            tal4objs_test::LoadedRun r(tal4objs_test::modelRun(1, c.genes, true).set("set_ncs#NCnumconsts", c.perGene));
            EXPECT_EQ(qlmtest::errorNumber([&] { r.newModel(); }), ErrParametersNotReady);
        }
        qlmtest::TempDir dir;
        const std::string path = dir.file("run.evx");
        tal4objs_test::modelRun(1, c.genes, true)
            .set("set_ncs#NCnumconsts", c.perGene)
            .selectedModel(900, 800)
            .write(path);
        expectRefusedUnchanged(path);
    }
    // At the limit (100 a gene, what the settings allow) a model is made
    // with all its constants; one more is refused.
    tal4objs_test::LoadedRun r(tal4objs_test::modelRun(1, 2, true).set("set_ncs#NCnumconsts", 100));
    auto model = r.newModel();
    model->SetRandomConstants(std::vector<double>(2 * 100, 1.5));
    std::vector<double> constants;
    model->GetRandomConstants(constants);
    EXPECT_EQ(constants.size(), 2u * 100);
    tal4objs_test::LoadedRun over(tal4objs_test::modelRun(1, 2, true).set("set_ncs#NCnumconsts", 101));
    EXPECT_EQ(qlmtest::errorNumber([&] { over.newModel(); }), ErrParametersNotReady);
}

// A damaged run file whose first model row says 255 random constants a gene
// where the run and its other rows say 3: reading that row set the run's
// count, the models read before the last row kept constants of another
// count, and the next save wrote 510 constant rows for models of 6, so the
// saved run did not open again. The run is refused as it stands.
TEST(FuzzFindings, ModelRowsThatDisagreeOnConstantsAGeneAreRefused)
{
    qlmtest::TempDir dir;
    const std::string path = dir.file("run.evx");
    std::filesystem::copy_file(finding("runfile-models-disagree-on-constants.evx"), path);
    ASSERT_EQ(tal4objs_test::scalar(path, "SELECT group_concat(RndConstPerGene, ';') FROM Models ORDER BY Id;"),
              "255;3");
    expectRefusedUnchanged(path);
}
