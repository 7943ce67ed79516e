/*
 * Holds a set of functions as an XML document with a Dynamic and a Static part, fills it from a
 * run's XML or a database table, and writes it back to the table. The handles root_, dynamic_ and
 * static_ point into document_, and newDocument() replaces them together. Searches by index or
 * symbol go through a lookup built on first use; methods that change nodes call forget() so that
 * it doesn't outlive them. Edits set dirty_, which Load and a successful Save clear. Whole items
 * are read and saved by attribute position, so the order of the attributes matters as much as
 * their names.
 */
#include "TAL4objs/FunctionSet.h"

#include "TAL4objs/Services.h"
#include "TALInterfaces/Enumerations.h"
#include "Transaction.h"

#include "CoreUtility/CoreUtility.h"
#include "Vellumdb/Vellumdb.h"
#include "qlm/NumberForm.h"
#include "qlm/ProgramName.h"

#include <array>
#include <filesystem>
#include <sstream>
#include <utility>

namespace TAL4objs {

namespace {

// Attribute names in the order of their positions in an item. AddFunction pairs them one to one
// with its values, and the SELECT in Load and the INSERT in Save list their columns in the same
// order, so a change here has to be made there too.
constexpr std::array<const char*, 10> kAttributes = {"idx",    "name",   "arity",  "selected", "editable",
                                                      "shortdef", "symbol", "weight", "itemtype", "paramlst"};

// One linking function: its enum value, the symbol it is recognised by, and a name that can be
// asked for but is not accepted as input.
struct LinkingEntry {
    std::int32_t value;
    const char* symbol;
    const char* name;
};

// The arithmetic rows have a symbol that differs from the name, such as + and Addition; in the
// logical and comparison rows both are the same.
constexpr std::array<LinkingEntry, 15> kLinking = {{
    {lfNone, "", ""},
    {Addition, "+", "Addition"},
    {Subtraction, "-", "Subtraction"},
    {Multiplication, "*", "Multiplication"},
    {Division, "/", "Division"},
    {LS_AND, "And", "And"},
    {LS_OR, "Or", "Or"},
    {LS_NAND, "Nand", "Nand"},
    {LS_NOR, "Nor", "Nor"},
    {LS_XOR, "Xor", "Xor"},
    {LS_NXOR, "Nxor", "Nxor"},
    {LS_LT, "LT", "LT"},
    {LS_GT, "GT", "GT"},
    {LS_LOE, "LOE", "LOE"},
    {LS_GOE, "GOE", "GOE"},
}};

std::int32_t toInteger(const char* text) { return qlm::Variant(std::string(text)).toInt32(); }

// The attribute at a position; a null attribute when the item has fewer.
pugi::xml_attribute attributeAt(const pugi::xml_node& node, int position)
{
    pugi::xml_attribute a = node.first_attribute();
    for (int i = 0; i < position && a; ++i) a = a.next_attribute();
    return a;
}

// pugixml gives an empty string for a null attribute, so a missing position reads as empty text
// and not as an error.
const char* textAt(const pugi::xml_node& node, int position) { return attributeAt(node, position).value(); }

// Takes direct children only. A null part gives an empty list, since pugixml lets a null node be
// iterated.
std::vector<pugi::xml_node> itemsOf(const pugi::xml_node& part)
{
    std::vector<pugi::xml_node> items;
    for (pugi::xml_node item : part.children("item")) items.push_back(item);
    return items;
}

// The items under every element of that name below the document's root.
std::int32_t countItems(const pugi::xml_document& doc, const char* partName)
{
    // The path starts with //, so parts outside FunctionSet are found too. Init compares this
    // count with that of the narrower path to detect stray items.
    std::int32_t n = 0;
    for (pugi::xpath_node hit : doc.select_nodes((std::string("//") + partName + "/item").c_str())) {
        (void)hit;
        ++n;
    }
    return n;
}

// An item's definition: all of its text, a CDATA section included.
std::string nodeText(const pugi::xml_node& node)
{
    std::string text;
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
    return text;
}

// Replaces all children by one plain text node, so a definition that came as CDATA is written out
// as escaped text afterwards. Empty text leaves the item without children.
void setText(pugi::xml_node node, const std::string& text)
{
    while (node.first_child()) node.remove_child(node.first_child());
    if (!text.empty()) node.append_child(pugi::node_pcdata).set_value(text.c_str());
}

// A script function's symbol and parameter list go into generated programs
// (the call, the Javascript function's head, the comment that asks for a
// translation), so a run file may hold only names there. The first script
// function of a loaded set whose symbol or parameter list is no name,
// described for the message that refuses the run; empty when there is none.
// Built-in functions are written from the grammar, never from their symbol.
// An item is read by the places of its attributes, as the rest of the set
// reads and saves it.
std::string scriptFunctionFault(const std::vector<pugi::xml_node>& dynamic, const std::vector<pugi::xml_node>& statics)
{
    // The symbol is checked before the parameter list, so an item with both wrong is reported for
    // its symbol.
    auto fault = [](const pugi::xml_node& item) -> std::string {
        const std::string name = qlm::outsideText(textAt(item, fiaName), 60);
        const char* symbol = textAt(item, fiaSymbol);
        if (!qlm::isProgramName(symbol))
            return "The script function " + name + " of the run file has the symbol '" + qlm::outsideText(symbol, 60) +
                   "', which is no name: a symbol is letters, digits and single underscores, starting with a letter.";
        const char* list = textAt(item, fiaParamLst);
        if (!qlm::isParameterList(list))
            return "The script function " + name + " of the run file has the parameter list '" +
                   qlm::outsideText(list, 60) + "', which is no list of names.";
        return {};
    };
    for (const pugi::xml_node& item : dynamic) {
        // An item type that isn't a whole number doesn't count as native, so such an item is
        // checked like a script function.
        if (const auto type = qlm::number::parseInteger(textAt(item, fiaItemType)); type && *type == ftNative) continue;
        if (std::string f = fault(item); !f.empty()) return f;
    }
    // Static items are checked whatever their item type says.
    for (const pugi::xml_node& item : statics)
        if (std::string f = fault(item); !f.empty()) return f;
    return {};
}

}  // namespace

FunctionSet::FunctionSet()
{
    // An error while finding the data path leaves templatesPath_ unassigned but doesn't stop
    // construction; AddFunctionFromSymbol is the method that needs the path.
    try {
        if (auto locations = Utility::LocationsHelper()) templatesPath_ = locations->DataPath() + "grammars/templates.xml";
    } catch (const qlm::Error&) {
    }
}

void FunctionSet::requireDocument() const
{
    if (!document_) qlm::raise(91, kLibrarySource, "Object variable not set");
}

// Replaces the document and finds the three node handles again. The parse result is not tested
// here: text without the expected parts leaves null handles, and Init and Load check for those.
void FunctionSet::newDocument(const std::string& text)
{
    auto doc = std::make_unique<pugi::xml_document>();
    doc->load_string(text.c_str(), pugi::parse_default & ~pugi::parse_doctype);
    // This frees the previous document, so node handles taken from it earlier, including those
    // held by callers, can no longer be used.
    document_ = std::move(doc);
    forget();
    root_ = document_->document_element();
    dynamic_ = document_->select_node("//FunctionSet/Dynamic").node();
    static_ = document_->select_node("//FunctionSet/Static").node();
}

std::vector<pugi::xml_node> FunctionSet::partItems(const char* path) const
{
    requireDocument();
    std::vector<pugi::xml_node> out;
    for (auto hit : document_->select_nodes(path)) out.push_back(hit.node());
    return out;
}

// Returns live handles through which a caller can alter the nodes directly. forget() follows so
// that items already parsed into the lookup are not relied on after such a change; StaticFunctions
// does the same.
std::vector<pugi::xml_node> FunctionSet::DynamicFunctions() const
{
    auto out = partItems("//FunctionSet/Dynamic/item");
    forget();
    return out;
}

std::vector<pugi::xml_node> FunctionSet::StaticFunctions() const
{
    auto out = partItems("//FunctionSet/Static/item");
    forget();
    return out;
}

// Looks at selected Dynamic items only and gives 0 when there are none. With selected arities 1
// and 3 and an unselected 4, the result is 3.
std::int32_t FunctionSet::MaxArity() const
{
    std::int32_t best = 0;
    for (const auto& item : itemsOf(dynamic_))
        if (std::string(item.attribute("selected").value()) == "1") best = std::max(best, toInteger(item.attribute("arity").value()));
    return best;
}

std::int32_t FunctionSet::DynamicFunctionsCount() const
{
    requireDocument();
    return countItems(*document_, "Dynamic");
}

std::int32_t FunctionSet::StaticFunctionsCount() const
{
    requireDocument();
    return countItems(*document_, "Static");
}

// Dynamic items come first, then Static ones. Each is parsed anew from its node, without using the
// copies kept in the lookup.
std::vector<FunctionItem> FunctionSet::FunctionItems() const
{
    std::vector<FunctionItem> out;
    for (const auto& node : partItems("//FunctionSet/Dynamic/item")) out.push_back(GetItemFromNode(node));
    for (const auto& node : partItems("//FunctionSet/Static/item")) out.push_back(GetItemFromNode(node));
    return out;
}

// Joins the script source of the selected functions. The parameter list is put straight after the
// name, so it has to bring its own parentheses: name f, list (x) and body {return x;} give
// function f(x){return x;} followed by CRLF. Static functions get an empty () instead.
std::string FunctionSet::DFScriptBlock() const
{
    std::string out;
    for (const auto& item : itemsOf(dynamic_)) {
        if (std::string(item.attribute("selected").value()) != "1") continue;
        // The item type is tested for Dynamic items only; the Static loop below takes each
        // selected item.
        if (std::string(item.attribute("itemtype").value()) != "1") continue;
        out += std::string("function ") + item.attribute("name").value() + item.attribute("paramlst").value() +
               nodeText(item) + "\r\n";
    }
    for (const auto& item : itemsOf(static_)) {
        if (std::string(item.attribute("selected").value()) != "1") continue;
        out += std::string("function ") + item.attribute("name").value() + "()" + nodeText(item) + "\r\n";
    }
    return out;
}

// Only the Static part counts here; HasSelectedFunctions asks the same question of the Dynamic
// part.
bool FunctionSet::UseUDFs() const
{
    for (const auto& item : itemsOf(static_))
        if (std::string(item.attribute("selected").value()) == "1") return true;
    return false;
}

bool FunctionSet::HasSelectedFunctions() const
{
    for (const auto& item : itemsOf(dynamic_))
        if (std::string(item.attribute("selected").value()) == "1") return true;
    return false;
}

void FunctionSet::Init(const pugi::xml_node& pDom)
{
    // The set is printed and parsed again into a document of its own, so later edits don't touch
    // the caller's pDom.
    pugi::xml_node source = pDom.select_node("//Run/FunctionSet").node();
    if (!source) qlm::raise(fseMissingFunctionSet, "FunctionSet_Init", "FunctionSetErrors.fseMissingFunctionSet");
    std::ostringstream text;
    source.print(text, "", pugi::format_raw);
    newDocument(text.str());
    if (!root_ || !dynamic_ || !static_)
        qlm::raise(fseMissingFunctionSet, "FunctionSet_Init", "FunctionSetErrors.fseMissingFunctionSet");
    // The run file keeps the items of the two parts and each item's text; a
    // document with items elsewhere, or with markup inside an item, would
    // lose them on the next save, so it is refused here.
    const auto dynamicItems = partItems("//FunctionSet/Dynamic/item"), staticItems = partItems("//FunctionSet/Static/item");
    // For example, a Dynamic element nested in some other element of the set adds its items to the
    // left-hand count but not to the right-hand one.
    if (countItems(*document_, "Dynamic") != static_cast<std::int32_t>(dynamicItems.size()) ||
        countItems(*document_, "Static") != static_cast<std::int32_t>(staticItems.size()))
        qlm::raise(fseXMLErrorUnexpected, "FunctionSet_Init",
                   "The function set holds items outside its Dynamic and Static parts.");
    for (const auto* part : {&dynamicItems, &staticItems})
        for (std::size_t i = 0; i < part->size(); ++i)
            if ((*part)[i].find_child([](const pugi::xml_node& n) { return n.type() == pugi::node_element; }))
                qlm::raise(fseXMLErrorUnexpected, "FunctionSet_Init",
                           "Item " + std::to_string(i + 1) + " of the function set's " +
                               (part == &dynamicItems ? "Dynamic" : "Static") + " part holds XML elements in its definition.");
    // A script function that is no name would be saved, and the run would
    // then be refused when it is opened: it is refused here already.
    if (const std::string fault = scriptFunctionFault(dynamicItems, staticItems); !fault.empty())
        qlm::raise(fseXMLErrorUnexpected, "FunctionSet_Init", fault);
}

// Built on first use and kept until the set changes. Dynamic items go in before Static ones and
// try_emplace keeps the first entry for a key, so if index 5 occurs in both parts, searches find
// the Dynamic item.
const FunctionSet::Lookup& FunctionSet::lookup() const
{
    requireDocument();
    if (!lookup_) {
        Lookup built;
        for (const auto& [part, inDynamic] : {std::pair{dynamic_, true}, std::pair{static_, false}})
            for (pugi::xml_node item : part.children("item")) {
                // The two maps hold separate entries, so an item already parsed through its index
                // is parsed again when first asked for by symbol.
                built.byIndex.try_emplace(item.attribute("idx").value(), Entry{{item, inDynamic}, {}});
                built.bySymbol.try_emplace(item.attribute("symbol").value(), Entry{{item, inDynamic}, {}});
            }
        lookup_ = std::move(built);
    }
    return *lookup_;
}

const FunctionSet::Entry* FunctionSet::entryByIndex(std::int32_t index) const
{
    const auto& byIndex = lookup().byIndex;
    // The keys are the attribute texts as written, so the number is turned into text to match:
    // index 5 finds an idx of 5 but not one written as 05.
    const auto found = byIndex.find(std::to_string(index));
    return found == byIndex.end() ? nullptr : &found->second;
}

const FunctionItem& FunctionSet::itemOf(const Entry& entry) const
{
    // The item is parsed at the first request and then kept in the entry. The reference lasts only
    // as long as the lookup, which is why the public methods return a copy.
    if (!entry.item) entry.item = GetItemFromNode(entry.found.node);
    return *entry.item;
}

FunctionSet::Found FunctionSet::nodeByIndex(std::int32_t index) const
{
    const Entry* entry = entryByIndex(index);
    return entry ? entry->found : Found{};
}

FunctionSet::Found FunctionSet::nodeBySymbol(const std::string& symbol) const
{
    const auto& bySymbol = lookup().bySymbol;
    const auto found = bySymbol.find(symbol);
    return found == bySymbol.end() ? Found{} : found->second.found;
}

// An unknown index counts as not selected and raises nothing.
bool FunctionSet::IsSelected(std::int32_t pIndex) const
{
    const auto found = nodeByIndex(pIndex);
    return found.node && std::string(found.node.attribute("selected").value()) == "1";
}

bool FunctionSet::ExistsIndex(std::int32_t pIndex) const { return static_cast<bool>(nodeByIndex(pIndex).node); }
bool FunctionSet::ExistsSymbol(const std::string& pSymbol) const { return static_cast<bool>(nodeBySymbol(pSymbol).node); }

namespace {

[[noreturn]] void illegalSymbol(const std::string& symbol)
{
    qlm::raise(fseFunctionNotFound, "", "Illegal symbol " + symbol);
}

[[noreturn]] void functionNotFound(std::int32_t index)
{
    qlm::raise(fseFunctionNotFound, "", "Function not found. Index: " + std::to_string(index));
}

}  // namespace

// Raises for an unknown symbol instead of returning a null node; ExistsSymbol is the way to ask
// first. If several items share a symbol, the first one entered in the lookup is returned.
pugi::xml_node FunctionSet::FromSymbol(const std::string& pSymbol) const
{
    const auto found = nodeBySymbol(pSymbol);
    if (!found.node) illegalSymbol(pSymbol);
    return handOut(found.node);
}

pugi::xml_node FunctionSet::FromIndex(std::int32_t pIndex) const
{
    const auto found = nodeByIndex(pIndex);
    if (!found.node) functionNotFound(pIndex);
    return handOut(found.node);
}

std::int32_t FunctionSet::GetIndex(const std::string& pSymbol) const
{
    const auto node = nodeBySymbol(pSymbol).node;
    if (!node) illegalSymbol(pSymbol);
    return toInteger(node.attribute("idx").value());
}

std::string FunctionSet::GetSymbol(std::int32_t pIndex) const
{
    const auto node = nodeByIndex(pIndex).node;
    if (!node) functionNotFound(pIndex);
    return node.attribute("symbol").value();
}

FunctionItem FunctionSet::GetItemFromIndex(std::int32_t pIndex) const
{
    const Entry* entry = entryByIndex(pIndex);
    if (!entry) functionNotFound(pIndex);
    return itemOf(*entry);
}

FunctionItem FunctionSet::GetItemFromSymbol(const std::string& pSymbol) const
{
    const auto& bySymbol = lookup().bySymbol;
    const auto found = bySymbol.find(pSymbol);
    if (found == bySymbol.end()) illegalSymbol(pSymbol);
    return itemOf(found->second);
}

// Reads the attributes by position, while the lookup and the selection tests read them by name, so
// an item needs both the right order and the right names. Missing positions give empty texts, and
// the two flags are true only for the exact text 1.
FunctionItem FunctionSet::GetItemFromNode(const pugi::xml_node& pNode) const
{
    FunctionItem item;
    item.Index = toInteger(textAt(pNode, fiaIndex));
    item.Name = textAt(pNode, fiaName);
    item.Arity = toInteger(textAt(pNode, fiaArity));
    item.Checked = std::string(textAt(pNode, fiaSelected)) == "1";
    item.Editable = std::string(textAt(pNode, fiaEditable)) == "1";
    item.ShortDefinition = textAt(pNode, fiaShortDef);
    item.symbol = textAt(pNode, fiaSymbol);
    item.Weight = toInteger(textAt(pNode, fiaWeight));
    item.ItemType = static_cast<FunctionType>(toInteger(textAt(pNode, fiaItemType)));
    item.ParameterList = textAt(pNode, fiaParamLst);
    item.Body = nodeText(pNode);
    return item;
}

void FunctionSet::SetItemFromNode(const pugi::xml_node& pNode, FunctionItem& pItem)
{
    pItem = GetItemFromNode(pNode);
    dirty_ = true;
}

// Writes the fields over the attributes found at their positions; a position the node lacks is
// skipped, not added. The index and symbol may change here, and both are lookup keys, so forget()
// has to follow.
void FunctionSet::SetNodeFromItem(const FunctionItem& pItem, pugi::xml_node pNode)
{
    auto set = [&](int position, const std::string& value) {
        if (pugi::xml_attribute a = attributeAt(pNode, position)) a.set_value(value.c_str());
    };
    set(fiaArity, std::to_string(pItem.Arity));
    setText(pNode, pItem.Body);
    set(fiaSelected, pItem.Checked ? "1" : "0");
    set(fiaEditable, pItem.Editable ? "1" : "0");
    set(fiaIndex, std::to_string(pItem.Index));
    set(fiaItemType, std::to_string(static_cast<std::int32_t>(pItem.ItemType)));
    set(fiaName, pItem.Name);
    set(fiaParamLst, pItem.ParameterList);
    set(fiaShortDef, pItem.ShortDefinition);
    set(fiaSymbol, pItem.symbol);
    set(fiaWeight, std::to_string(pItem.Weight));
    forget();
    dirty_ = true;
}

// pType matters only for a new item: an update leaves the function in the part where it already
// is.
void FunctionSet::AddUpdate(const FunctionItem& pItem, FunctionType pType)
{
    if (ExistsIndex(pItem.Index))
        UpdateFunction(pItem);
    else
        AddFunction(pItem, pType);
}

// The index has to be new across both parts; the symbol is not compared. The new item goes at the
// end of its part.
void FunctionSet::AddFunction(const FunctionItem& pItem, FunctionType pType)
{
    if (nodeByIndex(pItem.Index).node)
        qlm::raise(fseDuplicateFunction, "AddFunction", "Cannot add a function that is already in the Function Set");
    // pType picks the part, with types other than these two going to Static, while the stored
    // itemtype comes from pItem.ItemType. The caller has to keep the two in step.
    pugi::xml_node part = (pType == ftNative || pType == ftDDF) ? dynamic_ : static_;
    if (!part) qlm::raise(91, kLibrarySource, "Object variable not set");
    pugi::xml_node item = part.append_child("item");
    setText(item, pItem.Body);
    const std::array<std::string, 10> values = {std::to_string(pItem.Index),
                                                pItem.Name,
                                                std::to_string(pItem.Arity),
                                                pItem.Checked ? "1" : "0",
                                                pItem.Editable ? "1" : "0",
                                                pItem.ShortDefinition,
                                                pItem.symbol,
                                                std::to_string(pItem.Weight),
                                                std::to_string(static_cast<std::int32_t>(pItem.ItemType)),
                                                pItem.ParameterList};
    // Appended in position order because GetItemFromNode and Save find the attributes by counting.
    for (std::size_t i = 0; i < values.size(); ++i) item.append_attribute(kAttributes[i]) = values[i].c_str();
    forget();
    dirty_ = true;
}

// The node is found through pItem.Index itself, so a function can't be renumbered this way. An
// unknown index raises.
void FunctionSet::UpdateFunction(const FunctionItem& pItem)
{
    SetNodeFromItem(pItem, FromIndex(pItem.Index));
    dirty_ = true;
}

void FunctionSet::DeleteFunction(std::int32_t pIndex)
{
    const auto found = nodeByIndex(pIndex);
    // Deleting an unknown index does nothing and leaves dirty_ as it was.
    if (!found.node) return;
    // found is a copy, so it can still be used once the lookup is dropped. Its inDynamic flag
    // picks the parent, since remove_child works only on the node's own parent.
    forget();
    (found.inDynamic ? dynamic_ : static_).remove_child(found.node);
    dirty_ = true;
}

std::string FunctionSet::ToString() const
{
    requireDocument();
    std::ostringstream out;
    // Written without indentation or declaration, and with separate start and end tags even for an
    // empty element, such as an item that has no definition.
    document_->save(out, "", pugi::format_raw | pugi::format_no_declaration | pugi::format_no_empty_element_tags);
    return out.str();
}

// An unknown value gives the same empty text as lfNone, so the result can't tell the two apart.
std::string FunctionSet::LinkingFunctionSymbol(std::int32_t lf)
{
    for (const auto& e : kLinking)
        if (e.value == lf) return e.symbol;
    return {};
}

std::string FunctionSet::LinkingFunctionName(std::int32_t lf)
{
    for (const auto& e : kLinking)
        if (e.value == lf) return e.name;
    return {};
}

// Matches the symbol exactly, case included: + gives Addition, but the word Addition gives lfNone,
// and so does and in lower case. The result lfNone thus covers both empty and unknown text.
LinkingFunctionEnum FunctionSet::LinkingFunctionEnumValue(const std::string& lf)
{
    if (lf.empty()) return lfNone;
    for (const auto& e : kLinking)
        if (lf == e.symbol) return static_cast<LinkingFunctionEnum>(e.value);
    return lfNone;
}

// Empty text is not valid here, since it maps to lfNone.
bool FunctionSet::IsValidLinkingFunction(const std::string& value) { return LinkingFunctionEnumValue(value) != lfNone; }

// Copies a native function from the templates file into the Dynamic part, selected and not
// editable. A templates file that can't be loaded ends the call without a change, while a symbol
// not found there raises, and so does an index already in the set.
void FunctionSet::AddFunctionFromSymbol(const std::string& symbol, std::int32_t category)
{
    pugi::xml_document templates;
    if (!templates.load_file(templatesPath_.c_str(), pugi::parse_default & ~pugi::parse_doctype)) return;
    const std::string wanted = category == TALInterfaces::pcLogicSynthesis ? "LSnatives" : "FFnatives";
    pugi::xml_node entry;
    for (pugi::xml_node t : templates.child("templates").children("template")) {
        if (wanted != t.attribute("name").value()) continue;
        for (pugi::xml_node f : t.children("function")) {
            if (symbol == f.attribute("symbol").value()) {
                entry = f;
                break;
            }
        }
        // Only the first template with the wanted name is searched, even if the symbol is not in
        // it.
        break;
    }
    if (!entry) qlm::raise(fseFunctionNotFound, "AddFunctionFromSymbol", "Invalid symbol.");
    FunctionItem item;
    item.Index = toInteger(entry.attribute("idx").value());
    item.Arity = toInteger(entry.attribute("arity").value());
    item.Name = entry.attribute("name").value();
    item.symbol = entry.attribute("symbol").value();
    item.Body = entry.text().get();
    item.ShortDefinition = item.Body;
    item.Checked = true;
    item.Editable = false;
    item.ItemType = ftNative;
    item.Weight = 1;
    AddFunction(item, ftNative);
    dirty_ = true;
}

// pStream is either a connection, which is left open for the caller, or a path, for which a
// connection is opened and closed here. Errors in opening or reading are logged and give false,
// but a fault in a script function's symbol or parameter list raises.
bool FunctionSet::Load(qlm::Variant& pStream, qlm::Variant& /*pParams*/)
{
    std::shared_ptr<Vellumdb::IConnection> connection;
    bool ownConnection = false;
    bool ok = true;
    try {
        if (pStream.isObject()) connection = pStream.as<Vellumdb::IConnection>();
        if (!connection) {
            const std::string path = pStream.toText();
            std::error_code ec;
            if (!std::filesystem::is_regular_file(path, ec))
                qlm::raise(qlm::errc::NotFound, kLibrarySource, "File not found: " + qlm::outsideText(path));
            connection = Vellumdb::createConnection();
            ownConnection = true;
            if (!connection->Open(path)) ok = false;
        }
    } catch (const std::exception& e) {
        Logger::WriteLog("FunctionSet.Load", e.what());
        ok = false;
    }
    // Done before any row is read, so the former functions are gone even when the load fails.
    newDocument(kEmptyDocument);
    if (connection && connection->State() == 1) {
        // Part 0 is Dynamic and part 1 is Static, matching the type values that Save writes. An
        // error in one part is logged and makes the result false, but the other part is still
        // read.
        for (int part = 0; part < 2; ++part) {
            std::shared_ptr<Vellumdb::IReader> reader;
            try {
                reader = connection->ExecuteReader(
                    "SELECT idx, name, arity, selected, editable, shortdef, symbol, weight, itemtype, paramlst, "
                    "definition FROM FunctionSet WHERE type = ?;",
                    {qlm::Variant(part == 0 ? "0" : "1")});
                forget();
                pugi::xml_node target = part == 0 ? dynamic_ : static_;
                while (reader->Read()) {
                    pugi::xml_node item = target.append_child("item");
                    setText(item, reader->GetText("definition"));
                    // Columns become attributes in the order of the SELECT, and that order sets
                    // the positions used by the rest of the class. The definition is left out
                    // because it is already the item's text.
                    for (int c = 0; c < reader->ColumnCount(); ++c) {
                        const std::string name = reader->ColumnName(c);
                        if (name == "definition") continue;
                        item.append_attribute(name.c_str()) = reader->GetTextAt(c).c_str();
                    }
                }
            } catch (const std::exception& e) {
                Logger::WriteLog("FunctionSet.Load", e.what());
                ok = false;
            }
            if (reader) {
                // An error while closing the reader is ignored and doesn't change the result.
                try {
                    reader->Close();
                } catch (const std::exception&) {
                }
            }
        }
    } else {
        ok = false;
    }
    // Closed before the check below, which may raise and would skip this line.
    if (ownConnection && connection) connection->Close();
    dirty_ = false;
    if (ok && dynamic_ && static_) {
        if (const std::string fault = scriptFunctionFault(partItems("//FunctionSet/Dynamic/item"),
                                                          partItems("//FunctionSet/Static/item"));
            !fault.empty()) {
            Logger::WriteLog("FunctionSet.Load", fault);
            // The set is emptied before raising, so a caller that catches the error doesn't go on
            // with the refused functions.
            newDocument(kEmptyDocument);
            qlm::raise(kStoredDataDamaged, kLibrarySource, fault);
        }
    }
    return ok && root_ && dynamic_ && static_;
}

// Rewrites the whole table from the document in one transaction. It takes a connection object
// only, not a path as Load does. Errors are logged and turned into false, and dirty_ is cleared
// only after the commit.
bool FunctionSet::Save(qlm::Variant& pStream, qlm::Variant& /*pParams*/)
{
    try {
        requireDocument();
        auto connection = pStream.isObject() ? pStream.as<Vellumdb::IConnection>() : nullptr;
        if (!connection) return false;
        Transaction transaction(*connection);
        connection->Execute("DELETE FROM FunctionSet;");
        auto insert = connection->Prepare(
            "INSERT INTO FunctionSet (type, [idx], [name], arity, selected, editable, shortdef, symbol, weight, "
            "itemtype, paramlst, definition) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
        auto write = [&](const pugi::xml_node& item, std::int32_t type) {
            // One prepared statement serves all the items, so the previous row's bindings are
            // cleared before new ones are set.
            insert->reset();
            insert->clearBindings();
            insert->bind(1, type);
            // Parameter 1 is the type, so position p goes to parameter p + 2: arity at position 2
            // is bound to 4 and paramlst at position 9 to 11, which leaves 12 for the definition.
            for (int position = 0; position < 10; ++position) {
                const pugi::xml_attribute a = attributeAt(item, position);
                // Raising here, or for a bad number below, leaves the function before commit() is
                // reached, so an incomplete set is not committed.
                if (!a) qlm::raise(fseXMLErrorUnexpected, kLibrarySource, "A function-set item lacks an attribute.");
                const bool numeric = position == fiaIndex || position == fiaArity || position == fiaSelected ||
                                     position == fiaEditable || position == fiaWeight || position == fiaItemType;
                if (numeric) {
                    auto value = qlm::number::parseInteger(a.value());
                    if (!value)
                        qlm::raise(qlm::errc::TypeMismatch, kLibrarySource,
                                   std::string("The attribute ") + a.name() + " is not a whole number: " + a.value());
                    insert->bind(position + 2, *value);
                } else {
                    insert->bind(position + 2, std::string_view(a.value()));
                }
            }
            insert->bind(12, nodeText(item));
            insert->execute();
        };
        for (const auto& item : partItems("//FunctionSet/Dynamic/item")) write(item, 0);
        for (const auto& item : partItems("//FunctionSet/Static/item")) write(item, 1);
        // This is the smart pointer's own reset, which lets go of the statement before the commit;
        // insert->reset() above readies the statement for another row.
        insert.reset();
        transaction.commit();
        dirty_ = false;
        return true;
    } catch (const std::exception& e) {
        Logger::WriteLog("FunctionSet.Save", e.what());
        return false;
    }
}

}  // namespace TAL4objs
