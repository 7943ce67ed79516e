#pragma once
// The data-source library's enumerations, its two small interfaces and the
// helpers over object texts.

#include "TALInterfaces/Controls.h"
#include "qlm/Object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace DataPartsLib {

inline constexpr const char* kSource = "DataPartsLib";

enum DataSourceItemType : std::int32_t {
    dsiNone = -1,
    dsiColumn = 0,
    dsiTable = 1,
};

enum ReturnTopEnum : std::int32_t {
    rtTop100 = 0,
    rtTopAny = 1,
    rtAll = 2,
};

enum ReturnWhichEnum : std::int32_t {
    rwAll = 0,
    rwInputsOnly = 1,
    rwInputsAndKeys = 2,
    rwInputsAndPredictables = 3,
    rwKeysOnly = 4,
};

// The holder of the enumerations in the library's public type description.
class DataPartsCommon : public qlm::Object {};

// An object that can tell whether it is usable, and why not.
class IValid {
public:
    virtual ~IValid() = default;
    virtual bool Validate() = 0;
    virtual std::string Error() const = 0;
};

class DataTreeEventArgs;

// The pairing of data-source controls: a partner follows the actions of the
// control it is paired with.
class IDataElementBuddy {
public:
    virtual ~IDataElementBuddy() = default;
    virtual bool Active() const = 0;
    virtual void setActive(bool value) = 0;
    virtual std::string BuddyKey() const = 0;
    virtual void AddBuddy(const std::shared_ptr<IDataElementBuddy>& buddy) = 0;
    virtual void RemoveBuddy(const std::shared_ptr<IDataElementBuddy>& buddy) = 0;
    virtual void Dispose() = 0;
    // action: "ShowData", "SelectedColumnsChanged", "ClearData",
    // "DataSourceAdded", "DataSourceChanged" or "DataSourceDeleted".
    virtual void DoAction(const std::string& action, const std::shared_ptr<DataTreeEventArgs>& e) = 0;
};

namespace Utility {
// The object's text, or an empty text for no object.
std::string ObjectToString(const TALInterfaces::ISimpleSerializable* obj);
// Fills the object from the text; nothing without an object.
void ObjectFromString(const std::string& text, TALInterfaces::ISimpleSerializable* obj);
}  // namespace Utility

}  // namespace DataPartsLib
