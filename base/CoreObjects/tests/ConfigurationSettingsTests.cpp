/*
 * Checks the configuration object through its interfaces alone. Most tests write an App.config
 * into a temporary data folder, let loadConfig create the object, hand it a recording prompt and
 * call Init, then read back through AppSettings, GetConfig and GetSection. The DataFolder has to
 * exist before loadConfig runs, because it sets the environment variable that leads Init to the
 * file. Failures come in three kinds: a file that cannot be loaded is shown in the prompt,
 * settings that cannot all be read make Init raise, and a bad query answers none or raises
 * depending on how it was asked.
 */
#include "Fixtures.h"

namespace {

using namespace CoreInterfaces;
using fixtures::DataFolder;
using qlmtest::errorNumber;
using fixtures::loadConfig;
using fixtures::RecordingPrompt;

// The oddities are asserted below, so keep them when editing: one entry has its attributes
// reversed, one has a third attribute, StatusBar repeats a key, the panes stand in reverse of
// their order numbers, and the document orders skip 1. The tests also count four settings, two
// panes and two documents.
const char* kConfig = R"(<?xml version="1.0" encoding="utf-8"?>
<configuration>
  <appSettings>
    <add key="App.Title" value="Config Test"/>
    <add value="first-is-key" key="ignored"/>
    <add key="Log" value="1" extra="not read"/>
    <add key="Text" value="a &amp; b"/>
  </appSettings>
  <MainForm>
    <StatusBar>
      <add key="Style" value="2"/>
      <add key="Style" value="3"/>
      <Panes>
        <Pane order="1"><add key="Name" value="second"/></Pane>
        <Pane order="0"><add key="Name" value="first"/><add key="Width" value="120"/></Pane>
      </Panes>
    </StatusBar>
    <Documents>
      <Document order="0"><add key="Ext" value="evx"/></Document>
      <Document order="2"><add key="Ext" value="never read"/></Document>
    </Documents>
  </MainForm>
  <frmRunTree><Settings><add key="Width" value="300"/><add key="Visible" value="True"/></Settings></frmRunTree>
</configuration>
)";

// A key that is not in the list raises an error here instead of giving an empty text.
std::string text(const qlm::KeyedCollection& list, const std::string& key) { return list.item(key).toText(); }

TEST(ConfigurationSettings, ReadsAppSettingsByAttributePositionAndKeysWithoutRegardToCase)
{
    // Must stay in scope until Init has read the file, since its destructor unsets the variable
    // again.
    DataFolder data;
    data.write("App.config", kConfig);
    auto config = loadConfig();
    auto settings = config->AppSettings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->count(), 4u);
    EXPECT_EQ(text(*settings, "App.Title"), "Config Test");
    // The first attribute is the key whatever its name; a third is ignored.
    EXPECT_EQ(text(*settings, "first-is-key"), "ignored");
    // One stored key answers for all three spellings, which is why two keys that differ only in
    // case cannot both be kept.
    for (const char* key : {"Log", "LOG", "log"}) EXPECT_EQ(text(*settings, key), "1") << key;
    EXPECT_EQ(text(*settings, "Text"), "a & b");
    // A missing key is an error of the collection.
    EXPECT_EQ(errorNumber([&] { settings->item("Missing"); }), qlm::errc::InvalidProcedureCall);
    // The same object each time.
    EXPECT_EQ(config->AppSettings(), settings);
}

TEST(ConfigurationSettings, LoadsAppConfigForAnEmptyOrMissingPathAndANamedFileOtherwise)
{
    DataFolder data;
    data.write("App.config", kConfig);
    data.write("Other.config",
               R"(<configuration><appSettings><add key="App.Title" value="Other"/></appSettings></configuration>)");
    struct Case {
        std::string path;
        std::string title;
    };
    // The empty path and the name without a file both end at App.config and its title; only
    // Other.config exists under its own name and gives "Other".
    for (const Case& c : {Case{"", "Config Test"}, Case{"NoSuch.config", "Config Test"}, Case{"Other.config", "Other"}}) {
        auto prompt = std::make_shared<RecordingPrompt>();
        auto config = loadConfig(c.path, prompt);
        EXPECT_EQ(text(*config->AppSettings(), "App.Title"), c.title) << c.path;
        // The fallback is silent: a named file that is missing shows no message as long as
        // App.config loads.
        EXPECT_TRUE(prompt->shown.empty()) << c.path;
    }
}

