/*
 * Finds the template database that fits a run's category and number of terminals. The constructor
 * scans the "templates" folder once and reads category and range from each file name, so
 * GetTemplatePath only searches the list in memory and files added later are not seen. Names that
 * look like templates but cannot be read are noted and logged instead of stopping the scan.
 * GetValue and Exists offer the same lookup to callers that address the object by method name.
 */
#include "TAL4RunWiz/TemplateFile.h"

#include "TAL4RunWiz/Library.h"
#include "TAL4RunWiz/Utility.h"

#include "CoreUtility/CoreUtility.h"
#include "qlm/Error.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

namespace TAL4RunWiz {

namespace {

// A whole 32-bit number, digits with an optional sign and nothing else.
bool readBound(const std::string& text, std::int32_t& value)
{
    if (text.empty()) return false;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // std::from_chars accepts a minus sign but no plus sign, so the plus is stepped over here.
    if (*begin == '+') ++begin;
    const auto [stop, ec] = std::from_chars(begin, end, value);
    // The whole text must be used up: "12" is accepted, "12a" stops early and is refused, and so
    // is a number too large for 32 bits.
    return ec == std::errc() && stop == end && begin != end;
}

// Empty parts are kept and there is always at least one part, so build can read parts[0] without a
// check. "CL__5" gives "CL", "" and "5".
std::vector<std::string> splitAt(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

// An empty folder stays empty, which makes the template folder relative to the current directory
// rather than to the root.
std::string withSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

TemplateFile::TemplateFile() { build(Utility::LocationsHelper().DataPath()); }

TemplateFile::TemplateFile(const std::string& dataFolder) { build(dataFolder); }

// Only the first two characters count, in upper case. Anything unknown, "FF" included, is category
// 0.
std::int32_t TemplateFile::CategoryOfPrefix(const std::string& prefix)
{
    const std::string head = prefix.substr(0, 2);
    if (head == "CL") return 1;
    if (head == "TS") return 2;
    if (head == "LS") return 3;
    return 0;
}

// The counterpart of the parsing in build: category 1 with 2 to 5 terminals gives "CL_2_5.db". A
// category outside 0 to 3 gets the "FF" prefix, in line with CategoryOfPrefix.
std::string TemplateFile::NameOf(std::int32_t category, std::int32_t minTerminals, std::int32_t maxTerminals)
{
    static const char* const prefixes[] = {"FF", "CL", "TS", "LS"};
    const char* prefix = category >= 0 && category <= 3 ? prefixes[category] : "FF";
    return std::string(prefix) + "_" + std::to_string(minTerminals) + "_" + std::to_string(maxTerminals) + ".db";
}

std::string TemplateFile::CategoryName(std::int32_t category)
{
    switch (category) {
    case 0: return "function finding";
    case 1: return "classification";
    case 2: return "time-series prediction";
    case 3: return "logic synthesis";
    default: return "category " + std::to_string(category);
    }
}

void TemplateFile::build(const std::string& dataFolder)
{
    namespace fs = std::filesystem;
    const std::string folder = withSlash(dataFolder) + "templates/";
    std::vector<std::string> names;
    std::error_code ec;
    // Uses the error-code forms, so a missing or unreadable folder ends the loop and leaves the
    // list empty instead of throwing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        const std::string name = it->path().filename().string();
        if (name.size() < 3 || name.compare(name.size() - 3, 3, ".db") != 0) continue;
        // A database without an underscore is not taken for a template and is passed over without
        // a note; the checks below report only names that have one.
        if (name.find('_') == std::string::npos) continue;
        names.push_back(name);
    }
    // Directory order is unspecified. Sorting makes the choice repeatable when ranges overlap,
    // because GetTemplatePath takes the first fit. The order is that of text: "CL_10_20.db" comes
    // before "CL_2_9.db".
    std::sort(names.begin(), names.end());

    for (const std::string& name : names) {
        // "CL_2_5.db" loses its ending and splits into "CL", "2" and "5". Parts after the third
        // are ignored.
        const std::vector<std::string> parts = splitAt(name.substr(0, name.size() - 3), '_');
        TemplateEntry entry;
        entry.FileName = name;
        entry.Path = folder + name;
        entry.Category = CategoryOfPrefix(parts[0]);
        std::string reason;
        if (parts.size() < 3)
            reason = "it has no minimum and maximum input count";
        else if (!readBound(parts[1], entry.MinTerminals) || !readBound(parts[2], entry.MaxTerminals))
            reason = "its input counts are not whole numbers";
        else if (entry.MinTerminals > entry.MaxTerminals)
            reason = "its minimum input count is above its maximum";
        if (!reason.empty()) {
            const std::string note = qlm::outsideText(name) + ": skipped, " + reason + ".";
            skipped_.push_back(note);
            Logger::Log("TemplateFile", note);
            continue;
        }
        entries_.push_back(std::move(entry));
    }
}

// Both ends of the range belong to it: an entry for 2 to 5 serves 2 and 5. An empty text means
// that no template fits.
std::string TemplateFile::GetTemplatePath(std::int32_t pTerminals, std::int32_t pCategory) const
{
    for (const TemplateEntry& entry : entries_)
        if (entry.Category == pCategory && entry.MinTerminals <= pTerminals && pTerminals <= entry.MaxTerminals)
            return entry.Path;
    return {};
}

void TemplateFile::SetValue(const std::string& key, const qlm::Variant&, std::int32_t, const qlm::Variant&)
{
    qlm::raise(438, "TemplateFile", "Object doesn't support this property or method: " + qlm::outsideText(key));
}

// The arguments come as an array in a fixed order, terminal count first and category second. Any
// other number of them raises 450.
qlm::Variant TemplateFile::GetValue(const std::string& key, std::int32_t, const qlm::Variant& Params)
{
    if (!Exists(key, CoreInterfaces::CallKind::Method))
        qlm::raise(438, "TemplateFile", "Object doesn't support this property or method: " + qlm::outsideText(key));
    const qlm::VariantArray& values = Params.toArray();
    if (values.size() != 2)
        qlm::raise(450, "TemplateFile", "Wrong number of arguments: GetTemplatePath takes the terminal count and the category.");
    return qlm::Variant(GetTemplatePath(values[0].toInt32(), values[1].toInt32()));
}

bool TemplateFile::Exists(const std::string& key, std::int32_t)
{
    std::string lower = key;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "gettemplatepath";
}

}  // namespace TAL4RunWiz
