// Characters of the Windows-1252 code page, for the "#[n]" markers of resource texts.
#pragma once

#include <optional>
#include <string>

namespace CoreObjects {

// The character of a code of the Windows-1252 code page (0 to 255) as UTF-8;
// nothing for a code outside it.
std::optional<std::string> ansiCharacter(long code);

}  // namespace CoreObjects
