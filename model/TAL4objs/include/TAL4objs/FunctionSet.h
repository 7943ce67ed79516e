#pragma once
// A run's function set: an XML document
//   <FunctionSet><Dynamic> item* </Dynamic><Static> item* </Static></FunctionSet>
// whose Dynamic part holds the functions offered to evolution (built-in and
// dynamically defined script functions) and whose Static part the
// user-defined script functions. Each item's text is its definition and it
// carries ten attributes, always in this order (operations read them by
// position): idx, name, arity, selected, editable, shortdef, symbol, weight,
// itemtype, paramlst.
//
// Lookups by index compare the idx text with the decimal text of the number;
// lookups by symbol compare exactly; the first item in document order wins.
// They go through an index of the items (and the records read from them)
// that every change made through the set keeps true: adding, updating,
// deleting, Init and Load. Handing out the document's nodes (the three node
// references, the item lists, FromIndex and FromSymbol) lets the caller edit
// them, so the index is read afresh at the next lookup: edits that callers
// make to the Dynamic and Static elements through nodes they were given are
// seen by the lookups that follow (they do not set IsDirty). Counting,
// listing and the other queries walk the document each time.
//
// Storage: table FunctionSet of the run file, one row per item, dynamic items
// first (type 0, then type 1 for the static part). Save rewrites the table in
// one transaction with bound values; idx, arity, selected, editable, weight
// and itemtype must be whole numbers or the save fails and is rolled back.

#include "TAL4objs/Types.h"
#include "TALInterfaces/Lifecycle.h"

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace TAL4objs {

class FunctionSet : public qlm::Object, public TALInterfaces::IPersistable {
public:
    static constexpr const char* kEmptyDocument = "<FunctionSet><Dynamic></Dynamic><Static></Static></FunctionSet>";

    FunctionSet();

    // The three node references into the document (a set replaces the
    // reference only).
    pugi::xml_node FunctionSetRoot() const { return handOut(root_); }
    void setFunctionSetRoot(pugi::xml_node RHS) { root_ = RHS; forget(); }
    pugi::xml_node DynamicSet() const { return handOut(dynamic_); }
    void setDynamicSet(pugi::xml_node RHS) { dynamic_ = RHS; forget(); }
    pugi::xml_node StaticSet() const { return handOut(static_); }
    void setStaticSet(pugi::xml_node RHS) { static_ = RHS; forget(); }
    bool HasDocument() const { return document_ != nullptr; }

    std::vector<pugi::xml_node> DynamicFunctions() const;
    std::vector<pugi::xml_node> StaticFunctions() const;
    std::int32_t MaxArity() const;
    std::int32_t FunctionsCount() const { return DynamicFunctionsCount() + StaticFunctionsCount(); }
    std::int32_t DynamicFunctionsCount() const;
    std::int32_t StaticFunctionsCount() const;
    // Every Dynamic item, then every Static item.
    std::vector<FunctionItem> FunctionItems() const;
    // The script text of the selected script functions.
    std::string DFScriptBlock() const;
    bool UseUDFs() const;
    void setUseUDFs(bool) {}

    // Builds the document from the "//Run/FunctionSet" element of another
    // document; 26503 when that element, its Dynamic or its Static is missing.
    void Init(const pugi::xml_node& pDom);

    bool IsSelected(std::int32_t pIndex) const;
    bool ExistsIndex(std::int32_t pIndex) const;
    bool ExistsSymbol(const std::string& pSymbol) const;
    // 26500 "Illegal symbol <symbol>" / "Function not found. Index: <index>".
    pugi::xml_node FromSymbol(const std::string& pSymbol) const;
    pugi::xml_node FromIndex(std::int32_t pIndex) const;
    std::int32_t GetIndex(const std::string& pSymbol) const;
    std::string GetSymbol(std::int32_t pIndex) const;
    FunctionItem GetItemFromIndex(std::int32_t pIndex) const;
    FunctionItem GetItemFromSymbol(const std::string& pSymbol) const;
    FunctionItem GetItemFromNode(const pugi::xml_node& pNode) const;
    void SetItemFromNode(const pugi::xml_node& pNode, FunctionItem& pItem);
    void SetNodeFromItem(const FunctionItem& pItem, pugi::xml_node pNode);
    void AddUpdate(const FunctionItem& pItem, FunctionType pType);
    // 26504 when the index is already in either part. ftNative and ftDDF go
    // to the Dynamic part, every other type to the Static part.
    void AddFunction(const FunctionItem& pItem, FunctionType pType);
    void UpdateFunction(const FunctionItem& pItem);
    void DeleteFunction(std::int32_t pIndex);
    std::string ToString() const;

    static std::string LinkingFunctionSymbol(std::int32_t lf);
    static std::string LinkingFunctionName(std::int32_t lf);
    static LinkingFunctionEnum LinkingFunctionEnumValue(const std::string& lf);
    static bool IsValidLinkingFunction(const std::string& value);

    // For the other classes of the object model.
    bool IsDirty() const { return dirty_; }
    void setIsDirty(bool value) { dirty_ = value; }
    bool HasSelectedFunctions() const;
    // Adds the built-in function of that symbol from the function templates
    // file ("LSnatives" for category 3, else "FFnatives"); nothing when the
    // file cannot be read; 26500 "Invalid symbol." for an unknown symbol.
    void AddFunctionFromSymbol(const std::string& symbol, std::int32_t category);
    const std::string& TemplatesPath() const { return templatesPath_; }
    void setTemplatesPath(const std::string& path) { templatesPath_ = path; }

    // IPersistable: pStream is the open run-file connection (or a run-file
    // path, opened and closed here); pParams is not used. Neither raises.
    bool Save(qlm::Variant& pStream, qlm::Variant& pParams) override;
    bool Load(qlm::Variant& pStream, qlm::Variant& pParams) override;

private:
    struct Found {
        pugi::xml_node node;
        bool inDynamic = false;
    };
    void requireDocument() const;
    // The items an XPath finds, in document order.
    std::vector<pugi::xml_node> partItems(const char* path) const;
    void newDocument(const std::string& text);
    Found nodeByIndex(std::int32_t index) const;
    Found nodeBySymbol(const std::string& symbol) const;
    // The first item of each idx text and of each symbol, with its record
    // once asked for; built at the first lookup after a change.
    struct Entry {
        Found found;
        mutable std::optional<FunctionItem> item;
    };
    struct Lookup {
        std::unordered_map<std::string, Entry> byIndex, bySymbol;
    };
    const Lookup& lookup() const;
    const Entry* entryByIndex(std::int32_t index) const;
    const FunctionItem& itemOf(const Entry& entry) const;
    void forget() const { lookup_.reset(); }
    pugi::xml_node handOut(pugi::xml_node node) const
    {
        forget();
        return node;
    }

    std::unique_ptr<pugi::xml_document> document_;
    pugi::xml_node root_, dynamic_, static_;
    std::string templatesPath_;
    bool dirty_ = false;
    mutable std::optional<Lookup> lookup_;
};

}  // namespace TAL4objs