TEST(ConfigurationSettings, MissingOrMalformedFileShowsItsMessageAndLeavesAnEmptyUsableObject)
{
    DataFolder data;
    struct Case {
        const char* name;
        const char* content;
    };
    // "missing" has to be the first case. Its null content writes nothing, so no App.config exists
    // yet, while the later cases overwrite the file in the same folder.
    for (const Case& c : {Case{"missing", nullptr}, Case{"malformed", "<configuration><appSettings></configuration>"},
                          Case{"empty", ""}}) {
        if (c.content) data.write("App.config", c.content);
        auto prompt = std::make_shared<RecordingPrompt>();
        std::shared_ptr<IConfigurationSettings> config;
        // A load failure must reach the user through the prompt and not as an error. The test
        // stops here otherwise, because config would still be null.
        ASSERT_NO_THROW(config = loadConfig("", prompt)) << c.name;
        ASSERT_EQ(prompt->shown.size(), 1u) << c.name;
        EXPECT_EQ(prompt->shown[0].text, "Error loading config file: " + data.folder() + "App.config") << c.name;
        EXPECT_EQ(prompt->shown[0].style, MessageBoxStyle::OkOnly);
        ASSERT_TRUE(config->AppSettings()) << c.name;
        EXPECT_EQ(config->AppSettings()->count(), 0u) << c.name;
        // Queries on the unloaded object answer as if nothing matched: an empty collection from
        // GetSection, null for format 2 and an empty list for format 0.
        EXPECT_EQ(config->GetSection("//configuration/MainForm/StatusBar/Panes/Pane")->count(), 0u);
        EXPECT_FALSE(config->GetConfig("//configuration/MainForm", 2));
        auto list = std::dynamic_pointer_cast<qlm::KeyedCollection>(config->GetConfig("//x/add", 0));
        ASSERT_TRUE(list);
        EXPECT_EQ(list->count(), 0u);
    }
}

TEST(ConfigurationSettings, RefusesAppSettingsThatCannotAllBeReadNamingTheFault)
{
    DataFolder data;
    struct Case {
        const char* settings;
        std::int32_t number;
        const char* named;
    };
    // "LOG" collides with "Log" because keys ignore case, and the message quotes the later
    // spelling. "Lonely" has a key but no second attribute to take a value from.
    for (const Case& c : {
             Case{R"(<add key="Log" value="1"/><add key="LOG" value="0"/>)", qlm::errc::KeyAlreadyExists, "\"LOG\""},
             Case{R"(<add key="Log" value="1"/><add key="Lonely"/>)", qlm::errc::InvalidProcedureCall, "Lonely"},
         }) {
        // StateSettings is well formed and stands beside the faulty settings, so failing to find
        // it later shows that the whole document was dropped, not just the settings.
        data.write("App.config", std::string("<configuration><appSettings>") + c.settings +
                                     "</appSettings><StateSettings/></configuration>");
        std::string description;
        std::shared_ptr<IConfigurationSettings> config;
        // Built by hand because Init is expected to raise: loadConfig would pass the error on and
        // the object could not be examined afterwards.
        auto object = qlm::createObject("CoreObjects.ConfigurationSettings");
        config = qlm::require<IConfigurationSettings>(object, "IConfigurationSettings");
        EXPECT_EQ(errorNumber([&] { config->Init(""); }, &description), c.number) << c.settings;
        EXPECT_NE(description.find(c.named), std::string::npos) << description;
        EXPECT_NE(description.find("App.config"), std::string::npos) << description;
        // Nothing of the refused file is answered afterwards.
        EXPECT_EQ(config->AppSettings()->count(), 0u);
        EXPECT_FALSE(config->GetConfig("//configuration/StateSettings", 2));
    }
}

