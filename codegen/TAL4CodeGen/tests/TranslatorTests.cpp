// Grammar discovery and lookup by language, grammar type and category; the
// comment header; the library log.
#include "CodeGenTestSupport.h"
#include "Helpers.h"

#include "TAL4Parser/Generator.h"
#include "TAL4Utilities/RunHelpers.h"
#include "qlm/Component.h"
#include "qlm/KeyedCollection.h"

#include <gtest/gtest.h>

using namespace TAL4CodeGen;
using codegentest::ModelRun;

namespace {

// Builds the smallest grammar these tests need: its order names only the open item, so a
// translation without comments is the open text and a line end. The extension is the name with an
// x behind it, Langx for Lang. The arguments go into the XML as they stand, so they must hold no
// single quote or markup character.
std::string miniGrammar(const std::string& name, const std::string& type, const std::string& open)
{
    return "<grammar name='" + name + "' type='" + type + "' ext='" + name + "x'>"
           "<open>" + open + "</open><parenstype>0</parenstype><indent>0</indent>"
           "<headers><header key='default'>h</header></headers>"
           "<tempvars><tempvar key='default' on='y' name='t'>t</tempvar></tempvars>"
           "<footers><footer key='default'>f</footer></footers>"
           "<functions><function idx='0' symbol='+' arity='2' link='{tempvarname}+{member}'>(x0+x1)</function></functions>"
           "<order><item name='open'/></order></grammar>";
}

// Sets up a run whose models have three codes: head 1 and one function of arity 2 give a tail of 1
// * (2 - 1) + 1 = 2. The chromosome {0, -1, -1} used below is the + with input 0 as both
// arguments. The two training rows are the 2 samples that the comment header reports.
qlm::RunFixture fixture(int category)
{
    qlm::RunFixture f;
    f.set("set_gen#ProblemCategory", category).set("set_gen#Head", 1).set("set_gen#Genes", 1)
        .set("set_gen#LinkingFunction", 0).set("set_ff#ErrorType", 3).set("set_ff#WithParsimony", "0").set("data#UseTestSet", 0);
    f.addFunction(qlm::RunFixture::builtIn(0, "+", 2));
    f.trainingSet({{1, 2}, {2, 4}});
    return f;
}

std::vector<std::string> texts(const qlm::KeyedCollection& c)
{
    std::vector<std::string> out;
    for (const auto& e : c) out.push_back(e.value.toText());
    return out;
}

// A configuration that a test can fill: AppSettings hands out the shared collection, and the two
// lookups by name give null. In the calls below, add takes the value first and the key second.
class Config : public CoreInterfaces::IConfigurationSettings {
public:
    CoreInterfaces::KeyedCollectionPtr settings = std::make_shared<qlm::KeyedCollection>();
    void Init(const std::string&) override {}
    qlm::ObjectPtr GetConfig(const std::string&, std::int32_t) override { return nullptr; }
    CoreInterfaces::KeyedCollectionPtr GetSection(const std::string&) override { return nullptr; }
    CoreInterfaces::KeyedCollectionPtr AppSettings() const override { return settings; }
};

}  // namespace

