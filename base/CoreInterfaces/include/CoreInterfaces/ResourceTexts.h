#pragma once
// The user texts of a resource document, shared by the resources classes of
// the base objects and of the utility library: "//root/data" entries, each
// keyed by its first attribute with the text of its first child, markers
// expanded once when the document is loaded. A lookup never fails: it
// answers a fixed marker text instead.

#include "CoreInterfaces/Xml.h"
#include "qlm/KeyedCollection.h"
#include "qlm/Variant.h"

#include <cctype>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>

namespace CoreInterfaces {

// Replaces every occurrence of what in text by with, left to right.
inline void replaceAllIn(std::string& text, const std::string& what, const std::string& with)
{
    if (what.empty()) return;
    std::string::size_type pos = 0;
    while ((pos = text.find(what, pos)) != std::string::npos) {
        text.replace(pos, what.size(), with);
        pos += with.size();
    }
}

// The character of a code of the Windows-1252 code page (0 to 255) as UTF-8;
// nothing for a code outside it.
inline std::optional<std::string> ansiCharacter(long code)
{
    // Codes 128 to 159. The five codes the page leaves unassigned map to the
    // control characters of the same number, as the system's own conversion does.
    static constexpr char32_t kHighControls[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    if (code < 0 || code > 255) return std::nullopt;
    const char32_t c = code >= 128 && code < 160 ? kHighControls[code - 128] : static_cast<char32_t>(code);
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Expands the markers of one resource text: a final "#[]" goes, "#[NEWLINE]"
// becomes a line break and "#[n]" the character of Windows-1252 code n.
// Nothing when a marker cannot be expanded.
inline std::optional<std::string> expandResourceMarkers(std::string text)
{
    const std::string end = "#[]";
    if (text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0)
        text.erase(text.size() - end.size());
    replaceAllIn(text, "#[NEWLINE]", "\r\n");
    std::string::size_type open;
    while ((open = text.find("#[")) != std::string::npos) {
        const auto close = text.find(']', open + 2);
        if (close == std::string::npos) return std::nullopt;
        const std::string code = text.substr(open + 2, close - open - 2);
        if (code.empty() || code.size() > 9) return std::nullopt;
        for (char c : code)
            if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        const auto character = ansiCharacter(std::stol(code));
        if (!character) return std::nullopt;
        replaceAllIn(text, "#[" + code + "]", *character);
    }
    return text;
}

class ResourceTexts {
public:
    static constexpr const char* Uninitialized = "UNINITIALIZED";
    static constexpr const char* NotFound = "RESOURCE NOT FOUND";

    bool Ready() const { return ready_; }

    // Loads the document at path. A file that does not load leaves the texts
    // as they were; one bad entry (no text, no key, a key twice in any case,
    // a marker that cannot be expanded) drops them all. Never raises.
    void Load(const std::string& path)
    {
        pugi::xml_document document;
        ready_ = static_cast<bool>(document.load_file(path.c_str()));
        if (!ready_) return;

        auto texts = std::make_shared<qlm::KeyedCollection>();
        bool fault = false;
        for (pugi::xml_node node : selectNodes(document, "//root/data")) {
            const pugi::xml_node child = node.first_child();
            const pugi::xml_attribute key = node.first_attribute();
            if (!child || !key || texts->contains(key.value())) {
                fault = true;
                continue;
            }
            std::string text = nodeText(child);
            if (text.find("#[") != std::string::npos) {
                auto expanded = expandResourceMarkers(std::move(text));
                if (!expanded) {
                    fault = true;
                    continue;
                }
                text = std::move(*expanded);
            }
            texts->add(qlm::Variant(std::move(text)), std::string(key.value()));
        }
        // One bad entry makes the whole document unavailable, so that the
        // fault shows on screen rather than as a few wrong texts.
        if (fault) {
            ready_ = false;
            texts_.reset();
            return;
        }
        texts_ = std::move(texts);
    }

    std::string GetString(const std::string& key) const
    {
        if (!ready_ || !texts_) return Uninitialized;
        if (!texts_->contains(key)) return NotFound;
        return texts_->item(key).toText();
    }

    // The text with "{0}", "{1}"... replaced in turn by the arguments' text
    // forms; an argument without one raises the platform's conversion error.
    std::string GetStringFormat(const std::string& key, const qlm::VariantArray& arguments) const
    {
        std::string text = GetString(key);
        for (std::size_t i = 0; i < arguments.size(); ++i)
            replaceAllIn(text, "{" + std::to_string(i) + "}", arguments[i].toText());
        return text;
    }

private:
    bool ready_ = false;
    std::shared_ptr<qlm::KeyedCollection> texts_;
};

}  // namespace CoreInterfaces
