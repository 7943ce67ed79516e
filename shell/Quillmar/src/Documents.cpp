/*
 * Keeps the records of open documents and configured document types in vectors that are searched
 * from the front, so insertion order is kept and the first match wins. Documents are filed under
 * their window's handle as text, types under their folded type name, and adding a key twice
 * raises. The Find and Get lookups answer null when nothing fits, while Item and Remove raise.
 * Paths meet through canonicalPath, which brings different spellings of one file together.
 */
#include "Documents.h"

#include "BaseChild.h"

#include "qlm/KeyedCollection.h"

#include <algorithm>
#include <filesystem>

namespace Shell {

namespace {
constexpr const char* kSource = "Documents";

[[noreturn]] void missingKey(const std::string& key)
{
    qlm::raise(qlm::errc::InvalidProcedureCall, kSource, "Invalid procedure call or argument: " + key);
}
}  // namespace

void DocumentType::Init(const std::string& pName, const std::string& pTypeName, std::int32_t pMenuNewId,
                        const std::string& pLoaderClass, const std::string& pInitMethod, const std::string& pExtension)
{
    name_ = pName;
    typeName_ = pTypeName;
    menuNewId_ = pMenuNewId;
    loaderClass_ = pLoaderClass;
    initMethod_ = pInitMethod;
    extension_ = pExtension;
}

// Sets up a type with no menu id and no init method; extension_ keeps what it held, which is empty
// on a new object.
void DocumentType::Init2(const std::string& pName, const std::string& pTypeName)
{
    name_ = pName;
    typeName_ = pTypeName;
    menuNewId_ = 0;
    loaderClass_ = "NEW";
    initMethod_.clear();
}

// Two types are equal when their type names match exactly; name, extension and loader do not
// count.
bool DocumentType::Equals(const std::shared_ptr<DocumentType>& pOther) const
{
    if (!pOther) return false;
    if (pOther.get() == this) return true;
    return pOther->typeName_ == typeName_;
}

void Document::Init(const std::string& pName, const std::string& pPath, const std::shared_ptr<BaseChild>& pForm,
                    const DocumentTypePtr& pType)
{
    name_ = pName;
    path_ = pPath;
    window_ = pForm;
    type_ = pType;
}

// Compares the path as text and the window by pointer, so two spellings of one file are unequal
// here, unlike in FindByPath.
bool Document::Equals(const std::shared_ptr<Document>& pOther) const
{
    return pOther && pOther->path_ == path_ && pOther->window_ == window_;
}

std::string canonicalPath(const std::string& path)
{
    namespace fs = std::filesystem;
    // An empty path stays empty, so it can match only a document that has no path.
    if (path.empty()) return path;
    std::error_code ec;
    // weakly_canonical resolves links in the part of the path that exists and merely normalises
    // the rest, so a file not written so far still gets a usable path. "./a.txt" and "a.txt" give
    // the same result.
    fs::path resolved = fs::weakly_canonical(fs::absolute(fs::path(path), ec), ec);
    // Resolving failed, for instance in a folder that may not be read, so dots are removed by text
    // alone and links stay as written.
    if (ec) return fs::absolute(fs::path(path)).lexically_normal().string();
    return resolved.string();
}

DocumentPtr DocumentCollection::AddNew(const std::string& pName, const std::string& pPath,
                                       const std::shared_ptr<BaseChild>& pForm, const DocumentTypePtr& pType)
{
    auto document = std::make_shared<Document>();
    document->Init(pName, pPath, pForm, pType);
    return Add(document);
}

DocumentPtr DocumentCollection::Add(const DocumentPtr& pDoc)
{
    if (!pDoc || !pDoc->Window()) qlm::raise(91, kSource, "Object variable not set");
    // The key is taken once, here: a window with handle 4711 files its document under "4711", and
    // Item and Remove need that same text.
    const std::string key = std::to_string(pDoc->Window()->hWnd());
    for (const auto& entry : items_)
        if (entry.first == key)
            qlm::raise(qlm::errc::KeyAlreadyExists, kSource, "This key is already associated with an element of this collection");
    items_.emplace_back(key, pDoc);
    return items_.back().second;
}

DocumentPtr DocumentCollection::FindByPath(const std::string& path) const
{
    const std::string wanted = canonicalPath(path);
    // Comparing the text first spares resolving the stored path when the spelling is identical.
    for (const auto& entry : items_)
        if (entry.second->Path() == path || canonicalPath(entry.second->Path()) == wanted) return entry.second;
    return nullptr;
}

bool DocumentCollection::ContainsPath(const std::string& pOtherPath) const { return FindByPath(pOtherPath) != nullptr; }

bool DocumentCollection::ContainsHandle(std::int32_t phWnd) const
{
    return std::any_of(items_.begin(), items_.end(), [phWnd](const auto& entry) {
        return entry.second->Window() && entry.second->Window()->hWnd() == phWnd;
    });
}

bool DocumentCollection::Contains(const DocumentPtr& pOther) const
{
    return std::any_of(items_.begin(), items_.end(), [&](const auto& entry) { return entry.second->Equals(pOther); });
}

DocumentPtr DocumentCollection::Item(const std::string& hWnd) const
{
    for (const auto& entry : items_)
        if (entry.first == hWnd) return entry.second;
    missingKey(hWnd);
}

void DocumentCollection::Remove(const std::string& hWnd)
{
    auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& entry) { return entry.first == hWnd; });
    if (it == items_.end()) missingKey(hWnd);
    items_.erase(it);
}

