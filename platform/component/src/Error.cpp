/*
 * Builds and throws the numbered errors, and prepares foreign text for use in their messages.
 * raise packs number, source and description into an Error, whose what() text joins all three.
 * outsideText walks a byte string with sequenceAt and returns valid UTF-8 of limited length
 * without control characters.
 */
#include "qlm/Error.h"

#include <algorithm>

namespace qlm {

namespace {
std::string whatText(std::int32_t number, const std::string& source, const std::string& description)
{
    return source + " (" + std::to_string(number) + "): " + description;
}
}  // namespace

// The base class is initialised before the members, so whatText still reads source and description
// before they are moved from.
Error::Error(std::int32_t number, std::string source, std::string description)
    : std::runtime_error(whatText(number, source, description)),
      number_(number),
      source_(std::move(source)),
      description_(std::move(description))
{
}

void raise(std::int32_t number, std::string source, std::string description)
{
    throw Error(number, std::move(source), std::move(description));
}

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the valid UTF-8 sequence at text[i] (shortest form, no
// surrogates, at most U+10FFFF), or 0 when the byte there starts none;
// the character itself in code.
std::size_t sequenceAt(std::string_view text, std::size_t i, char32_t& code)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    // The smallest code that needs this many bytes; a lower result is an overlong form. E0 80 80
    // decodes to 0, below 0x800, and is refused.
    char32_t least = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        // Each following byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string outsideText(std::string_view text, std::size_t maxCharacters, bool markCut)
{
    std::string out;
    out.reserve(std::min(text.size(), maxCharacters * 4) + 3);
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size();) {
        // Tested only while input remains, so a text of exactly maxCharacters gets no mark; "abc"
        // with a limit of 2 becomes "ab" and the mark.
        if (characters == maxCharacters) {
            if (markCut) out += "\xE2\x80\xA6";  // U+2026
            break;
        }
        char32_t code = 0;
        const std::size_t length = sequenceAt(text, i, code);
        if (length == 0) {
            out += kReplacement;
            // Skips a single byte, so a valid character right after a bad byte is still found.
            ++i;
        } else {
            if (code == '\t' || code == '\r' || code == '\n')
                out += ' ';
            else if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
                out += kReplacement;
            else
                out.append(text, i, length);
            i += length;
        }
        ++characters;
    }
    return out;
}

}  // namespace qlm
