/*
 * Checks RegistryShared's bounded lists, single settings and script debugging switch against the
 * per-user settings store. The fixture empties that store before and after each test, so no test
 * depends on what another one wrote. Lists are written through RegistryShared, then read back in
 * two ways: slot by slot through SettingsStore, which shows the stored layout, and as a whole
 * through GetList, which shows the order callers see, newest first.
 */
#include "TAL4Utilities/RegistryShared.h"

#include "qlm/Error.h"

#include <QSettings>
#include <gtest/gtest.h>

namespace {

using TAL4Utilities::RegistryShared;
using TAL4Utilities::SettingsStore;

class RegistrySharedTest : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    // The temporary QSettings is destroyed at the end of the statement, and its destructor writes
    // the pending removal out.
    static void clear()
    {
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "Quillmar", "Quillmar 4.0").clear();
    }
    // A null result from GetList becomes an empty vector here, so tests that must tell an absent
    // list apart compare with nullptr themselves.
    static std::vector<std::string> list(const std::string& section)
    {
        std::vector<std::string> out;
        if (auto l = RegistryShared().GetList("any", section)) {
            for (const auto& e : *l) out.push_back(e.value.toText());
        }
        return out;
    }
    // The default "<missing>" separates a key that does not exist from one that holds an empty
    // text.
    static std::string slot(const std::string& section, const std::string& key) { return SettingsStore().get(section, key, "<missing>"); }
    RegistryShared reg;
};

TEST_F(RegistrySharedTest, ABoundedListKeepsTheNewestEntries)
{
    // The first addition lays out the full capacity: slot 4 exists and is empty, while Pointer
    // gives 1 as the newest filled slot.
    reg.AddToList("x", "Recent", "A", 4);
    EXPECT_EQ(slot("Recent", "Pointer"), "1");
    EXPECT_EQ(slot("Recent", "MaxValues"), "4");
    EXPECT_EQ(slot("Recent", "1"), "A");
    EXPECT_EQ(slot("Recent", "4"), "");
    EXPECT_EQ(list("Recent"), (std::vector<std::string>{"A"}));
    // The fifth value exceeds the capacity of 4, so A drops out and the rest move down: B lands in
    // slot 1, E in slot 4, and Pointer stays at 4. Reading from Pointer downwards gives E, D, C,
    // B.
    for (const char* v : {"B", "C", "D", "E"}) reg.AddToList("x", "Recent", v, 4);
    EXPECT_EQ(slot("Recent", "1"), "B");
    EXPECT_EQ(slot("Recent", "4"), "E");
    EXPECT_EQ(slot("Recent", "Pointer"), "4");
    EXPECT_EQ(list("Recent"), (std::vector<std::string>{"E", "D", "C", "B"}));
    reg.AddToList("x", "Recent", "C", 4);  // present: nothing moves
    reg.AddToList("x", "Recent", "", 4);   // empty: nothing changes
    EXPECT_EQ(list("Recent"), (std::vector<std::string>{"E", "D", "C", "B"}));
    EXPECT_NE(reg.IndexOf("x", "Recent", "C"), -1);
    EXPECT_EQ(reg.IndexOf("x", "Recent", "c"), -1);
    EXPECT_EQ(reg.IndexOf("x", "Recent", "Z"), -1);
    // Both bookkeeping values are "4" at this point, so a search over every value in the section
    // would wrongly find a match.
    EXPECT_EQ(reg.IndexOf("x", "Recent", "4"), -1);  // "Pointer" and "MaxValues" are no entries
    EXPECT_EQ(reg.GetList("x", "Never"), nullptr);
    reg.AddToList("x", "Nothing", "", 4);
    EXPECT_EQ(reg.GetList("x", "Nothing"), nullptr);
}

TEST_F(RegistrySharedTest, AChangedCapacityIsStored)
{
    for (const char* v : {"A", "B", "C", "D"}) reg.AddToList("x", "L", v, 4);
    // Of A to E only D and E fit into two slots. Surplus slots are removed, not blanked, so slot 3
    // reads as missing.
    reg.AddToList("x", "L", "E", 2);  // shrinking keeps the newest
    EXPECT_EQ(slot("L", "MaxValues"), "2");
    EXPECT_EQ(slot("L", "3"), "<missing>");
    EXPECT_EQ(list("L"), (std::vector<std::string>{"E", "D"}));
    // F fills the new third slot beside D and E; G then finds the list full and pushes D out.
    reg.AddToList("x", "L", "F", 3);  // growing keeps everything
    reg.AddToList("x", "L", "G", 3);
    EXPECT_EQ(slot("L", "MaxValues"), "3");
    EXPECT_EQ(list("L"), (std::vector<std::string>{"G", "F", "E"}));
}

