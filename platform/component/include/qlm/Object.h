#pragma once
// The root of every component class. Objects are held by std::shared_ptr to
// abstract interfaces; "does this object offer interface X" is a dynamic cast,
// made one call by qlm::query.

#include "qlm/Error.h"

#include <memory>
#include <string>

namespace qlm {

class Object {
public:
    virtual ~Object() = default;
};

using ObjectPtr = std::shared_ptr<Object>;

// The object's interface I, or null when it does not offer it.
template <class I, class T>
std::shared_ptr<I> query(const std::shared_ptr<T>& object)
{
    return std::dynamic_pointer_cast<I>(object);
}

// The object's interface I; raises error 430 when the object does not offer it.
template <class I, class T>
std::shared_ptr<I> require(const std::shared_ptr<T>& object, const char* interfaceName)
{
    if (!object) raise(91, "qlm", std::string("Object variable not set (wanted ") + interfaceName + ")");
    auto result = std::dynamic_pointer_cast<I>(object);
    if (!result)
        raise(errc::NoSuchInterface, "qlm",
              std::string("Class does not support the interface ") + interfaceName);
    return result;
}

}  // namespace qlm
