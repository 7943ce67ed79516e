/*
 * Checks how Resources loads an XML file of named texts and hands them out, plain or with numbered
 * placeholders filled in. The tests write small files, call Init and then read. Before a
 * successful Init, and after a failed one, lookups answer with a fixed marker text instead of
 * raising an error. A faulty file is refused as a whole, which Ready reports.
 */
#include "TAL4Utilities/Resources.h"

#include "Utility.h"

#include "qlm/Component.h"
#include "qlm/Error.h"
#include "qlmtest/Errors.h"
#include "qlmtest/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using TAL4Utilities::Resources;

std::string entries(const std::string& body) { return "<?xml version=\"1.0\"?>\n<root>\n" + body + "</root>\n"; }

// The text goes in unescaped, so callers must pass content that is already valid inside an XML
// element.
std::string entry(const std::string& key, const std::string& text)
{
    return "  <data name=\"" + key + "\"><value>" + text + "</value></data>\n";
}

// The three texts cover the #[...] marks: an empty one at the end disappears, NEWLINE becomes CR
// LF, and 169 becomes the character with that code. Sign also uses its placeholders in reverse, so
// "a" and 2 give "2 a" after the mark.
const std::string kTexts = entries(entry("Greeting", "Hello, {0}!#[]") + entry("Lines", "one#[NEWLINE]two") +
                                   entry("Sign", "#[169] {1} {0}"));

TEST(TAL4Resources, IsCreatedByIdentifierAndAnswersUninitializedBeforeInit)
{
    auto res = qlm::createObjectAs<Resources>("TAL4Utilities.Resources");
    ASSERT_TRUE(res);
    EXPECT_FALSE(res->Ready());
    EXPECT_EQ(res->GetString("Greeting"), "UNINITIALIZED");
    EXPECT_EQ(res->GetStringFormat("Greeting", {qlm::Variant("x")}), "UNINITIALIZED");
}

TEST(TAL4Resources, WithoutAPathLoadsResourcesXmlOfTheLogFolder)
{
    const std::filesystem::path folder = TAL4Utilities::detail::locations().LogPath();
    // The folder may not exist yet, and the file could not be written without it.
    std::filesystem::create_directories(folder);
    qlmtest::writeFile(folder / "resources.xml", kTexts);
    Resources res;
    res.Init();
    ASSERT_TRUE(res.Ready());
    // The key is stored as "Greeting", so this lookup also shows that case is ignored.
    EXPECT_EQ(res.GetString("greeting"), "Hello, {0}!");
    EXPECT_EQ(res.GetString("Lines"), "one\r\ntwo");
    EXPECT_EQ(res.GetStringFormat("Sign", {qlm::Variant("a"), qlm::Variant(2)}), "\u00A9 2 a");
    EXPECT_EQ(res.GetString("Missing"), "RESOURCE NOT FOUND");
    // The log folder is outside any temporary directory, so the file has to be removed by hand.
    std::filesystem::remove(folder / "resources.xml");
}

TEST(TAL4Resources, AGivenPathIsLoadedAndTheLanguagePlaysNoPart)
{
    qlmtest::TempDir dir;
    qlmtest::writeFile(dir.path() / "texts.xml", kTexts);
    Resources res;
    res.Init(dir.file("texts.xml"), "de-de");
    ASSERT_TRUE(res.Ready());
    EXPECT_EQ(res.Language(), "de-de");
    EXPECT_EQ(res.GetStringFormat("Greeting", {qlm::Variant("Ada")}), "Hello, Ada!");
    // With no arguments the placeholder stays in the text and no error is raised.
    EXPECT_EQ(res.GetStringFormat("Greeting", {}), "Hello, {0}!");
    EXPECT_EQ(res.GetStringFormat("Missing", {qlm::Variant("x")}), "RESOURCE NOT FOUND");
    // An array cannot be turned into text for a placeholder, and that error does reach the caller.
    EXPECT_EQ(qlmtest::errorNumber([&] { res.GetStringFormat("Greeting", {qlm::Variant(qlm::VariantArray{})}); }),
              qlm::errc::TypeMismatch);
}

TEST(TAL4Resources, AMissingMalformedOrFaultyFileIsNotReady)
{
    qlmtest::TempDir dir;
    struct Case {
        const char* why;
        const char* name;
        std::string content;  // empty: no file
    };
    // Most cases carry this valid entry beside the fault, so a loader that merely skipped the bad
    // entry would answer "fine" and fail the check.
    const std::string good = entry("Good", "fine");
    for (const Case& c : {
             Case{"no file", "none.xml", ""},
             Case{"not well-formed", "broken.xml", "<root><data name='Good'><value>x</value></root>"},
             Case{"a key twice in another case", "twice.xml", entries(good + entry("GOOD", "again"))},
             Case{"#[] inside a text", "inner.xml", entries(good + entry("Inner", "a #[] b"))},
             Case{"entry without a text", "empty.xml", entries(good + "  <data name=\"Empty\"/>\n")},
         }) {
        if (!c.content.empty()) qlmtest::writeFile(dir.path() / c.name, c.content);
        Resources res;
        EXPECT_NO_THROW(res.Init(dir.file(c.name))) << c.why;
        EXPECT_FALSE(res.Ready()) << c.why;
        EXPECT_EQ(res.GetString("Good"), "UNINITIALIZED") << c.why;
    }
    // A later good file makes the texts available again, a bad one withdraws them.
    qlmtest::writeFile(dir.path() / "good.xml", entries(good));
    Resources res;
    res.Init(dir.file("good.xml"));
    EXPECT_EQ(res.GetString("Good"), "fine");
    // The loop above left twice.xml in the same directory. Loading it must also drop the texts of
    // the earlier good file.
    res.Init(dir.file("twice.xml"));
    EXPECT_EQ(res.GetString("Good"), "UNINITIALIZED");
}

}  // namespace
