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

#include <filesystem>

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
    auto run = std::make_shared<Run>();
    EXPECT_EQ(qlmtest::errorNumber([&] { run->Load(path, true); }), ErrLoadingEvxFile);
    run->Dispose(true);
    EXPECT_EQ(kept(path), before);
    EXPECT_EQ(tal4objs_test::scalar(path, "PRAGMA integrity_check;"), "ok");
}

}  // namespace

// A head whose tail, gene or chromosome does not fit 32 bits gives the run no
// layout: its models are not sized from a wrapped length, and the run does
// not open.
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
    // 2 * head + 1).
    for (const Case c : {Case{2147483647, 1}, Case{1073741824, 2}, Case{715827882, 3}}) {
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
// when it is read; one whose definitions are split into text and CDATA keeps
// every piece through a save and a load.
TEST(FuzzFindings, FunctionSetTheRunFileCannotKeep)
{
    const std::string found = qlmtest::readFile(finding("functionset-dynamic-inside-static-item.xml"));
    const std::string refused[] = {
        found,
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