TEST(ConfigurationSettings, GetConfigAnswersEachFormat)
{
    DataFolder data;
    data.write("App.config", kConfig);
    auto config = loadConfig();

    // Format 0 answers a keyed list, 1 a node list and 2 a single node. The result is a general
    // object, so each use casts it and checks for null before going on.
    auto list = std::dynamic_pointer_cast<qlm::KeyedCollection>(config->GetConfig("//configuration/frmRunTree/Settings/add", 0));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->count(), 2u);
    EXPECT_EQ(text(*list, "visible"), "True");
    // A duplicate key or a bad path gives none, never a partial list.
    EXPECT_FALSE(config->GetConfig("//configuration/MainForm/StatusBar/add", 0));
    // Format 0 turns a malformed path into null, whereas formats 1 and 2 raise for the same path.
    EXPECT_FALSE(config->GetConfig("//configuration[", 0));
    // No match: an empty list.
    list = std::dynamic_pointer_cast<qlm::KeyedCollection>(config->GetConfig("//nothing/add", 0));
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->empty());

    auto nodes = std::dynamic_pointer_cast<XmlNodeList>(config->GetConfig("//Pane", 1));
    ASSERT_TRUE(nodes);
    ASSERT_EQ(nodes->length(), 2u);
    // Nodes come in document order: the first Pane in the file carries order 1. GetSection, in
    // contrast, sorts by that attribute.
    EXPECT_STREQ(nodes->item(0).attribute("order").value(), "1");
    nodes = std::dynamic_pointer_cast<XmlNodeList>(config->GetConfig("//nothing", 1));
    ASSERT_TRUE(nodes);
    EXPECT_EQ(nodes->length(), 0u);

    auto node = std::dynamic_pointer_cast<XmlNode>(config->GetConfig("//configuration/MainForm/Documents", 2));
    ASSERT_TRUE(node);
    EXPECT_STREQ(node->node().name(), "Documents");
    EXPECT_FALSE(config->GetConfig("//nothing", 2));

    // Format numbers outside 0 to 2 answer null without an error, even though the path itself
    // matches.
    EXPECT_FALSE(config->GetConfig("//configuration", 3));
    EXPECT_FALSE(config->GetConfig("//configuration", -1));

    // Formats 1 and 2 raise the XML error for a bad path.
    EXPECT_EQ(errorNumber([&] { config->GetConfig("//configuration[", 1); }), XmlQueryError);
    EXPECT_EQ(errorNumber([&] { config->GetConfig("//configuration[", 2); }), XmlQueryError);
}

TEST(ConfigurationSettings, NodesOutliveAReload)
{
    DataFolder data;
    data.write("App.config", kConfig);
    auto config = loadConfig();
    auto node = std::dynamic_pointer_cast<XmlNode>(config->GetConfig("//frmRunTree", 2));
    ASSERT_TRUE(node);
    // Loads the file a second time. The node taken before must stay readable, so it cannot depend
    // on the object still holding the first document.
    config->Init("");
    EXPECT_STREQ(node->node().name(), "frmRunTree");
}

TEST(ConfigurationSettings, GetSectionReadsOrderedSubsectionsInOrderSequence)
{
    DataFolder data;
    data.write("App.config", kConfig);
    auto config = loadConfig();

    auto panes = config->GetSection("//configuration/MainForm/StatusBar/Panes/Pane");
    ASSERT_EQ(panes->count(), 2u);
    // Items count from 1 while order counts from 0, so the pane with order 0 is item 1 although it
    // stands second in the file.
    auto first = panes->item(1).as<qlm::KeyedCollection>();
    auto second = panes->item(2).as<qlm::KeyedCollection>();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(text(*first, "Name"), "first");
    EXPECT_EQ(text(*first, "Width"), "120");
    EXPECT_EQ(text(*second, "Name"), "second");

    // Orders 0 and 2 of two elements: the list of 0 and an empty list.
    auto documents = config->GetSection("//configuration/MainForm/Documents/Document");
    // The number of elements decides how many lists there are. Two documents mean orders 0 and 1
    // are looked up; 1 is absent and gives the empty list, and the element with order 2 is passed
    // over.
    ASSERT_EQ(documents->count(), 2u);
    EXPECT_EQ(text(*documents->item(1).as<qlm::KeyedCollection>(), "Ext"), "evx");
    EXPECT_TRUE(documents->item(2).as<qlm::KeyedCollection>()->empty());

    EXPECT_EQ(config->GetSection("//nothing")->count(), 0u);
    EXPECT_EQ(errorNumber([&] { config->GetSection("//configuration["); }), XmlQueryError);
}

TEST(ConfigurationSettings, TheShippedConfigurationLoads)
{
    // The build tree's data folder holds the repository's data/ files.
    unsetenv("QUILLMAR_DATA_DIR");
    auto prompt = std::make_shared<RecordingPrompt>();
    auto config = loadConfig("", prompt);
    EXPECT_TRUE(prompt->shown.empty());
    auto settings = config->AppSettings();
    // Only the presence of the keys is checked, so the shipped values can change without touching
    // this test.
    for (const char* key : {"App.Title", "SplashForm.Class", "Resources.Language", "App.ErrorHandler",
                            "ErrorHandler.Language", "MRU.MaxItems"})
        EXPECT_TRUE(settings->contains(key)) << key;
    // Menu states are looked up in the "Default" state, and the state manager raises an error when
    // there is none.
    EXPECT_TRUE(config->GetConfig("//configuration/StateSettings/State[@key='Default']", 2));
}

}  // namespace
