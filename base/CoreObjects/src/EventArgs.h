// The arguments of an event that travels through the hub.
#pragma once

#include "CoreInterfaces/CoreInterfaces.h"

namespace CoreObjects {

// The property bag of one event. Texts and variant values are kept as copies
// (an object inside a variant is shared, an array is copied); the two object
// fields keep their objects alive while the arguments live.
class EventArgs : public qlm::Object, public CoreInterfaces::IEventArgs {
public:
    std::int32_t EventId() const override { return eventId_; }
    void EventId(std::int32_t RHS) override { eventId_ = RHS; }
    std::string EventName() const override { return eventName_; }
    void EventName(const std::string& RHS) override { eventName_ = RHS; }
    std::string ValueType() const override { return valueType_; }
    void ValueType(const std::string& RHS) override { valueType_ = RHS; }
    void value(const qlm::Variant& RHS) override { value_ = RHS; }
    qlm::Variant value() const override { return value_; }
    void RetType(const std::string& RHS) override { retType_ = RHS; }
    std::string RetType() const override { return retType_; }
    void RetValue(const qlm::Variant& RHS) override { retValue_ = RHS; }
    qlm::Variant RetValue() const override { return retValue_; }
    qlm::ObjectPtr RefValue() const override { return refValue_; }
    void RefValue(const qlm::ObjectPtr& RHS) override { refValue_ = RHS; }
    void Handled(bool RHS) override { handled_ = RHS; }
    bool Handled() const override { return handled_; }
    std::int32_t Index() const override { return index_; }
    void Index(std::int32_t RHS) override { index_ = RHS; }
    qlm::ObjectPtr Ext() const override { return ext_; }
    void Ext(const qlm::ObjectPtr& RHS) override { ext_ = RHS; }

private:
    std::int32_t eventId_ = 0;
    std::string eventName_;
    std::string retType_;
    qlm::Variant retValue_;
    qlm::Variant value_;
    std::string valueType_;
    std::int32_t index_ = 0;
    qlm::ObjectPtr refValue_;
    qlm::ObjectPtr ext_;
    bool handled_ = false;
};

}  // namespace CoreObjects
