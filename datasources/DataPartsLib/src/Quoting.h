#pragma once
// Names quoted as identifiers of a SELECT text.

#include <string>

namespace DataPartsLib::detail {

// open + name + close, with close doubled wherever it occurs in the name.
inline std::string quoteIdentifier(const std::string& name, char open, char close)
{
    std::string out(1, open);
    for (const char c : name) {
        out += c;
        if (c == close) out += close;
    }
    return out + close;
}

}  // namespace DataPartsLib::detail
