#pragma once
// Encipherment of the models' item strings in the run file.
//
// The key text of a model is its generation in decimal followed by the fixed
// item key, one value for every installation so that every installation reads
// every run file. The fixed key is the setting "Models.ItemKey" in the
// appSettings of App.config in the configuration folder; it is never written
// to a log or a message. A stored text that begins with "<itm i=" is item
// text in plain form and is taken as it stands.

#include <cstdint>
#include <string>

namespace TAL4objs::ItemCipher {

inline constexpr const char* kItemKeySetting = "Models.ItemKey";

// The setting's value in that configuration file; empty when the file or the
// setting is missing.
std::string ReadItemKey(const std::string& configFile);
// The key text for a model of that generation; 42003 when the configuration
// holds no item key.
std::string KeyFor(std::int32_t generations);
// Empty gives empty. Errors of the cipher are numbered errors 31001-31005.
std::string EncipherItems(const std::string& text, const std::string& key);
std::string DecipherItems(const std::string& text, const std::string& key);

}  // namespace TAL4objs::ItemCipher
