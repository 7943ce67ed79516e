#include "TAL4Utilities/Templates.h"

#include "TAL4Utilities/RegistryShared.h"
#include "Utility.h"

#include "CoreInterfaces/Xml.h"

#include "qlm/Error.h"

namespace TAL4Utilities {

namespace {

const char* categoryType(std::int32_t cat)
{
    switch (cat) {
    case 0: return "FF";
    case 1: return "CL";
    case 2: return "TS";
    case 3: return "LS";
    default: return "";
    }
}

[[noreturn]] void missingObject()
{
    qlm::raise(91, "Templates", "Object variable or With block variable not set");
}

}  // namespace

Templates::Templates() : doc_(std::make_unique<pugi::xml_document>()) {}

Templates::~Templates() = default;

void Templates::Init(std::int32_t category)
{
    const std::string fallback = detail::locations().DataPath() + "grammars/templates.xml";
    const std::string path = RegistryShared().RegGetSetting("files", "templates", fallback);
    auto doc = std::make_unique<pugi::xml_document>();
    if (!doc->load_file(path.c_str()) || !doc->document_element())
        qlm::raise(TemplatesFileNotFound, "Templates", "Templates file not found.");
    doc_ = std::move(doc);
    templateName_ = category == 3 ? "LSnatives" : "FFnatives";
    functionsPath_ = "//templates/template[@name='" + templateName_ + "']/function";
}

std::string Templates::decoded(const pugi::xml_node& node)
{
    std::string text = xml_.GetNodeText(node);
    text = detail::replaceAll(text, "{TAB}", "\t");
    text = detail::replaceAll(text, "{SPACE}", " ");
    return xml_.XmlTextToVbStr(text);
}

std::string Templates::GetTemplateXml()
{
    const pugi::xml_node node = GetTemplateNode();
    if (!node) missingObject();
    return decoded(node);
}

pugi::xml_node Templates::GetTemplateNode() { return GetTemplateNodeByName(templateName_); }

std::string Templates::GetTemplateXmlByName(const std::string& name)
{
    const pugi::xml_node node = GetTemplateNodeByName(name);
    if (!node) missingObject();
    return decoded(node);
}

pugi::xml_node Templates::GetTemplateNodeByName(const std::string& name)
{
    pugi::xpath_variable_set vars;
    vars.set("name", name.c_str());
    return CoreInterfaces::selectNode(*doc_, "//templates/template[@name=$name]", &vars);
}

std::string Templates::GetTemplateXmlByCategory(const std::string& name, std::int32_t cat)
{
    pugi::xpath_variable_set vars;
    vars.set("name", name.c_str());
    vars.set("type", categoryType(cat));
    pugi::xml_node node = CoreInterfaces::selectNode(*doc_, "//templates/template[@name=$name and @type=$type]", &vars);
    if (!node) node = CoreInterfaces::selectNode(*doc_, "//templates/template[@name=$name and @type='default']", &vars);
    return node ? decoded(node) : std::string();
}

std::shared_ptr<qlm::KeyedCollection> Templates::GetFunctionSymbols()
{
    auto symbols = std::make_shared<qlm::KeyedCollection>();
    if (functionsPath_.empty()) return symbols;
    for (const pugi::xml_node& function : xml_.FindNodes(*doc_, functionsPath_))
        symbols->add(detail::attributeAt(function, 2));
    return symbols;
}

bool Templates::ExistsSymbols(const std::string& symbol)
{
    if (functionsPath_.empty()) return false;
    return static_cast<bool>(xml_.FindNode(*doc_, functionsPath_, "symbol", symbol));
}

std::string Templates::GetSymbol(std::int32_t Index)
{
    if (functionsPath_.empty()) return {};
    const pugi::xml_node function = xml_.FindNode(*doc_, functionsPath_, "idx", std::to_string(Index));
    return function ? function.attribute("symbol").value() : std::string();
}

}  // namespace TAL4Utilities
