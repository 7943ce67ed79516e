/*
 * Loads one XML configuration file and answers queries on it: the appSettings pairs as a keyed
 * list, other parts by XPath. Init() reads into local objects and installs them only when the file
 * and its settings are good, then takes over the application title. buildList() turns elements
 * into key/value lists for the other methods, and each caller decides what a fault means: an error
 * in Init(), a null in GetConfig(), a skipped list in GetSection().
 */
#include "ConfigurationSettings.h"

#include "Library.h"

namespace CoreObjects {

using namespace CoreInterfaces;

namespace {

constexpr const char* kSource = "ConfigurationSettings";

// Why a key/value list could not be built.
struct ListFault {
    std::int32_t number = 0;
    std::string description;
};

// A key/value list from the elements that path selects: the first attribute
// of each is the key, the second the value. Either the whole list or a fault.
KeyedCollectionPtr buildList(pugi::xml_node root, const std::string& path, ListFault& fault)
{
    auto list = std::make_shared<qlm::KeyedCollection>();
    std::vector<pugi::xml_node> nodes;
    try {
        nodes = selectNodes(root, path);
    } catch (const qlm::Error& e) {
        fault = {e.number(), e.description()};
        return nullptr;
    }
    for (pugi::xml_node node : nodes) {
        // Attributes are taken by position, not by name: <add key='App.Title' value='x'/> gives
        // the key App.Title and the value x.
        const pugi::xml_attribute key = node.first_attribute();
        const pugi::xml_attribute value = key ? key.next_attribute() : pugi::xml_attribute();
        // An element without attributes ends here too. An empty value, as in value='', is accepted
        // because the attribute exists.
        if (!value) {
            fault = {qlm::errc::InvalidProcedureCall,
                     std::string("The element <") + node.name() + (key ? std::string(" ") + key.name() + "=\"" + key.value() + "\"" : "") +
                         "> has no value: a setting needs a key and a value."};
            return nullptr;
        }
        if (list->contains(key.value())) {
            fault = {qlm::errc::KeyAlreadyExists,
                     std::string("The key \"") + key.value() + "\" is given more than once."};
            return nullptr;
        }
        list->add(qlm::Variant(std::string(value.value())), std::string(key.value()));
    }
    return list;
}

}  // namespace

// Starts with an empty document and list, so that lookups before Init() have objects to work on.
ConfigurationSettings::ConfigurationSettings()
    : document_(std::make_shared<pugi::xml_document>()), settings_(std::make_shared<qlm::KeyedCollection>())
{
}

void ConfigurationSettings::Init(const std::string& configFilePath)
{
    // Cleared first, so after a failed load the previous file's settings no longer answer.
    document_ = std::make_shared<pugi::xml_document>();
    settings_ = std::make_shared<qlm::KeyedCollection>();

    const std::string folder = locations().ConfigPath();
    std::string path = folder + "App.config";
    // The given name is relative to the configuration folder; an empty name or an absent file
    // falls back to App.config.
    if (!configFilePath.empty() && files().FileExists(folder + configFilePath)) path = folder + configFilePath;

    auto loaded = std::make_shared<pugi::xml_document>();
    // A file that cannot be loaded is shown to the user and raises no error here. A prompt of the
    // caller's own must therefore be set before Init().
    if (!loaded->load_file(path.c_str())) {
        auto prompt = prompt_ ? prompt_ : defaultPrompt();
        prompt->Show("Error loading config file: " + path, MessageBoxStyle::OkOnly, {});
        return;
    }

    // A setting file whose settings cannot all be read is refused as a whole,
    // with the reason: half a configuration would fail later, far from here.
    ListFault fault;
    auto settings = buildList(*loaded, "//configuration/appSettings/add", fault);
    if (!settings)
        qlm::raise(fault.number, kSource, "Invalid application settings in " + path + ": " + fault.description);

    document_ = std::move(loaded);
    settings_ = std::move(settings);
    if (settings_->contains("App.Title")) {
        try {
            setApplicationTitle(settings_->item("App.Title").toText());
        } catch (const qlm::Error&) {
            // The title stays as it was.
        }
    }
}

qlm::ObjectPtr ConfigurationSettings::GetConfig(const std::string& sectionPath, std::int32_t format)
{
    switch (format) {
    case 0: {
        ListFault fault;
        // The fault is dropped: a null result is all the caller learns.
        return buildList(*document_, sectionPath, fault);
    }
    // The nodes are mere handles into the document, so the shared document pointer goes along with
    // them.
    case 1: return std::make_shared<XmlNodeList>(document_, selectNodes(*document_, sectionPath));
    case 2: {
        const pugi::xml_node node = selectNode(*document_, sectionPath);
        if (!node) return nullptr;
        return std::make_shared<XmlNode>(document_, node);
    }
    default: return nullptr;
    }
}

KeyedCollectionPtr ConfigurationSettings::GetSection(const std::string& sectionPath)
{
    auto result = std::make_shared<qlm::KeyedCollection>();
    // The number of matches sets the range of order values: three matches ask for order 0, 1 and
    // 2. The result thus follows the order attribute, not the sequence in the file.
    const std::size_t count = selectNodes(*document_, sectionPath).size();
    for (std::size_t i = 0; i < count; ++i) {
        ListFault fault;
        auto list = buildList(*document_, sectionPath + " [@order='" + std::to_string(i) + "']/add", fault);
        // A section with a fault is left out, while one without add elements contributes an empty
        // list.
        if (list) result->add(qlm::Variant(list));
    }
    return result;
}

}  // namespace CoreObjects
