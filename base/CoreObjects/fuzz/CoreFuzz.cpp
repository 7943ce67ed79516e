// The application base's documents as they come from outside, one target
// each (the CORE_FUZZ_* definition picks it):
//   config_fuzz     the configuration file: appSettings and every section
//                   the shell reads (format 0, 1 and 2 queries);
//   resources_fuzz  a language's resource document and its text lookups;
//   state_fuzz      the state definitions of a configuration, applied and
//                   changed as the shell does;
//   mru_fuzz        the recent-files list as stored in the user settings.
#include "CoreInterfaces/CoreInterfaces.h"
#include "CoreInterfaces/Xml.h"
#include "qlm/Component.h"
#include "qlm/Error.h"
#include "qlmfuzz/FuzzSupport.h"

#include <QSettings>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

using namespace CoreInterfaces;

namespace {

// Answers every message with Ok and shows nothing, so no input can hold up the run at a dialog.
class QuietPrompt : public qlm::Object, public IPrompt {
public:
    std::int32_t Show(const std::string& text, std::int32_t, const std::string&) override
    {
        shown += text.size();
        return MessageBoxAnswer::Ok;
    }
    std::size_t shown = 0;
};

class Consumer : public IStateConsumer {
public:
    void Init(const std::shared_ptr<IStateManager>&) override {}
    void StateChanged(std::int32_t id, std::int32_t, std::int32_t value) override { sum += id + value; }
    std::int64_t sum = 0;
};

// The same directory goes into QUILLMAR_DATA_DIR at start-up, while the Init calls below pass bare
// names and not paths.
std::filesystem::path dataDir() { return qlmfuzz::subDir("data"); }

template <class Interface>
std::shared_ptr<Interface> create(const char* id, const char* name)
{
    return qlm::require<Interface>(qlm::createObject(id), name);
}

// A configuration object loaded from text; null when the file is refused.
std::shared_ptr<IConfigurationSettings> loadConfig(const std::string& text)
{
    qlmfuzz::writeFile(dataDir() / "fuzz.config", text);
    auto object = qlm::createObject("CoreObjects.ConfigurationSettings");
    // The prompt has to be in place before Init, so that a message given while loading can go to
    // it.
    qlm::require<IPromptConsumer>(object, "IPromptConsumer")->SetPrompt(std::make_shared<QuietPrompt>());
    auto config = qlm::require<IConfigurationSettings>(object, "IConfigurationSettings");
    try {
        // Only qlm::Error counts as a refusal; another kind of exception passes through and ends
        // the run as a finding.
        config->Init("fuzz.config");
    } catch (const qlm::Error&) {
        return nullptr;
    }
    return config;
}

[[maybe_unused]] void fuzzConfig(const std::string& text)
{
    // No handler surrounds the queries here, unlike in fuzzState, so once a configuration has
    // loaded, a qlm::Error from a query also ends the run as a finding.
    auto config = loadConfig(text);
    if (!config) return;
    if (auto settings = config->AppSettings()) (void)settings->count();
    for (const char* section : {"//configuration/MainForm/Documents/Document", "//configuration/MainForm/StatusBar/Panes/Pane",
                                "//configuration/MainForm/DockingPaneManager/Panes/Pane"})
        (void)config->GetSection(section);
    for (const char* list : {"//configuration/MainForm/Settings/add", "//configuration/MainForm/StatusBar/add",
                             "//configuration/frmRunTree/Settings/add"})
        (void)config->GetConfig(list, 0);
    if (auto contexts = std::dynamic_pointer_cast<XmlNodeList>(config->GetConfig("//configuration/Commands/Context", 1)))
        (void)contexts;
    (void)config->GetConfig("//configuration/StateSettings", 2);
}

[[maybe_unused]] void fuzzState(const std::string& text)
{
    auto config = loadConfig(text);
    if (!config) return;
    auto states = create<IStateManager>("CoreObjects.StateManager", "IStateManager");
    auto consumer = std::make_shared<Consumer>();
    try {
        // Init comes before Subscribe and the state calls, and an error at one step skips all that
        // follow.
        states->Init(std::dynamic_pointer_cast<qlm::Object>(config));
        states->Subscribe(consumer);
        for (const char* key : {"Default", "FileOpen", "ModelReady", "ModelNotReady", "[current]", "Run.Type.0"})
            states->ApplyState(key);
        for (std::int32_t id : {57600, 57601, 57602, 57603, 1096}) {
            const bool on = states->GetBaseMenuState(id);
            // Writing the opposite of the value just read makes each call a request for change.
            states->SetBaseMenuState(id, !on);
        }
    } catch (const qlm::Error&) {
    }
}

[[maybe_unused]] void fuzzResources(const std::string& text)
{
    qlmfuzz::writeFile(dataDir() / "fz.res.xml", text);
    auto resources = create<IResources>("CoreObjects.Resources", "IResources");
    try {
        resources->Init("fz");
        if (!resources->Ready()) return;
        for (const char* key : {"App.Title", "Menu.File", "", "#[App.Title]"}) {
            (void)resources->GetString(key);
            (void)resources->GetStringFormat(key, {qlm::Variant(std::string("a")), qlm::Variant(2.5)});
        }
    } catch (const qlm::Error&) {
    }
}

[[maybe_unused]] void fuzzMru(std::uint8_t options, const std::string& text)
{
    {
        // The inner block ends this QSettings before the list is created, and sync writes the
        // value out first, so BaseMRU starts with the stored text.
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quillmar"),
                           QStringLiteral("CoreObjects"));
        settings.setValue(QStringLiteral("MRU/mru"), QString::fromStdString(text));
        settings.sync();
    }
    auto mru = create<IMRUManager>("CoreObjects.BaseMRU", "IMRUManager");
    try {
        // The remainder less one gives -1 to 10, so a negative argument and zero are tried as
        // well: options 37 gives 37 % 12 - 1 = 0.
        mru->Init(static_cast<std::int32_t>(options % 12) - 1);
        std::string name, value;
        // The limit of 100 ends the loop even if GetNext never answers false.
        for (int i = 0; i < 100 && mru->GetNext(name, value); ++i) (void)mru->GetValue(name);
        (void)mru->ToHtml();
        mru->Add("run.evx", "/tmp/run.evx");
        // name and value hold whatever the last GetNext left in them, so these calls may be given
        // entries that do not exist.
        mru->Promote(name);
        // The upper four bits give 0 to 15; options 37 gives 2.
        mru->RemoveByMenuIndex(static_cast<std::int32_t>(options >> 4));
        mru->RemoveByValue(value);
    } catch (const qlm::Error&) {
    }
}

}  // namespace

// Runs once before the first input. The data directory is set before createObject, so the variable
// is already there when the library loads.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlmfuzz::isolateProcess();
    ::setenv("QUILLMAR_DATA_DIR", dataDir().c_str(), 1);
    // Load the library before the first input, so its coverage counts from the start.
    (void)qlm::createObject("CoreObjects.EventArgs");
    return 0;
}

// The build definition picks one branch; with none defined the input is left unread.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qlmfuzz::Input input(data, size);
#if defined(CORE_FUZZ_CONFIG)
    fuzzConfig(input.rest());
#elif defined(CORE_FUZZ_STATE)
    fuzzState(input.rest());
#elif defined(CORE_FUZZ_RESOURCES)
    fuzzResources(input.rest());
#elif defined(CORE_FUZZ_MRU)
    // The option is taken in a statement of its own because the order in which function arguments
    // are evaluated is not fixed, and rest must come after it.
    const std::uint8_t options = input.option();
    fuzzMru(options, input.rest());
#endif
    return 0;
}
