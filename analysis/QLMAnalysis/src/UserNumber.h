#pragma once
// A number as the user types it (the user's locale), or in the fixed form.

#include <optional>
#include <string>

namespace QLMAnalysis {
std::optional<double> readUserNumber(const std::string& text);
}
