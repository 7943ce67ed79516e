#pragma once
// The run templates: every new run file starts as a copy of a template, an
// SQLite run file with the default parameters and function set of one
// problem category and a range of input counts. TemplateFile lists them and
// picks the one for a category and a number of terminals (inputs).
//
// A template is a file "<prefix>_<min>_<max>.db" in the folder "templates"
// of the data folder: the prefix's first two characters decide the category
// ("FF" 0, "CL" 1, "TS" 2, "LS" 3, compared exactly; anything else is 0), the
// second and third "_"-separated parts of the name without ".db" are the
// smallest and largest terminal counts served (both included; further parts
// are ignored). Names without "_" ("ConversionTemplate.db") are no
// templates.
//
// The table holds every template found, however many, in the order of their
// names (byte order), so that the choice among overlapping ranges does not
// depend on the file system's listing order. A name that does not read as a
// template (fewer than three parts, a bound that is no whole number, a
// minimum above the maximum) is skipped and logged; it never stops the
// others. A missing folder or one without templates gives an empty table.
//
// The function panel creates it as "TAL4RunWiz.TemplateFile" and calls
// GetTemplatePath by name (IBaseSetter::GetValue "GetTemplatePath", method,
// with the terminal count and the category).

#include "CoreInterfaces/CoreInterfaces.h"
#include "qlm/Object.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TAL4RunWiz {

struct TemplateEntry {
    std::string Path;      // data folder + "templates/" + file name
    std::string FileName;  // the file name as listed
    std::int32_t MinTerminals = 0;
    std::int32_t MaxTerminals = 0;
    std::int32_t Category = 0;
};

class TemplateFile : public qlm::Object, public CoreInterfaces::IBaseSetter {
public:
    // The templates of the data folder the locations helper reports.
    TemplateFile();
    // The templates of the given data folder (which holds "templates").
    explicit TemplateFile(const std::string& dataFolder);

    // The Path of the first entry of that category whose range holds the
    // count; empty when none does.
    std::string GetTemplatePath(std::int32_t pTerminals, std::int32_t pCategory) const;

    const std::vector<TemplateEntry>& Entries() const { return entries_; }
    // The names skipped, each with the reason.
    const std::vector<std::string>& Skipped() const { return skipped_; }

    // The category a file-name prefix stands for.
    static std::int32_t CategoryOfPrefix(const std::string& prefix);
    // The template name of a category and range ("FF_1_10.db").
    static std::string NameOf(std::int32_t category, std::int32_t minTerminals, std::int32_t maxTerminals);
    // "function finding", "classification", "time-series prediction", "logic synthesis".
    static std::string CategoryName(std::int32_t category);

    // IBaseSetter: "GetTemplatePath" (method; parameters: terminals, category).
    void SetValue(const std::string& key, const qlm::Variant& value, std::int32_t CallType,
                  const qlm::Variant& Params = {}) override;
    qlm::Variant GetValue(const std::string& key, std::int32_t CallType, const qlm::Variant& Params = {}) override;
    bool Exists(const std::string& key, std::int32_t CallType) override;

private:
    void build(const std::string& dataFolder);

    std::vector<TemplateEntry> entries_;
    std::vector<std::string> skipped_;
};

}  // namespace TAL4RunWiz