std::vector<DocumentPtr> DocumentCollection::items() const
{
    std::vector<DocumentPtr> result;
    for (const auto& entry : items_) result.push_back(entry.second);
    return result;
}

// Names are compared folded, so of two type names that fold to the same key the first stays and
// the second raises.
DocumentTypePtr DocumentTypeCollection::Add(const DocumentTypePtr& pChild)
{
    if (!pChild) qlm::raise(91, kSource, "Object variable not set");
    const std::string folded = qlm::KeyedCollection::foldKey(pChild->TypeName());
    for (const auto& type : items_)
        if (qlm::KeyedCollection::foldKey(type->TypeName()) == folded)
            qlm::raise(qlm::errc::KeyAlreadyExists, kSource, "This key is already associated with an element of this collection");
    items_.push_back(pChild);
    return items_.back();
}

DocumentTypePtr DocumentTypeCollection::GetByMenuNewId(std::int32_t pMenuId) const
{
    // A search for 0 finds the first type still at menu id 0, as Init2 leaves it.
    for (const auto& type : items_)
        if (type->MenuNewId() == pMenuId) return type;
    return nullptr;
}

DocumentTypePtr DocumentTypeCollection::GetByExtension(const std::string& pExtension) const
{
    // The extension must match the configured text exactly, letter case and dot included.
    for (const auto& type : items_)
        if (type->Extension() == pExtension) return type;
    return nullptr;
}

bool DocumentTypeCollection::Contains(const DocumentTypePtr& pOther) const
{
    return std::any_of(items_.begin(), items_.end(), [&](const auto& type) { return type->Equals(pOther); });
}

DocumentTypePtr DocumentTypeCollection::Item(const std::string& key) const
{
    const std::string folded = qlm::KeyedCollection::foldKey(key);
    for (const auto& type : items_)
        if (qlm::KeyedCollection::foldKey(type->TypeName()) == folded) return type;
    missingKey(key);
}

void DocumentTypeCollection::Remove(const std::string& key)
{
    const std::string folded = qlm::KeyedCollection::foldKey(key);
    auto it = std::find_if(items_.begin(), items_.end(),
                           [&](const auto& type) { return qlm::KeyedCollection::foldKey(type->TypeName()) == folded; });
    if (it == items_.end()) missingKey(key);
    items_.erase(it);
}

}  // namespace Shell
