#pragma once
// Per-user settings of the libraries: single values, bounded most-recent lists
// and the script debugging switch, in the user settings store under the fixed
// application name "Quillmar 4.0".

#include "qlm/KeyedCollection.h"
#include "qlm/Object.h"
#include "qlm/Variant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace TAL4Utilities {

inline constexpr const char* SharedSettingsApp = "Quillmar 4.0";

// The user settings store: text values by application name, section and key.
// Sections keep the order in which their keys were first written.
class SettingsStore {
public:
    explicit SettingsStore(std::string application = SharedSettingsApp);
    bool has(const std::string& section, const std::string& key) const;
    std::string get(const std::string& section, const std::string& key, const std::string& fallback = {}) const;
    void set(const std::string& section, const std::string& key, const std::string& value);
    void remove(const std::string& section, const std::string& key);
    // The keys of a section in the order of their first writing.
    std::vector<std::string> keys(const std::string& section) const;
    void sync();

private:
    std::string application_;
};

class RegistryShared : public qlm::Object {
public:
    static constexpr std::int32_t UnsupportedValueType = 1001;

    // The script debugging switch, kept as a plain setting with no effect.
    bool ToggleJITDebugging();
    bool IsJITDebugEnabled();
    bool EnableJITDebugging();
    bool DisableJITDebugging();

    void AddToList(const std::string& AppName, const std::string& Section, const std::string& Value, std::int32_t MaxValues);
    // Newest first; null when the list does not exist.
    std::shared_ptr<qlm::KeyedCollection> GetList(const std::string& AppName, const std::string& Section);
    std::int32_t IndexOf(const std::string& AppName, const std::string& Section, const std::string& Value);

    void RegSaveSetting(const std::string& pSection, const std::string& pKey, const std::string& pValue);
    std::string RegGetSetting(const std::string& pSection, const std::string& pKey,
                              const qlm::Variant& pDefault = qlm::Variant());
    // (key, value) rows in the order the keys were first written; empty when none.
    std::vector<std::pair<std::string, std::string>> RegGetAllSettings(const std::string& pSection);

    // Where the debugging switch lives in the store.
    static constexpr const char* ScriptSettingsSection = "Windows Script Settings";
    static constexpr const char* JITDebugKey = "JITDebug";

private:
    bool writeJIT(std::int32_t value);
};

}  // namespace TAL4Utilities
