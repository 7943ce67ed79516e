/*
 * Finds guide pages in the source tree and takes them apart by plain string search, without
 * building a document tree. elements cuts out whole elements, from which attribute and tableRows
 * take their parts, while plainText removes the markup. Tags are matched as written, apart from
 * plainText, which ignores their case. An unclosed tag, element or cell throws.
 */
#include "qlmtest/GuidePages.h"

#include "qlmtest/TestSupport.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace qlmtest::guide {

std::filesystem::path folder() { return sourceDir() / "data" / "help" / "guide"; }

std::string page(const std::string& name) { return readFile(folder() / name); }

std::string trim(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::vector<std::string> lines(std::string_view text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string line = trim(text.substr(start, end - start));
        if (!line.empty()) out.push_back(line);
        // One past the end after the last line, which ends the loop, even for an empty text.
        start = end + 1;
    }
    return out;
}

std::string plainText(std::string_view html)
{
    static const std::pair<std::string_view, std::string_view> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}, {"&nbsp;", " "}, {"&minus;", "−"}, {"&quot;", "\""}};
    std::string out;
    for (std::size_t i = 0; i < html.size();) {
        if (html[i] == '<') {
            const std::size_t end = html.find('>', i);
            if (end == std::string_view::npos) throw std::runtime_error("unclosed tag");
            std::string tag(html.substr(i + 1, end - i - 1));
            for (char& c : tag) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // Breaks and the ends of blocks become line ends because parseCase works line by line.
            if (tag.rfind("br", 0) == 0 || tag == "/p" || tag == "/tr" || tag == "/li") out += '\n';
            // An x with subscript 1 becomes x_1, which the formula parser reads as one name.
            if (tag == "sub") out += '_';
            i = end + 1;
            continue;
        }
        if (html[i] == '&') {
            bool decoded = false;
            // i moves past the entity, so decoded text is not decoded again: &amp;lt; becomes
            // &lt;.
            for (const auto& [entity, text] : kEntities)
                if (html.substr(i, entity.size()) == entity) {
                    out += text;
                    i += entity.size();
                    decoded = true;
                    break;
                }
            if (decoded) continue;
        }
        out += html[i];  // line ends kept: the guide's blocks of formulas are <pre>
        ++i;
    }
    return out;
}

// A piece ends at the first close after its open, so an element that holds another of its kind is
// cut at the inner end.
std::vector<std::string> elements(std::string_view html, std::string_view open, std::string_view close)
{
    std::vector<std::string> out;
    for (std::size_t at = html.find(open); at != std::string_view::npos; at = html.find(open, at + 1)) {
        const std::size_t end = html.find(close, at);
        if (end == std::string_view::npos) throw std::runtime_error("unclosed element");
        out.emplace_back(html.substr(at, end + close.size() - at));
    }
    return out;
}

std::string attribute(std::string_view element, std::string_view name)
{
    const std::string_view tag = element.substr(0, element.find('>'));
    // The leading space keeps a search for id from matching inside data-id. A missing attribute
    // and an empty one both give an empty string.
    const std::string key = " " + std::string(name) + "=\"";
    const std::size_t at = tag.find(key);
    if (at == std::string_view::npos) return {};
    const std::size_t start = at + key.size();
    return std::string(tag.substr(start, tag.find('"', start) - start));
}

std::vector<std::vector<std::string>> tableRows(std::string_view table)
{
    std::vector<std::vector<std::string>> rows;
    for (const std::string& row : elements(table, "<tr", "</tr>")) {
        std::vector<std::string> cells;
        std::string_view rest = row;
        for (;;) {
            const std::size_t td = rest.find("<td"), th = rest.find("<th");
            // npos is the largest value, so min picks the nearer cell and is npos when neither
            // kind is left.
            const std::size_t at = std::min(td, th);
            if (at == std::string_view::npos) break;
            const std::size_t contentStart = rest.find('>', at) + 1;
            const std::size_t end = rest.find(at == td ? "</td>" : "</th>", contentStart);
            if (end == std::string_view::npos) throw std::runtime_error("unclosed cell");
            cells.emplace_back(rest.substr(contentStart, end - contentStart));
            // 5 is the length of both closing tags.
            rest.remove_prefix(end + 5);
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

}  // namespace qlmtest::guide
