#pragma once
// Document types (from the configuration) and the records of open documents.

#include "qlm/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Shell {

class BaseChild;

class DocumentType : public qlm::Object {
public:
    void Init(const std::string& pName, const std::string& pTypeName, std::int32_t pMenuNewId,
              const std::string& pLoaderClass, const std::string& pInitMethod, const std::string& pExtension);
    void Init2(const std::string& pName, const std::string& pTypeName);
    bool Equals(const std::shared_ptr<DocumentType>& pOther) const;

    const std::string& Name() const { return name_; }
    const std::string& TypeName() const { return typeName_; }
    std::int32_t MenuNewId() const { return menuNewId_; }
    void MenuNewId(std::int32_t value) { menuNewId_ = value; }
    bool CanClose() const { return canClose_; }
    void CanClose(bool value) { canClose_ = value; }
    const std::string& LoaderClass() const { return loaderClass_; }
    bool HasInitMethod() const { return !initMethod_.empty(); }
    const std::string& InitMethod() const { return initMethod_; }
    const std::string& Extension() const { return extension_; }

private:
    std::string name_, typeName_, loaderClass_, initMethod_, extension_;
    std::int32_t menuNewId_ = 0;
    bool canClose_ = false;
};
using DocumentTypePtr = std::shared_ptr<DocumentType>;

class Document : public qlm::Object {
public:
    void Init(const std::string& pName, const std::string& pPath, const std::shared_ptr<BaseChild>& pForm,
              const DocumentTypePtr& pType);
    const std::string& Name() const { return name_; }
    void Name(const std::string& value) { name_ = value; }
    const std::string& Path() const { return path_; }
    void Path(const std::string& value) { path_ = value; }
    const std::shared_ptr<BaseChild>& Window() const { return window_; }
    const DocumentTypePtr& DocumentType() const { return type_; }
    bool Equals(const std::shared_ptr<Document>& pOther) const;

private:
    std::string name_, path_;
    std::shared_ptr<BaseChild> window_;
    DocumentTypePtr type_;
};
using DocumentPtr = std::shared_ptr<Document>;

// The same file under any spelling: the canonical path when the file (or
// its folder) can be resolved, otherwise the absolute, normalised path.
std::string canonicalPath(const std::string& path);

// The open documents, filed under the decimal text of their window's id.
class DocumentCollection {
public:
    DocumentPtr AddNew(const std::string& pName, const std::string& pPath, const std::shared_ptr<BaseChild>& pForm,
                       const DocumentTypePtr& pType);
    DocumentPtr Add(const DocumentPtr& pDoc);
    // Whether a document is open under pOtherPath, by the file it names: a
    // relative path, "./" or a symbolic link find the same document.
    bool ContainsPath(const std::string& pOtherPath) const;
    // The document open under that file (by its canonical path), or none.
    DocumentPtr FindByPath(const std::string& path) const;
    bool ContainsHandle(std::int32_t phWnd) const;
    bool Contains(const DocumentPtr& pOther) const;
    DocumentPtr Item(const std::string& hWnd) const;  // 5 for a key not filed
    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    void Remove(const std::string& hWnd);  // 5 for a key not filed
    // A copy of the documents in insertion order.
    std::vector<DocumentPtr> items() const;

private:
    std::vector<std::pair<std::string, DocumentPtr>> items_;
};

// The configured document types, filed under their TypeName.
class DocumentTypeCollection {
public:
    DocumentTypePtr Add(const DocumentTypePtr& pChild);
    DocumentTypePtr GetByMenuNewId(std::int32_t pMenuId) const;
    DocumentTypePtr GetByExtension(const std::string& pExtension) const;
    bool Contains(const DocumentTypePtr& pOther) const;
    DocumentTypePtr Item(const std::string& key) const;
    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    void Remove(const std::string& key);
    const std::vector<DocumentTypePtr>& items() const { return items_; }

private:
    std::vector<DocumentTypePtr> items_;
};

}  // namespace Shell
