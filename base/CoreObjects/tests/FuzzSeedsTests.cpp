// Seeds of the application base's fuzz targets: the configuration and
// resource files the system ships, a small configuration of each kind of
// section, and recent-files lists as the list stores them.
#include "Fixtures.h"

#include "qlmtest/FuzzSeeds.h"

#include <QSettings>

namespace {

using namespace CoreInterfaces;

// Default sets 57600 on and 57602 off, and FileOpen sets 57602 on. Single quotes around the
// attributes are valid XML and spare the escapes in the C++ strings.
const std::string kSmallConfig =
    "<configuration><appSettings><add key='App.Title' value='Seeds'/><add key='Log' value='0'/></appSettings>"
    "<MainForm><Settings><add key='a' value='1'/></Settings><Documents><Document order='0'><add key='Type' value='run'/>"
    "</Document></Documents></MainForm><StateSettings><State key='Default'><add key='57600' value='1'/>"
    "<add key='57602' value='0'/></State><State key='FileOpen'><add key='57602' value='1'/></State></StateSettings>"
    "</configuration>";

}  // namespace

// Runs each text through the real objects before writing it, so a configuration that yields no
// settings stops the test and leaves no seed. The same texts serve both the configuration and the
// state target.
TEST(FuzzSeeds, ConfigurationAndStates)
{
    const std::string shipped = qlmtest::readFile(qlmtest::sourceDir() / "data" / "App.config");
    qlmtest::FuzzSeeds config("config_fuzz"), state("state_fuzz");
    for (const auto& [name, text] : {std::pair{"App.config", shipped}, std::pair{"small.config", kSmallConfig}}) {
        SCOPED_TRACE(name);
        fixtures::DataFolder data;
        data.write("App.config", text);
        auto settings = fixtures::loadConfig();
        ASSERT_GT(settings->AppSettings()->count(), 0u);
        auto states = qlm::createObjectAs<IStateManager>("CoreObjects.StateManager");
        // Init takes a general object, so the settings interface has to be cast across to it.
        states->Init(std::dynamic_pointer_cast<qlm::Object>(settings));
        states->ApplyState("Default");
        EXPECT_EQ(states->CurrentState(), "Default");
        config.write(name, text);
        state.write(name, text);
    }
}

TEST(FuzzSeeds, Resources)
{
    const std::string shipped = qlmtest::readFile(qlmtest::sourceDir() / "data" / "en-us.res.xml");
    const std::string small = "<root><data name='App.Title'><value>Quillmar {0}</value></data>"
                              "<data name='Menu.File'><value>&amp;File</value></data></root>";
    qlmtest::FuzzSeeds out("resources_fuzz");
    // The braced list needs elements of one type: both pairs deduce to a char pointer and a
    // std::string, which is why the texts are string variables and not literals.
    for (const auto& [name, text] : {std::pair{"en-us.res.xml", shipped}, std::pair{"small.res.xml", small}}) {
        SCOPED_TRACE(name);
        fixtures::DataFolder data;
        // The file name is the language given to Init followed by ".res.xml", so "fz" finds this
        // file.
        data.write("fz.res.xml", text);
        auto resources = qlm::createObjectAs<IResources>("CoreObjects.Resources");
        resources->Init("fz");
        EXPECT_TRUE(resources->Ready());
        out.write(name, text);
    }
}

TEST(FuzzSeeds, RecentFiles)
{
    const std::string title = "Fuzz Seeds";
    fixtures::DataFolder data;
    data.write("App.config", "<configuration><appSettings><add key='App.Title' value='" + title +
                                 "'/></appSettings></configuration>");
    fixtures::loadConfig();
    // The application name here must equal the App.Title written above, or the list would be
    // looked for in other settings.
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Quillmar", QString::fromStdString(title));
    // Entries left by an earlier run would otherwise end up in the seeds.
    settings.clear();
    settings.sync();

    qlmtest::FuzzSeeds out("mru_fuzz");
    auto mru = qlm::createObjectAs<IMRUManager>("CoreObjects.BaseMRU");
    // Four leaves room for all three items, and it fixes the option byte below at 5.
    mru->Init(4);
    // The second item holds characters that XML must escape.
    const std::pair<const char*, const char*> items[] = {
        {"a.evx", "/runs/a.evx"}, {"Run <B> & 'c'.evx", "/runs/Run <B> & 'c'.evx"}, {"d.evx", "/d/d.evx"}};
    int n = 0;
    for (const auto& [name, value] : items) {
        mru->Add(name, value);
        // Read back after each Add, so the seeds grow from one entry in list1.xml to three in
        // list3.xml.
        const std::string stored = settings.value("MRU/mru").toString().toStdString();
        ASSERT_NE(stored.find("<mru"), std::string::npos);
        // The option byte is the list's maximum plus one.
        out.write("list" + std::to_string(++n) + ".xml", stored, std::string(1, '\x05'));
    }
    out.write("empty.xml", "<mru/>", std::string(1, '\x05'));
}
