#include "ItemCipher.h"

#include "TAL4objs/Services.h"
#include "TAL4objs/Types.h"

#include "CoreUtility/CoreUtility.h"
#include "Encipherment/Raising.h"
#include "qlm/Error.h"

#include <pugixml.hpp>

namespace TAL4objs::ItemCipher {

std::string ReadItemKey(const std::string& configFile)
{
    pugi::xml_document document;
    if (!document.load_file(configFile.c_str(), pugi::parse_default & ~pugi::parse_doctype)) return {};
    for (const pugi::xml_node add : document.child("configuration").child("appSettings").children("add"))
        if (std::string(add.attribute("key").value()) == kItemKeySetting) return add.attribute("value").value();
    return {};
}

std::string KeyFor(std::int32_t generations)
{
    // Read once per thread and configuration file.
    thread_local std::string file, key;
    const std::string configFile = Utility::LocationsHelper()->ConfigPath() + "App.config";
    if (key.empty() || file != configFile) {
        key = ReadItemKey(configFile);
        file = configFile;
    }
    if (key.empty())
        qlm::raise(ErrModelError, kLibrarySource,
                   std::string("The setting ") + kItemKeySetting + " is missing from the configuration file.");
    return std::to_string(generations) + key;
}

std::string EncipherItems(const std::string& text, const std::string& key)
{
    if (text.empty()) return {};
    return Encipherment::EncipherOrRaise(text, key);
}

std::string DecipherItems(const std::string& text, const std::string& key)
{
    if (text.empty()) return {};
    if (text.rfind("<itm i=", 0) == 0) return text;
    return Encipherment::DecipherOrRaise(text, key);
}

}  // namespace TAL4objs::ItemCipher
