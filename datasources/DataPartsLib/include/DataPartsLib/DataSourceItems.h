#pragma once
// A table or column of a data source with the role the user gave a column,
// and the ordered, optionally keyed collection of such items.

#include "DataPartsLib/DataPartsCommon.h"
#include "TALInterfaces/Controls.h"
#include "TALInterfaces/Lifecycle.h"
#include "qlm/Variant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DataPartsLib {

class DataSourceItem;
using DataSourceItemPtr = std::shared_ptr<DataSourceItem>;

class DataSourceItem : public qlm::Object, public TALInterfaces::IConstructor, public TALInterfaces::ISimpleSerializable {
public:
    std::int32_t ItemType() const { return itemType_; }
    const std::string& Name() const { return name_; }
    std::int32_t DataType() const { return dataType_; }
    bool IsPredictable() const { return isPredictable_; }
    void setIsPredictable(bool value) { isPredictable_ = value; }
    bool IsKey() const { return isKey_; }
    void setIsKey(bool value) { isKey_ = value; }
    const DataSourceItemPtr& Parent() const { return parent_; }
    bool Equals(const DataSourceItemPtr& other) const;
    // The name as a SELECT text writes it for the driver kind.
    std::string GetFullPath(std::int32_t provider) const;
    // The same with names quoted between open and close (close doubled inside).
    std::string GetFullPath(std::int32_t provider, char open, char close) const;

    // Two values (item type, name) or four (item type, name, data type,
    // parent item or none); one or three fail with 55000.
    qlm::Variant Init(const qlm::VariantArray& params) override;

    std::string ToString() const override;
    void FromString(const std::string& value) override;
    bool IsTypeOf(const std::string& value) const override;

private:
    std::int32_t itemType_ = dsiColumn;
    std::string name_;
    std::int32_t dataType_ = 0;
    bool isPredictable_ = false;
    bool isKey_ = false;
    DataSourceItemPtr parent_;
};

class DataSourceItems : public qlm::Object, public TALInterfaces::ISimpleSerializable {
public:
    // Positions are 1-based; 0 means not given. Keys are compared without
    // regard to case; a key in use raises 457.
    void Add(const DataSourceItemPtr& Item, const std::string& Key = {}, std::int32_t Before = 0, std::int32_t After = 0);
    void AddRange(const DataSourceItems& items);
    void Clear() { items_.clear(); }
    // By 1-based position (9 outside 1..Count) or by key (5 when absent).
    DataSourceItemPtr Item(const qlm::Variant& vntIndexKey) const;
    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    void Remove(const qlm::Variant& vntIndexKey);
    // The items in order.
    std::vector<DataSourceItemPtr> NewEnum() const;
    bool Contains(const DataSourceItemPtr& aItem) const;
    // Keys first (in the reverse of their order), then inputs, then the
    // predictable item (several in their order); keys given to Add do not
    // survive.
    void Sort(const std::string& sortType = {});

    std::string ToString() const override;
    void FromString(const std::string& value) override;
    bool IsTypeOf(const std::string& value) const override;

private:
    std::size_t indexOf(const qlm::Variant& vntIndexKey) const;
    struct Entry {
        std::string key;
        DataSourceItemPtr item;
    };
    std::vector<Entry> items_;
};
using DataSourceItemsPtr = std::shared_ptr<DataSourceItems>;

}  // namespace DataPartsLib
