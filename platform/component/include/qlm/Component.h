#pragma once
// The component runtime: classes are created by programmatic identifier
// "Library.Class". A library registers its classes in one exported function,
//     QLM_COMPONENT_LIBRARY(CoreObjects) { registry.add<Resources>("CoreObjects.Resources"); }
// which defines extern "C" qlm_register_CoreObjects. The first request for a
// "CoreObjects.*" identifier calls that function: directly when the library is
// already part of the process (linked at build time), otherwise after loading
// lib<Library>.so by its absolute path in the program's library folder. A
// missing library or class raises error 429 naming the identifier.

#include "qlm/Object.h"

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qlm {

class Variant;

// Second step of construction for classes created empty: the creator calls
// Init with a parameter array right after creating the object.
class IConstructorInit {
public:
    virtual ~IConstructorInit() = default;
};

class Registry {
public:
    using Factory = std::function<ObjectPtr()>;

    static Registry& instance();

    void add(std::string progId, Factory factory);
    template <class T>
    void add(std::string progId)
    {
        add(std::move(progId), [] { return std::static_pointer_cast<Object>(std::make_shared<T>()); });
    }

    bool has(std::string_view progId);
    ObjectPtr create(std::string_view progId);
    // Identifiers registered so far (for diagnostics).
    std::vector<std::string> registered() const;

    // The folder the libraries are loaded from (ends with "/"): the folder of
    // the library that holds this runtime.
    static std::string libraryFolder();

private:
    Registry() = default;
    void loadLibrary(const std::string& library);

    mutable std::recursive_mutex mutex_;
    std::unordered_map<std::string, Factory> factories_;  // folded identifier -> factory
    std::unordered_set<std::string> loadedLibraries_;      // folded library names
};

// Creates the object by programmatic identifier.
ObjectPtr createObject(std::string_view progId);

// Creates the object and asks it for interface I (error 430 when it lacks it).
template <class I>
std::shared_ptr<I> createObjectAs(std::string_view progId)
{
    return require<I>(createObject(progId), typeid(I).name());
}

}  // namespace qlm

#define QLM_COMPONENT_LIBRARY(Library)                                              \
    static void qlm_register_body_##Library(::qlm::Registry& registry);              \
    extern "C" __attribute__((visibility("default"))) void qlm_register_##Library(   \
        ::qlm::Registry* registry)                                                    \
    {                                                                                 \
        qlm_register_body_##Library(*registry);                                      \
    }                                                                                 \
    static void qlm_register_body_##Library([[maybe_unused]] ::qlm::Registry& registry)
