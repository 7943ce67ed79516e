#pragma once
// Making the run templates from their description (templates/RunTemplates.xml
// of this library): per problem category, the input ranges with the head and
// genes that suit them, the parameter values and the default functions.
// The build runs RunTemplateBuilder, which calls MakeTemplates into the
// data folder's "templates"; a build-time tool that needs a template after
// that asks TemplateFile(dataFolder).GetTemplatePath(inputs, category).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace TAL4RunWiz::RunTemplates {

struct Range {
    std::int32_t min = 0;
    std::int32_t max = 0;
    std::int32_t head = 0;
    std::int32_t genes = 0;
};

using Values = std::vector<std::pair<std::string, std::string>>;  // key, value text

struct Category {
    std::string prefix;  // "FF", "CL", "TS", "LS"
    std::int32_t number = 0;
    Values parameters;   // replacing the common values
    std::vector<std::string> functions;  // symbols of the function catalogue
    std::vector<Range> ranges;
};

struct Description {
    Values parameters;  // one value per catalogue key
    std::vector<Category> categories;
};

// Reads and checks a description: every catalogue key has a value, no key
// is outside the catalogue, values of number keys are numbers in the fixed
// form, each category's ranges are well formed and do not overlap. Raises
// qlm::Error 5 naming what is wrong.
Description ReadDescription(const std::string& path);

// The values of a template of that category and range, in catalogue order,
// as (key, type code, value text).
struct Row {
    std::string key;
    std::int32_t type = 8;
    std::string value;
};
std::vector<Row> TemplateRows(const Description& description, const Category& category, const Range& range);

// Writes one template through the object model: a copy of the empty run
// file, its parameters and default function set, saved, renamed into place
// (never left half-written).
void MakeTemplate(const Description& description, const Category& category, const Range& range,
                  const std::string& emptyRunFile, const std::string& functionCatalogue, const std::string& path);

// Every template of the description into the folder; answers the paths.
std::vector<std::string> MakeTemplates(const std::string& descriptionPath, const std::string& emptyRunFile,
                                       const std::string& functionCatalogue, const std::string& folder);

}  // namespace TAL4RunWiz::RunTemplates
