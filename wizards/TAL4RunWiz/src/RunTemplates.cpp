/*
 * Builds run template files from an XML description, one for each range of each category.
 * ReadDescription checks the whole description first, TemplateRows merges its values for one range
 * into a full parameter list, and MakeTemplate writes that list and the category's functions into
 * a copy of an empty run file. MakeTemplates runs these steps in order. The later steps rely on
 * the checks made while reading, and a refused input raises an error that starts with the path of
 * the file concerned.
 */
#include "TAL4RunWiz/RunTemplates.h"

#include "TAL4RunWiz/TemplateFile.h"

#include "RunFileFormat/ParameterKeys.h"
#include "TAL4objs/FunctionSet.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/Types.h"
#include "qlm/Error.h"
#include "qlm/NumberForm.h"

#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

namespace TAL4RunWiz::RunTemplates {

namespace {

constexpr const char* kSource = "RunTemplates";

[[noreturn]] void refuse(const std::string& path, const std::string& what)
{
    qlm::raise(qlm::errc::InvalidProcedureCall, kSource, qlm::outsideText(path) + ": " + what);
}

// Keeps the values in document order. A missing parameters element gives an empty list, because
// pugixml returns a null node without children; for a category that means no overrides. A key must
// be in the catalogue and may occur once per list, and a value for a non-text column must be
// numeric.
Values readValues(const std::string& path, pugi::xml_node parameters)
{
    Values values;
    std::set<std::string> seen;
    for (pugi::xml_node p : parameters.children("p")) {
        const std::string key = p.attribute("key").value();
        const RunFileFormat::ParameterKey* known = RunFileFormat::findKey(key);
        if (!known) refuse(path, "\"" + key + "\" is no key of the run-parameter catalogue.");
        if (!seen.insert(key).second) refuse(path, "\"" + key + "\" has two values.");
        const std::string value = p.attribute("value").value();
        if (RunFileFormat::columnOf(known->type) != RunFileFormat::ValueColumn::Text && !qlm::number::isNumeric(value))
            refuse(path, "the value of \"" + key + "\" is no number: \"" + value + "\".");
        values.emplace_back(key, value);
    }
    return values;
}

// Accepts 0 to 1000000, so the cast to 32 bits loses nothing; the stricter lower limit of 1 is
// checked by the caller.
std::int32_t intAttribute(const std::string& path, pugi::xml_node node, const char* name)
{
    const auto value = qlm::number::parseInteger(node.attribute(name).value());
    if (!value || *value < 0 || *value > 1000000) refuse(path, std::string("a range's \"") + name + "\" is no count.");
    return static_cast<std::int32_t>(*value);
}

// Numbers are parsed and written back, so the row holds the library's own spelling of the value
// and not that of the description.
std::string fixedText(const std::string& text, std::int32_t type)
{
    if (RunFileFormat::columnOf(type) == RunFileFormat::ValueColumn::Text) return text;
    return qlm::number::toText(qlm::number::parseOrRaise(text, kSource));
}

}  // namespace

Description ReadDescription(const std::string& path)
{
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_file(path.c_str(), pugi::parse_default & ~pugi::parse_doctype);
    if (!parsed) refuse(path, std::string("not a well-formed description: ") + parsed.description());
    const pugi::xml_node root = document.child("runtemplates");
    if (!root) refuse(path, "no <runtemplates> element.");
    Description description;
    description.parameters = readValues(path, root.child("parameters"));
    // The general list must cover the whole catalogue, since TemplateRows looks up every key with
    // at() and a category may leave keys out.
    for (const RunFileFormat::ParameterKey* key : RunFileFormat::kCatalogue) {
        const std::string text(key->text());
        if (std::none_of(description.parameters.begin(), description.parameters.end(),
                         [&](const auto& v) { return v.first == text; }))
            refuse(path, "no value for \"" + text + "\".");
    }
    for (pugi::xml_node node : root.children("category")) {
        Category category;
        category.prefix = node.attribute("prefix").value();
        category.number = TemplateFile::CategoryOfPrefix(category.prefix);
        // Turns the number back into a file name and compares its first two characters, so an
        // unknown prefix is caught whatever number CategoryOfPrefix gave for it.
        if (category.prefix.size() != 2 || TemplateFile::NameOf(category.number, 0, 0).substr(0, 2) != category.prefix)
            refuse(path, "\"" + category.prefix + "\" is no category prefix.");
        category.parameters = readValues(path, node.child("parameters"));
        std::istringstream symbols(node.child("functions").text().get());
        for (std::string symbol; symbols >> symbol;) category.functions.push_back(symbol);
        if (category.functions.empty()) refuse(path, category.prefix + " has no default functions.");
        for (pugi::xml_node r : node.children("range")) {
            Range range{intAttribute(path, r, "min"), intAttribute(path, r, "max"), intAttribute(path, r, "head"),
                        intAttribute(path, r, "genes")};
            if (range.min < 1 || range.min > range.max || range.head < 1 || range.genes < 1)
                refuse(path, category.prefix + " has a range that is empty or without head or genes.");
            // Ranges include both ends: 1 to 5 and 5 to 9 overlap at 5, while 1 to 5 and 6 to 9 do
            // not.
            for (const Range& other : category.ranges)
                if (range.min <= other.max && other.min <= range.max)
                    refuse(path, category.prefix + " has overlapping ranges.");
            category.ranges.push_back(range);
        }
        if (category.ranges.empty()) refuse(path, category.prefix + " has no ranges.");
        description.categories.push_back(std::move(category));
    }
    if (description.categories.empty()) refuse(path, "no categories.");
    return description;
}

// Later layers win: the general values, then the category's, then those taken from the range,
// which the description's parameters therefore cannot override. A range with head 8 and genes 3
// gives Head "8", Genes "3" and ACIMaxComplexity "3". The rows come in catalogue order.
std::vector<Row> TemplateRows(const Description& description, const Category& category, const Range& range)
{
    std::map<std::string, std::string> values(description.parameters.begin(), description.parameters.end());
    for (const auto& [key, value] : category.parameters) values[key] = value;
    values["set_gen#ProblemCategory"] = std::to_string(category.number);
    values["set_gen#Head"] = std::to_string(range.head);
    values["set_gen#Genes"] = std::to_string(range.genes);
    // The complexity-increase phases never start from more genes than their maximum.
    values["set_gen#ACIMaxComplexity"] = std::to_string(range.genes);
    std::vector<Row> rows;
    for (const RunFileFormat::ParameterKey* key : RunFileFormat::kCatalogue) {
        const std::string text(key->text());
        rows.push_back(Row{text, key->type, fixedText(values.at(text), key->type)});
    }
    return rows;
}

// Works on a .part file beside the target and renames it at the end, so path never holds a
// half-written template and an older one there survives a failed attempt.
void MakeTemplate(const Description& description, const Category& category, const Range& range,
                  const std::string& emptyRunFile, const std::string& functionCatalogue, const std::string& path)
{
    namespace fs = std::filesystem;
    const std::string temporary = path + ".part";
    std::error_code ec;
    // copy_file raises when its target exists, so a leftover from an earlier attempt has to go
    // first.
    fs::remove(temporary, ec);
    try {
        fs::copy_file(emptyRunFile, temporary);
        TAL4objs::Run run;
        if (!run.Load(temporary, false)) refuse(emptyRunFile, "the empty run file does not load.");
        auto parameters = run.Parameters();
        for (const Row& row : TemplateRows(description, category, range)) {
            qlm::Variant value;
            switch (RunFileFormat::columnOf(row.type)) {
            case RunFileFormat::ValueColumn::Integer:
                value = qlm::Variant(static_cast<std::int32_t>(*qlm::number::parseInteger(row.value)));
                break;
            case RunFileFormat::ValueColumn::Real: value = qlm::Variant(qlm::number::parseOrRaise(row.value)); break;
            case RunFileFormat::ValueColumn::Text: value = qlm::Variant(row.value); break;
            }
            parameters->SetValueEx(row.key, row.type, value);
        }
        auto functions = run.FunctionSet();
        functions->setTemplatesPath(functionCatalogue);
        for (const std::string& symbol : category.functions) functions->AddFunctionFromSymbol(symbol, category.number);
        // A symbol that was not added shows up as a lower count. The comparison takes for granted
        // that the empty run file brings no functions of its own.
        if (functions->FunctionsCount() != static_cast<std::int32_t>(category.functions.size()))
            refuse(functionCatalogue, "the function catalogue lacks functions of " + category.prefix + ".");
        if (!run.Save(temporary, TAL4objs::pwAllMinusSets)) refuse(path, "the template does not save.");
        // The run is disposed before the rename so that it no longer holds the file.
        run.Dispose(true);
        fs::rename(temporary, path);
    } catch (...) {
        fs::remove(temporary, ec);
        throw;
    }
}

// The description is read in full before the folder is created, so a refused one leaves nothing
// behind. When a later template fails, those already made stay in the folder and the error passes
// to the caller.
std::vector<std::string> MakeTemplates(const std::string& descriptionPath, const std::string& emptyRunFile,
                                       const std::string& functionCatalogue, const std::string& folder)
{
    const Description description = ReadDescription(descriptionPath);
    std::filesystem::create_directories(folder);
    std::vector<std::string> made;
    for (const Category& category : description.categories)
        for (const Range& range : category.ranges) {
            const std::string path = (std::filesystem::path(folder) /
                                      TemplateFile::NameOf(category.number, range.min, range.max)).string();
            MakeTemplate(description, category, range, emptyRunFile, functionCatalogue, path);
            made.push_back(path);
        }
    return made;
}

}  // namespace TAL4RunWiz::RunTemplates