TEST_F(RegistrySharedTest, ABrokenPointerIsATypeError)
{
    reg.AddToList("x", "L", "A", 4);
    // Pointer is overwritten behind the list's back, so the next addition has to read a text that
    // is no number.
    SettingsStore().set("L", "Pointer", "abc");
    try {
        reg.AddToList("x", "L", "B", 4);
        FAIL();
    } catch (const qlm::Error& e) {
        EXPECT_EQ(e.number(), 13);
    }
}

TEST_F(RegistrySharedTest, SingleValuesAndSectionsInTheirWritingOrder)
{
    reg.RegSaveSetting("Wizard", "zeta", "1");
    reg.RegSaveSetting("Wizard", "alpha", "2");
    // QSettings treats a slash as a group separator, yet this key must come back whole, both
    // singly and in the full listing.
    reg.RegSaveSetting("Wizard", "mid/dle", "3");
    reg.RegSaveSetting("Wizard", "zeta", "4");  // rewriting keeps the first place
    EXPECT_EQ(reg.RegGetSetting("Wizard", "zeta"), "4");
    EXPECT_EQ(reg.RegGetSetting("Wizard", "mid/dle"), "3");
    EXPECT_EQ(reg.RegGetSetting("Wizard", "none"), "");
    EXPECT_EQ(reg.RegGetSetting("Wizard", "none", qlm::Variant(5)), "5");
    EXPECT_EQ(reg.RegGetSetting("Nowhere", "none", qlm::Variant("d")), "d");
    // With zeta ahead of alpha, a listing sorted by name would fail.
    const auto all = reg.RegGetAllSettings("Wizard");
    const std::vector<std::pair<std::string, std::string>> expected = {{"zeta", "4"}, {"alpha", "2"}, {"mid/dle", "3"}};
    EXPECT_EQ(all, expected);
    EXPECT_TRUE(reg.RegGetAllSettings("Nowhere").empty());
    // The values live under the fixed application name.
    QSettings raw(QSettings::NativeFormat, QSettings::UserScope, "Quillmar", "Quillmar 4.0");
    EXPECT_EQ(raw.value("Wizard/alpha").toString(), "2");
}

TEST_F(RegistrySharedTest, TheScriptDebuggingSwitchIsAPlainSetting)
{
    // Without the settings key nothing is created.
    EXPECT_FALSE(reg.IsJITDebugEnabled());
    EXPECT_FALSE(reg.ToggleJITDebugging());
    EXPECT_FALSE(reg.EnableJITDebugging());
    EXPECT_TRUE(reg.RegGetAllSettings(RegistryShared::ScriptSettingsSection).empty());
    // A key without the value is unsupported.
    reg.RegSaveSetting(RegistryShared::ScriptSettingsSection, "Other", "x");
    // The section now exists but lacks the switch, which raises an error instead of answering
    // false.
    try {
        reg.IsJITDebugEnabled();
        FAIL();
    } catch (const qlm::Error& e) {
        EXPECT_EQ(e.number(), 1001);
        EXPECT_EQ(e.description(), "Unsupported value type");
    }
    reg.RegSaveSetting(RegistryShared::ScriptSettingsSection, RegistryShared::JITDebugKey, "0");
    // The result says that the switch was changed, not its new state: the second toggle also
    // returns true although it turns the setting off.
    EXPECT_TRUE(reg.ToggleJITDebugging());
    EXPECT_TRUE(reg.IsJITDebugEnabled());
    EXPECT_TRUE(reg.ToggleJITDebugging());
    EXPECT_FALSE(reg.IsJITDebugEnabled());
    EXPECT_TRUE(reg.EnableJITDebugging());
    EXPECT_TRUE(reg.IsJITDebugEnabled());
    EXPECT_TRUE(reg.DisableJITDebugging());
    EXPECT_FALSE(reg.IsJITDebugEnabled());
}

}  // namespace
