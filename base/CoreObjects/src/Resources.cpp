#include "Resources.h"

#include "Ansi.h"
#include "Library.h"

#include <cctype>

namespace CoreObjects {

using namespace CoreInterfaces;

void replaceAll(std::string& text, const std::string& what, const std::string& with)
{
    if (what.empty()) return;
    std::string::size_type pos = 0;
    while ((pos = text.find(what, pos)) != std::string::npos) {
        text.replace(pos, what.size(), with);
        pos += with.size();
    }
}

std::optional<std::string> expandMarkers(std::string text)
{
    const std::string end = "#[]";
    if (text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0)
        text.erase(text.size() - end.size());
    replaceAll(text, "#[NEWLINE]", "\r\n");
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
        replaceAll(text, "#[" + code + "]", *character);
    }
    return text;
}

void Resources::Init(const std::string& language)
{
    language_ = language;
    const std::string path = locations().ResourcePath() + language + ".res.xml";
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
            auto expanded = expandMarkers(std::move(text));
            if (!expanded) {
                fault = true;
                continue;
            }
            text = std::move(*expanded);
        }
        texts->add(qlm::Variant(std::move(text)), std::string(key.value()));
    }
    // One bad entry makes the whole language unavailable, so that the fault
    // shows on screen rather than as a few wrong texts.
    if (fault) {
        ready_ = false;
        texts_.reset();
        return;
    }
    texts_ = std::move(texts);
}

std::string Resources::GetString(const std::string& key) const
{
    if (!ready_ || !texts_) return Uninitialized;
    if (!texts_->contains(key)) return NotFound;
    return texts_->item(key).toText();
}

std::string Resources::GetStringFormat(const std::string& key, const qlm::VariantArray& arguments) const
{
    std::string text = GetString(key);
    for (std::size_t i = 0; i < arguments.size(); ++i)
        replaceAll(text, "{" + std::to_string(i) + "}", arguments[i].toText());
    return text;
}

}  // namespace CoreObjects
