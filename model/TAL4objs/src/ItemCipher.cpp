/*
 * Enciphers and deciphers item text; KeyFor makes the key that both directions take from a
 * generation count and a configured setting.
 */
#include "ItemCipher.h"

#include "TAL4objs/Services.h"
#include "TAL4objs/Types.h"

#include "CoreUtility/CoreUtility.h"
#include "Encipherment/Raising.h"
#include "qlm/Error.h"


namespace TAL4objs::ItemCipher {

std::string ReadItemKey(const std::string& configFile)
{
    return Utility::AppSetting(kItemKeySetting, configFile);
}

std::string KeyFor(std::int32_t generations)
{
    // Read once per thread and configuration file.
    thread_local std::string file, key;
    const std::string configFile = Utility::LocationsHelper()->ConfigPath() + "App.config";
    // An empty setting is looked up again on the next call, while a value once read stays until
    // the path changes.
    if (key.empty() || file != configFile) {
        key = ReadItemKey(configFile);
        file = configFile;
    }
    if (key.empty())
        qlm::raise(ErrModelError, kLibrarySource,
                   std::string("The setting ") + kItemKeySetting + " is missing from the configuration file.");
    // 12 generations and a setting of abc give 12abc.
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
    // Text that starts with item markup is not enciphered and is returned unchanged.
    if (text.rfind("<itm i=", 0) == 0) return text;
    return Encipherment::DecipherOrRaise(text, key);
}

}  // namespace TAL4objs::ItemCipher
