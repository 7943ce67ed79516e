#pragma once
// Module services shared by the library's classes.

#include "CoreUtility/CoreUtility.h"

#include <pugixml.hpp>
#include <string>

namespace TAL4Utilities::detail {

// The library's default error source.
inline constexpr const char* DefaultSource = "TAL4Utilities";

// One folder-locations object per thread, created on first use.
CoreUtility::ILocationsHelper& locations();
// One file-helper object per thread, created on first use.
CoreUtility::IFileHelper& fileHelper();

// The current date and time as text in the user's regional formats.
std::string regionalShortDate();
std::string regionalTime();

// The text of the attribute at a 0-based position ("" when there is none).
std::string attributeAt(const pugi::xml_node& node, int position);
bool hasAttributeAt(const pugi::xml_node& node, int position);

// Every occurrence of `from` in `text` replaced by `to`.
std::string replaceAll(std::string text, const std::string& from, const std::string& to);

}  // namespace TAL4Utilities::detail
