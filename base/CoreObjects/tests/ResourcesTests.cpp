/*
 * Checks the language texts: a test writes a small .res.xml file into the data folder, creates the
 * object, calls Init with the language and asks for texts by key. Loading is all or nothing, since
 * one bad entry leaves Ready false and the object answering "UNINITIALIZED". Markers such as
 * #[169] are expanded during loading, while numbered placeholders are filled on each
 * GetStringFormat call.
 */
#include "Fixtures.h"

namespace {

using namespace CoreInterfaces;
using fixtures::DataFolder;
using qlmtest::errorNumber;

// Init reports failure through Ready and not by raising, so callers have to check Ready
// themselves.
std::shared_ptr<IResources> resources(const std::string& language)
{
    auto res = qlm::createObjectAs<IResources>("CoreObjects.Resources");
    res->Init(language);
    return res;
}

std::string entries(const std::string& body) { return "<?xml version=\"1.0\"?>\n<root>\n" + body + "</root>\n"; }

// Key and text go in as they are, so a caller must escape XML characters itself.
std::string entry(const std::string& key, const std::string& text)
{
    return "  <data name=\"" + key + "\"><value>" + text + "</value></data>\n";
}

TEST(Resources, BeforeInitIsNotReadyAndAnswersUninitialized)
{
    auto res = qlm::createObjectAs<IResources>("CoreObjects.Resources");
    EXPECT_FALSE(res->Ready());
    EXPECT_EQ(res->GetString("Anything"), "UNINITIALIZED");
    EXPECT_EQ(res->GetStringFormat("Anything", {qlm::Variant(1)}), "UNINITIALIZED");
}

TEST(Resources, ExpandsMarkersWhenLoaded)
{
    DataFolder data;
    data.write("xx-test.res.xml",
               entries(entry("Trailing", "Ends with a blank #[]") + entry("Lines", "first#[NEWLINE]second") +
                       entry("Copyright", "#[169] 2026 #[169]") + entry("Euro", "#[128]5 #[150] #[65]") +
                       entry("Plain", "no markers [here]") + entry("Zero", "#[0169]")));
    auto res = resources("xx-test");
    ASSERT_TRUE(res->Ready());
    EXPECT_EQ(res->GetString("Trailing"), "Ends with a blank ");
    EXPECT_EQ(res->GetString("Lines"), "first\r\nsecond");
    // Codes above 127 are Windows-1252 characters.
    EXPECT_EQ(res->GetString("Copyright"), "\u00A9 2026 \u00A9");
    // Code 128 is the euro sign and 150 the en dash in Windows-1252, though neither has that
    // number in Unicode; 65 is plain ASCII.
    EXPECT_EQ(res->GetString("Euro"), "\u20AC5 \u2013 A");
    EXPECT_EQ(res->GetString("Plain"), "no markers [here]");
    // The leading zero is ignored: 0169 is read as decimal 169.
    EXPECT_EQ(res->GetString("Zero"), "\u00A9");
    // Keys without regard to case; a missing key has its fixed answer.
    EXPECT_EQ(res->GetString("PLAIN"), "no markers [here]");
    EXPECT_EQ(res->GetString("Missing"), "RESOURCE NOT FOUND");
}

TEST(Resources, OneBadEntryMakesTheLanguageUnavailable)
{
    DataFolder data;
    struct Case {
        const char* why;
        std::string body;
    };
    // Stands first in each faulty file. That it cannot be read afterwards shows that the entries
    // before the fault are dropped too.
    const std::string good = entry("Good", "fine");
    // 256 is one above the highest single-byte code, and "newline" fails because the named marker
    // is only known in capitals.
    for (const Case& c : {
             Case{"duplicate key in another case", good + entry("GOOD", "again")},
             Case{"#[] not at the end", good + entry("Inner", "a #[] b")},
             Case{"unclosed marker", good + entry("Open", "a #[12")},
             Case{"code outside the code page", good + entry("Big", "#[256]")},
             Case{"code not a number", good + entry("Word", "#[newline]")},
             Case{"entry without a text", good + "  <data name=\"Empty\"/>\n"},
             Case{"entry without a key", good + "  <data><value>x</value></data>\n"},
         }) {
        // Each case overwrites the same file and then loads it with a new object, so nothing
        // carries over.
        data.write("xx-bad.res.xml", entries(c.body));
        auto res = resources("xx-bad");
        EXPECT_FALSE(res->Ready()) << c.why;
        EXPECT_EQ(res->GetString("Good"), "UNINITIALIZED") << c.why;
    }
}

TEST(Resources, MissingOrMalformedFileIsNotReady)
{
    DataFolder data;
    // The data element is never closed, so the file is not well-formed XML.
    data.write("xx-broken.res.xml", "<root><data name='a'><value>x</value></root>");
    for (const char* language : {"xx-none", "xx-broken"}) {
        std::shared_ptr<IResources> res;
        ASSERT_NO_THROW(res = resources(language));
        EXPECT_FALSE(res->Ready()) << language;
        EXPECT_EQ(res->GetString("a"), "UNINITIALIZED") << language;
    }
}

TEST(Resources, GetStringFormatFillsNumberedPlaceholdersInTurn)
{
    DataFolder data;
    data.write("xx-fmt.res.xml", entries(entry("Swap", "{1} before {0}, {0} again, {2} stays") +
                                         entry("Chain", "[{0}]") + entry("Path", "Not found: {0}")));
    auto res = resources("xx-fmt");
    ASSERT_TRUE(res->Ready());
    // Each argument replaces every occurrence of its number: "A" goes in twice for {0}, and the
    // number 2 becomes text for {1}. No third argument exists, so {2} stays.
    EXPECT_EQ(res->GetStringFormat("Swap", {qlm::Variant("A"), qlm::Variant(2)}), "2 before A, A again, {2} stays");
    EXPECT_EQ(res->GetStringFormat("Swap", {}), "{1} before {0}, {0} again, {2} stays");
    // A value put in for {0} that holds {1} is filled again in the next pass.
    EXPECT_EQ(res->GetStringFormat("Chain", {qlm::Variant("{1}"), qlm::Variant(1.5)}), "[1.5]");
    EXPECT_EQ(res->GetStringFormat("Path", {qlm::Variant("/runs/O'Brien.evx")}), "Not found: /runs/O'Brien.evx");
    // The fixed answer for a missing key comes back unchanged, with the argument unused.
    EXPECT_EQ(res->GetStringFormat("Missing", {qlm::Variant("x")}), "RESOURCE NOT FOUND");
    // An argument without a text form is the platform's conversion error.
    EXPECT_EQ(errorNumber([&] { res->GetStringFormat("Path", {qlm::Variant(qlm::VariantArray{})}); }), qlm::errc::TypeMismatch);
}

TEST(Resources, TheShippedEnglishTextsLoad)
{
    unsetenv("QUILLMAR_DATA_DIR");
    auto res = resources("en-us");
    EXPECT_TRUE(res->Ready());
    // A missing key gives a fixed text and no error, so the test has to compare against that text.
    EXPECT_NE(res->GetString("EXIT"), "RESOURCE NOT FOUND");
}

}  // namespace
