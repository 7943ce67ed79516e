/*
 * Checks and makes names of ASCII letters, digits and single inner underscores that start with a
 * letter. What programName returns passes isProgramName.
 */
#include "qlm/ProgramName.h"

namespace qlm {
namespace {

bool asciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool asciiAlnum(char c) { return asciiLetter(c) || (c >= '0' && c <= '9'); }

}  // namespace

bool isProgramName(std::string_view text)
{
    if (text.empty() || !asciiLetter(text.front()) || text.back() == '_') return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (asciiAlnum(c)) continue;
        // The first character is known to be a letter, so an underscore has a character before it.
        if (c != '_' || text[i - 1] == '_') return false;
    }
    return true;
}

// Runs of other characters become one underscore, and those at either end vanish: " 2nd price
// (net)" gives "2nd_price_net", then "v2nd_price_net" as it starts with a digit. Text with nothing
// usable gives "v".
std::string programName(std::string_view text)
{
    std::string name;
    for (const char c : text) {
        if (asciiAlnum(c)) name += c;
        else if (!name.empty() && name.back() != '_') name += '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    if (name.empty() || !asciiLetter(name.front())) name.insert(0, "v");
    return name;
}

bool isParameterList(std::string_view list)
{
    if (list.empty()) return true;
    if (list.size() < 2 || list.front() != '(' || list.back() != ')') return false;
    list = list.substr(1, list.size() - 2);
    const auto trimmed = [](std::string_view t) {
        while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
        while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
        return t;
    };
    if (trimmed(list).empty()) return true;
    for (;;) {
        const std::size_t comma = list.find(',');
        // After a trailing comma, as in "(a,)", the rest is empty and fails as a name.
        if (!isProgramName(trimmed(list.substr(0, comma)))) return false;
        if (comma == std::string_view::npos) return true;
        list.remove_prefix(comma + 1);
    }
}

}  // namespace qlm
