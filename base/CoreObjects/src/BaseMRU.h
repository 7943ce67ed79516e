// The recent-files list and its storage in the user settings store.
#pragma once

#include "CoreInterfaces/CoreInterfaces.h"

namespace CoreObjects {

// The recent-files list: an XML document <mru><item name=".." pos="n">path</item>…</mru>
// with the newest item last (pos 0), stored after every change in the user
// settings store under the application title, section "MRU", key "mru".
class BaseMRU : public qlm::Object, public CoreInterfaces::IMRUManager {
public:
    void Init(std::int32_t pMaxItems) override;
    void Add(const std::string& pName, const std::string& pValue) override;
    void Remove(const std::string& pName) override;
    void RemoveByValue(const std::string& pValue) override;
    void RemoveByMenuIndex(std::int32_t pIndex) override;
    std::string GetValue(const std::string& pName) override;
    void SetValue(const std::string& pName, const std::string& pValue) override;
    bool GetNext(std::string& pName, std::string& pValue) override;
    void Reset() override { cursor_ = 0; }
    std::string ToHtml() override;
    void Promote(const std::string& pName) override;

private:
    pugi::xml_node list() const;  // the <mru> element; error 91 before Init
    pugi::xml_node findByName(const std::string& name) const;
    pugi::xml_node findByPosition(std::int32_t position) const;
    void renumberTrimAndStore();

    std::unique_ptr<pugi::xml_document> document_;
    std::int32_t cursor_ = -1;
    std::int32_t maximum_ = 0;
};

}  // namespace CoreObjects
