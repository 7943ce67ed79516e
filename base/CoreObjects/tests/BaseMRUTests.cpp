/*
 * Tests the recent-files list through its IMRUManager interface against the real user settings
 * store. The fixture loads a configuration that sets the application title and then clears the
 * store, so each test starts empty. The helpers store(), stored() and plant() open the settings
 * under that same title, to read or replace the text without going through the list. items() walks
 * from the top, so its expectations read newest first, while the stored text reads oldest first.
 */
#include "Fixtures.h"

#include <QSettings>

namespace {

using namespace CoreInterfaces;
using fixtures::DataFolder;
using qlmtest::errorNumber;

// SetUp() writes this title into the configuration; the helpers must use the same one, or they
// would look at other settings than the list does.
const std::string kTitle = "Recent Files Test";

QSettings store() { return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Quillmar", QString::fromStdString(kTitle)); }

std::string stored()
{
    QSettings settings = store();
    return settings.value("MRU/mru").toString().toStdString();
}

void plant(const std::string& text)
{
    QSettings settings = store();
    settings.setValue("MRU/mru", QString::fromStdString(text));
    // Written out at once, so that the list created next reads the planted text.
    settings.sync();
}

struct MRUFixture : ::testing::Test {
    void SetUp() override
    {
        // The list stores itself under the title the configuration sets.
        DataFolder data;
        data.write("App.config", "<configuration><appSettings><add key='App.Title' value='" + kTitle +
                                     "'/></appSettings></configuration>");
        // Has to run before any list is created, because the list finds its storage by the
        // application title.
        fixtures::loadConfig();
        QSettings settings = store();
        settings.clear();
        settings.sync();
    }
    static std::shared_ptr<IMRUManager> newList(std::int32_t maximum)
    {
        auto mru = qlm::createObjectAs<IMRUManager>("CoreObjects.BaseMRU");
        mru->Init(maximum);
        return mru;
    }
    // name=value pairs from the top of the list.
    static std::vector<std::string> items(IMRUManager& mru)
    {
        std::vector<std::string> result;
        std::string name, value;
        // Needed before the first GetNext(), which answers false while the cursor is still at its
        // initial -1.
        mru.Reset();
        while (mru.GetNext(name, value)) result.push_back(name + "=" + value);
        return result;
    }
    using List = std::vector<std::string>;
};

TEST_F(MRUFixture, AddPutsItemsOnTopAndTrimsToTheMaximum)
{
    auto mru = newList(4);
    // Five items against a maximum of 4: once e is added, a has position 4 and is dropped.
    for (const char* name : {"a", "b", "c", "d", "e"}) mru->Add(std::string(name) + ".evx", std::string("/runs/") + name + ".evx");
    EXPECT_EQ(items(*mru), (List{"e.evx=/runs/e.evx", "d.evx=/runs/d.evx", "c.evx=/runs/c.evx", "b.evx=/runs/b.evx"}));
    // The oldest remaining item, b, comes first in the document and has the highest position.
    EXPECT_EQ(stored(), "<mru><item name=\"b.evx\" pos=\"3\">/runs/b.evx</item><item name=\"c.evx\" pos=\"2\">/runs/c.evx</item>"
                        "<item name=\"d.evx\" pos=\"1\">/runs/d.evx</item><item name=\"e.evx\" pos=\"0\">/runs/e.evx</item></mru>");
    // A new list reads what the first one stored.
    EXPECT_EQ(items(*newList(4)), items(*mru));
}

TEST_F(MRUFixture, AddingAListedFilePromotesItWithoutASecondEntry)
{
    auto mru = newList(9);
    mru->Add("a.evx", "/runs/a.evx");
    mru->Add("b.evx", "/runs/b.evx");
    // Name and value both match the first entry, so it moves to the top and no third item appears.
    mru->Add("a.evx", "/runs/a.evx");
    EXPECT_EQ(items(*mru), (List{"a.evx=/runs/a.evx", "b.evx=/runs/b.evx"}));
    // The same name with another path is a second item.
    mru->Add("a.evx", "/other/a.evx");
    EXPECT_EQ(items(*mru), (List{"a.evx=/other/a.evx", "a.evx=/runs/a.evx", "b.evx=/runs/b.evx"}));
    mru->Promote("b.evx");
    EXPECT_EQ(items(*mru).front(), "b.evx=/runs/b.evx");
    // An unknown name is ignored without an error.
    mru->Promote("none.evx");
    EXPECT_EQ(items(*mru).size(), 3u);
}

TEST_F(MRUFixture, RemovalsRenumberTheRest)
{
    auto mru = newList(9);
    for (const char* name : {"a", "b", "c", "d"}) mru->Add(name, std::string("/r/") + name);
    // Shares its value with item a, which sets up a removal by index that must not touch the other
    // one.
    mru->Add("dup", "/r/a");
    // Top to bottom: dup, d, c, b, a.
    mru->RemoveByMenuIndex(1);
    EXPECT_EQ(items(*mru), (List{"d=/r/d", "c=/r/c", "b=/r/b", "a=/r/a"}));
    // Index 3 means position 2 in d, c, b, a, which is b.
    mru->RemoveByMenuIndex(3);
    EXPECT_EQ(items(*mru), (List{"d=/r/d", "c=/r/c", "a=/r/a"}));
    mru->RemoveByMenuIndex(9);  // no such position
    mru->Remove("c");
    EXPECT_EQ(items(*mru), (List{"d=/r/d", "a=/r/a"}));
    mru->Add("dup", "/r/a");
    // Both dup and a carry this value, so one call removes the two of them.
    mru->RemoveByValue("/r/a");
    EXPECT_EQ(items(*mru), (List{"d=/r/d"}));
    mru->RemoveByValue("/R/D");  // compared exactly
    EXPECT_EQ(items(*mru), (List{"d=/r/d"}));
    EXPECT_EQ(stored(), "<mru><item name=\"d\" pos=\"0\">/r/d</item></mru>");
}

TEST_F(MRUFixture, GetAndSetValueByName)
{
    auto mru = newList(9);
    mru->Add("a.evx", "/runs/a.evx");
    EXPECT_EQ(mru->GetValue("a.evx"), "/runs/a.evx");
    mru->SetValue("a.evx", "/moved/a.evx");
    EXPECT_EQ(mru->GetValue("a.evx"), "/moved/a.evx");
    // Shows that the new value reached the store and not only the list in memory.
    EXPECT_NE(stored().find("/moved/a.evx"), std::string::npos);
    std::string description;
    EXPECT_EQ(errorNumber([&] { mru->GetValue(""); }, &description), 45103);
    EXPECT_EQ(description, "Name is empty string.");
    EXPECT_EQ(errorNumber([&] { mru->GetValue("b.evx"); }, &description), 45102);
    EXPECT_EQ(description, "Item not found.");
    EXPECT_EQ(errorNumber([&] { mru->SetValue("", "x"); }), 45103);
    // An unknown name gives 91 here, where GetValue() gives 45102.
    EXPECT_EQ(errorNumber([&] { mru->SetValue("b.evx", "x"); }), 91);
}

TEST_F(MRUFixture, NamesAndPathsWithApostrophesWork)
{
    auto mru = newList(9);
    mru->Add("O'Brien.evx", "/home/o'brien/O'Brien.evx");
    mru->Add("other.evx", "/runs/other.evx");
    // The same pair again, so this tests that an apostrophe does not hinder the match that
    // prevents duplicates.
    mru->Add("O'Brien.evx", "/home/o'brien/O'Brien.evx");
    EXPECT_EQ(items(*mru), (List{"O'Brien.evx=/home/o'brien/O'Brien.evx", "other.evx=/runs/other.evx"}));
    EXPECT_EQ(mru->GetValue("O'Brien.evx"), "/home/o'brien/O'Brien.evx");
    mru->Promote("other.evx");
    mru->Promote("O'Brien.evx");
    // Leaves one item only if the lookup by name finds the entry with the apostrophe.
    mru->Remove("O'Brien.evx");
    EXPECT_EQ(items(*mru), (List{"other.evx=/runs/other.evx"}));
}

TEST_F(MRUFixture, GetNextBeforeResetAnswersFalseAndLeavesTheOutputs)
{
    auto mru = newList(9);
    mru->Add("a", "/a");
    std::string name = "unchanged", value = "unchanged";
    // No Reset() has been called yet, so the item just added is not returned.
    EXPECT_FALSE(mru->GetNext(name, value));
    EXPECT_EQ(name, "unchanged");
    mru->Reset();
    EXPECT_TRUE(mru->GetNext(name, value));
    EXPECT_EQ(name, "a");
    // The cursor is now past the only item; the outputs keep the values of the last success.
    EXPECT_FALSE(mru->GetNext(name, value));
    EXPECT_EQ(name, "a");
}

TEST_F(MRUFixture, ASmallerMaximumTrimsAtTheNextChange)
{
    auto mru = newList(9);
    for (const char* name : {"a", "b", "c", "d"}) mru->Add(name, name);
    auto smaller = newList(2);
    // Init() reads all four items without trimming them to the maximum of 2.
    EXPECT_EQ(items(*smaller).size(), 4u);
    // The document order becomes b, c, d, a, so a has position 0 and d has 1; c and b, at 2 and 3,
    // are removed.
    smaller->Promote("a");
    EXPECT_EQ(items(*smaller), (List{"a=a", "d=d"}));
}

TEST_F(MRUFixture, BadStoredTextIsReportedOnceAndReplacedAtTheNextChange)
{
    // Three kinds of damage: XML that breaks off, text that is no XML, and well-formed XML with
    // the wrong root.
    for (const std::string bad : {"<mru><item name='a'", "not xml at all", "<other/>"}) {
        plant(bad);
        auto mru = qlm::createObjectAs<IMRUManager>("CoreObjects.BaseMRU");
        std::string description;
        EXPECT_EQ(errorNumber([&] { mru->Init(4); }, &description), 45101) << bad;
        EXPECT_EQ(description, "Invalid data in the registry MRU.");
        // The list stays usable after the error, as an empty one.
        EXPECT_TRUE(items(*mru).empty());
        EXPECT_EQ(stored(), bad);  // nothing written until a change
        mru->Add("a.evx", "/runs/a.evx");
        EXPECT_EQ(items(*mru), (List{"a.evx=/runs/a.evx"}));
        EXPECT_EQ(stored(), "<mru><item name=\"a.evx\" pos=\"0\">/runs/a.evx</item></mru>");
        // The change has replaced the bad text, so a new list loads without an error, which shows
        // as 0.
        EXPECT_EQ(errorNumber([&] { newList(4); }), 0);
    }
}

TEST_F(MRUFixture, BeforeInitChangesAreObjectErrorsAndLookupsFindNothing)
{
    auto mru = qlm::createObjectAs<IMRUManager>("CoreObjects.BaseMRU");
    // Add() goes through list(), which raises 91 without a document, while the lookups below check
    // for the document first and answer "not found".
    EXPECT_EQ(errorNumber([&] { mru->Add("a", "/a"); }), 91);
    EXPECT_EQ(errorNumber([&] { mru->GetValue("a"); }), 45102);
    EXPECT_TRUE(items(*mru).empty());
    EXPECT_EQ(mru->ToHtml(), "");
}

TEST_F(MRUFixture, ToHtmlWritesOneEscapedLinkPerItem)
{
    auto mru = newList(9);
    EXPECT_EQ(mru->ToHtml(), "");
    // The name has 30 characters without its extension, so the label is cut after the 20th, t, and
    // gets three dots.
    mru->Add("abcdefghijklmnopqrstuvwxyz0123.evx", "/runs/long.evx");
    mru->Add("ab", "/runs/ab");
    // Mixes characters that need different treatment: the href percent-encodes the space, the
    // quotes and the #, while title and label escape for HTML only.
    mru->Add("O'Brien & <Co>.evx", "/home/me/My Runs/O'Brien & \"Co\" #1.evx");
    EXPECT_EQ(mru->ToHtml(),
              "<li><a id='runlink' href='#MRU#/home/me/My%20Runs/O%27Brien%20%26%20%22Co%22%20%231.evx' "
              "title='Location:/home/me/My Runs/O&#39;Brien &amp; &quot;Co&quot; #1.evx'>O&#39;Brien &amp; &lt;Co&gt;</a></li>"
              "<li><a id='runlink' href='#MRU#/runs/ab' title='Location:/runs/ab'>ab</a></li>"
              "<li><a id='runlink' href='#MRU#/runs/long.evx' title='Location:/runs/long.evx'>abcdefghijklmnopqrst...</a></li>");
}

}  // namespace
