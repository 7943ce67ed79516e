#pragma once
// The catalogue of built-in functions ("grammars/templates.xml" in the data
// folder): the function template of a problem category and named text templates.

#include "TAL4Utilities/XMLShared.h"

#include "qlm/KeyedCollection.h"
#include "qlm/Object.h"

#include <cstdint>
#include <memory>
#include <pugixml.hpp>
#include <string>

namespace TAL4Utilities {

class Templates : public qlm::Object {
public:
    static constexpr std::int32_t TemplatesFileNotFound = 19000;

    Templates();
    ~Templates() override;
    Templates(const Templates&) = delete;
    Templates& operator=(const Templates&) = delete;

    // Loads the file (user setting "files"/"templates", by default the data
    // folder's "grammars/templates.xml"); raises 19000 when it cannot. Selects
    // "LSnatives" for category 3 and "FFnatives" otherwise.
    void Init(std::int32_t category);
    std::string GetTemplateXml();
    pugi::xml_node GetTemplateNode();
    // 91 when there is no template of that name.
    std::string GetTemplateXmlByName(const std::string& name);
    pugi::xml_node GetTemplateNodeByName(const std::string& name);
    // The template of that name and the category's type, else of type "default", else "".
    std::string GetTemplateXmlByCategory(const std::string& name, std::int32_t cat);
    // The third attribute (the symbol) of every selected function, in order.
    std::shared_ptr<qlm::KeyedCollection> GetFunctionSymbols();
    bool ExistsSymbols(const std::string& symbol);
    std::string GetSymbol(std::int32_t Index);

    const std::string& TemplateName() const { return templateName_; }

private:
    std::string decoded(const pugi::xml_node& node);

    std::unique_ptr<pugi::xml_document> doc_;
    XMLShared xml_;
    std::string templateName_;
    std::string functionsPath_;
};

}  // namespace TAL4Utilities
