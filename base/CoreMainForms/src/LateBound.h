#pragma once
// Calling a window's members by name: Qt properties for the property call
// kinds, invokable methods and slots for the method call kind.

#include "qlm/Variant.h"

#include <cstdint>
#include <string>

class QObject;

namespace CoreMainForms {

// Calls member name of object with call kind callType (1 method, 2 property
// get, 4 property let, 8 property set) and the given arguments (none or one).
// A member the object does not have raises 438; an argument that does not
// convert raises 13.
qlm::Variant callByName(QObject& object, const std::string& name, std::int32_t callType,
                        const qlm::VariantArray& arguments);

}  // namespace CoreMainForms