// Eight files are written and five count: f is not well-formed XML, templates.xml lacks the
// .grm.xml ending and g has too few parts in its name. c counts as a path although no translation
// picks it.
TEST(Translator, FindsGrammarsByCategoryLanguageAndType)
{
    qlmtest::TempDir dir;
    qlmtest::writeFile(dir.file("a.math.x.y.grm.xml"), miniGrammar("Lang", "", "math first"));
    qlmtest::writeFile(dir.file("b.math.x.y.grm.xml"), miniGrammar("lang", "", "math second"));
    qlmtest::writeFile(dir.file("c.CLASS.x.y.grm.xml"), miniGrammar("Classy", "", "class"));
    qlmtest::writeFile(dir.file("d.boolean.x.y.grm.xml"), miniGrammar("Lang", "All Gates", "gates"));
    qlmtest::writeFile(dir.file("e.boolean.x.y.grm.xml"), miniGrammar("Lang", "Nand", "nand"));
    qlmtest::writeFile(dir.file("f.math.x.y.grm.xml"), "<grammar name='broken'>");
    qlmtest::writeFile(dir.file("templates.xml"), miniGrammar("NotAGrammar", "", "no"));
    qlmtest::writeFile(dir.file("g.math.grm.xml"), miniGrammar("TooFewFields", "", "no"));

    ModelRun math(fixture(0), {0, -1, -1});
    // The folder must work with and without a slash at its end, so the whole set of checks runs
    // for both spellings.
    for (const std::string& folder : {dir.path().string(), dir.path().string() + "/"}) {
        bool ok = false;
        auto t = codegentest::translator(folder, math.run(), &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(t->GrammarPaths().size(), 5u);
        t->setAddComments(false);
        // LANG finds Lang because the lookup ignores case. Both a and b match then, and the text
        // of a is expected.
        EXPECT_EQ(t->Translate("LANG", false, math.shared(), cfText, ""), "math first\r\n");
        EXPECT_EQ(t->Translate("Lang", false, math.shared(), cfXML, ""), "");
        EXPECT_EQ(t->Translate("Classy", false, math.shared(), cfText, ""), "");
        EXPECT_EQ(t->Translate("Lang", false, math.shared(), cfHTML, ""),
                  "<font size='2' face='courier'><font color='#009900'>math first</font><br><font color='#009900'></font></font>");
        EXPECT_EQ(t->Extension("Lang", math.shared(), ""), "Langx");
        // The name list does keep case apart, so Lang and lang both appear for the math
        // categories. Under category 3 the two boolean grammars share one spelling and are listed
        // once, while their types are listed separately.
        for (int cat : {0, 1, 2, 10000}) EXPECT_EQ(texts(*t->GetNames(cat)), (std::vector<std::string>{"Lang", "lang"}));
        EXPECT_EQ(texts(*t->GetNames(3)), (std::vector<std::string>{"Lang"}));
        EXPECT_EQ(texts(*t->GetGrammarTypes(3, "lang")), (std::vector<std::string>{"All Gates", "Nand"}));
    }
    ModelRun classification(fixture(1), {0, -1, -1});
    auto t = codegentest::translator(dir.path().string(), classification.run());
    t->setAddComments(false);
    EXPECT_EQ(t->Translate("Classy", false, classification.shared(), cfText, ""), "") << "CLASS grammars are never chosen";
    EXPECT_EQ(t->Translate("Lang", false, classification.shared(), cfText, ""), "math first\r\n");
    // t was built from the classification run, yet category 3 of the logic model sends the lookup
    // to the boolean grammars, and the type "all gates" matches "All Gates" without regard to
    // case.
    ModelRun logic(fixture(3), {0, -1, -1});
    EXPECT_EQ(t->Translate("Lang", false, logic.shared(), cfText, "all gates"), "gates\r\n")
        << "the code comes from the run given at construction; the category only picks the grammar";
}

TEST(Translator, ConstructionStates)
{
    qlmtest::TempDir dir;
    ModelRun r(fixture(0), {0, -1, -1});
    TAL4CodeGen::Translator fresh;
    EXPECT_FALSE(fresh.AddComments());
    bool ok = true;
    // The log buffer outlives a single test, so the search starts at its present end; an older
    // copy of the message would otherwise satisfy the check.
    const std::size_t before = Logger::Buffer().size();
    auto none = codegentest::translator(dir.path().string(), r.run(), &ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(Logger::Buffer().find("There aren't any grammars defined (*.grm.xml files). Please reinstall the application.", before),
              std::string::npos);
    EXPECT_EQ(none->Translate("Lang", false, r.shared(), cfText, ""), "");
    qlmtest::writeFile(dir.file("a.math.x.y.grm.xml"), miniGrammar("Lang", "", "x"));
    auto some = codegentest::translator(dir.path().string(), r.run(), &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(some->AddComments());
}

TEST(Translator, CommentHeaderFromTheConfiguration)
{
    auto config = std::make_shared<Config>();
    // The leading {CRLF} makes the first header line empty, which is why the expected text starts
    // with a bare comment mark. Accuracy and R-square are set to -1 below, and the header shows
    // them as -- and UNDEFINED.
    config->settings->add(std::string("{CRLF} Version {VERSION}, {TRAINING_SAMPLES} samples, {FITNESS_NAME}{CRLF} fitness {TRAINING_FITNESS} acc {TRAINING_ACCURACY} r2 {TRAINING_RSQUARE}"),
                          std::string("Code.SourceCode.Blurb.All.NoTesting"));
    config->settings->add(std::string("CL {TRAINING_ACCURACY} / {TESTING_SAMPLES} {TESTING_ACCURACY}"),
                          std::string("Code.SourceCode.Blurb.CL.Testing"));
    config->settings->add(std::string("CL none"), std::string("Code.SourceCode.Blurb.CL.NoTesting"));
    config->settings->add(std::string("all testing"), std::string("Code.SourceCode.Blurb.All.Testing"));
    qlmtest::TempDir dir;
    std::string pascal = miniGrammar("Pas", "", "begin");
    // The 10 characters of ext='Pasx' are swapped for ext='pas'. The next replace has length 0 and
    // so inserts the comment mark in front of the open element.
    pascal.replace(pascal.find("ext='Pasx'"), 10, "ext='pas'");
    pascal.replace(pascal.find("<open>"), 0, "<commentmark>{</commentmark>");
    qlmtest::writeFile(dir.file("p.math.x.y.grm.xml"), pascal);
    std::string c = miniGrammar("C", "", "begin");
    c.replace(c.find("<open>"), 0, "<commentmark>//</commentmark>");
    qlmtest::writeFile(dir.file("c.math.x.y.grm.xml"), c);

    ModelRun r(fixture(0), {0, -1, -1});
    r.model().setTrainingFitness(912.5);
    r.model().setTrainingAccuracy(-1);
    r.model().setTrainingRSquare(-1);
    TAL4CodeGen::Translator configured;
    // Init is called on one translator and the header is read from another, so the check depends
    // on the configuration being shared by the library.
    configured.Init(std::static_pointer_cast<CoreInterfaces::IConfigurationSettings>(config));
    auto t = codegentest::translator(dir.path().string(), r.run());
    EXPECT_EQ(t->Translate("C", false, r.shared(), cfText, ""),
              "//\r\n// Version 4.0, 2 samples, " + TAL4Utilities::RunHelpers().FitnessFunctionToString(3) +
                  "\r\n// fitness 912.5 acc -- r2 UNDEFINED\r\n\r\nbegin\r\n");
    EXPECT_EQ(t->Translate("Pas", false, r.shared(), cfText, "").substr(0, 12), "{ }\r\n{ Versi");

    qlm::RunFixture cl = fixture(1);
    cl.set("data#UseTestSet", 1).testingSet({{1, 2}});
    ModelRun classification(cl, {0, -1, -1});
    classification.model().setTrainingAccuracy(87.126);
    auto tc = codegentest::translator(dir.path().string(), classification.run());
    EXPECT_EQ(tc->Translate("C", false, classification.shared(), cfText, ""), "//CL 87.13 / 1 --\r\n\r\nbegin\r\n");
}

TEST(LibraryLog, BoundedBufferRewrittenOnEveryFlush)
{
    qlmtest::TempDir dir;
    auto config = std::make_shared<Config>();
    config->settings->add(std::string("1"), std::string("Log"));
    config->settings->add(dir.file("codegen.log"), std::string("LogPath"));
    LibraryConfiguration() = config;
    Logger::ResetSettings();
    Logger::Log("ctx", "first");
    Logger::Flush();
    Logger::Log("ctx", "second");
    Logger::Flush();
    const std::string text = qlmtest::readFile(dir.file("codegen.log"));
    EXPECT_NE(text.find("ctx - first\r\n"), std::string::npos);
    EXPECT_NE(text.find("ctx - second\r\n"), std::string::npos);
    // 2000 lines of 1000 characters come to over 2,000,000 bytes; the check on the oldest line
    // holds only while that exceeds kMaxBytes.
    const std::string line(1000, 'z');
    for (int i = 0; i < 2000; ++i) Logger::Log("fill", line);
    EXPECT_LE(Logger::Buffer().size(), Logger::kMaxBytes);
    EXPECT_EQ(Logger::Buffer().find("ctx - first"), std::string::npos) << "the oldest lines go first";
    // Dropping the configuration and resetting the logger keeps later tests from writing to a log
    // path in this test's temporary folder.
    LibraryConfiguration().reset();
    Logger::ResetSettings();
}

TEST(Translator, CreatedByIdentifier)
{
    EXPECT_TRUE(qlm::createObjectAs<TAL4CodeGen::Translator>("TAL4CodeGen.Translator"));
    EXPECT_TRUE(qlm::createObjectAs<TAL4Parser::IGenerator>("TAL4Parser.Generator"));
}

TEST(Translator, CommentHeaderTemplateByCategoryAndTesting)
{
    auto config = std::make_shared<Config>();
    // The text of each template is the tail of its own key, for example CL.Testing, so the header
    // itself shows which template was picked.
    for (const char* key : {"Code.SourceCode.Blurb.CL.Testing", "Code.SourceCode.Blurb.CL.NoTesting",
                            "Code.SourceCode.Blurb.All.Testing", "Code.SourceCode.Blurb.All.NoTesting"})
        config->settings->add(std::string(key).substr(std::string("Code.SourceCode.Blurb.").size()), std::string(key));
    LibraryConfiguration() = config;
    qlmtest::TempDir dir;
    std::string c = miniGrammar("C", "", "x");
    c.replace(c.find("<open>"), 0, "<commentmark>//</commentmark>");
    qlmtest::writeFile(dir.file("c.math.x.y.grm.xml"), c);
    struct Case {
        int category;
        bool testingSet;
        int tsIsTesting;
        const char* expected;
    };
    // Category 1 takes the CL templates, the others here the All ones. Category 2 counts its
    // testing set only when tsIsTesting is 1: with the same set, 0 gives All.NoTesting and 1 gives
    // All.Testing.
    for (const Case& k : {Case{1, false, 0, "//CL.NoTesting"}, Case{1, true, 0, "//CL.Testing"},
                          Case{0, true, 0, "//All.Testing"}, Case{0, false, 0, "//All.NoTesting"},
                          Case{2, true, 0, "//All.NoTesting"}, Case{2, true, 1, "//All.Testing"}}) {
        qlm::RunFixture f = fixture(k.category);
        f.set("set_gen#tsIsTesting", k.tsIsTesting);
        if (k.testingSet) f.set("data#UseTestSet", 1).testingSet({{1, 2}});
        ModelRun r(f, {0, -1, -1});
        auto t = codegentest::translator(dir.path().string(), r.run());
        const std::string text = t->Translate("C", false, r.shared(), cfText, "");
        EXPECT_EQ(text.substr(0, std::string(k.expected).size()), k.expected) << k.category << " " << k.testingSet;
    }
    LibraryConfiguration().reset();
}
