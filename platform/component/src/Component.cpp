/*
 * Turns a text id of the form Library.Class into a new object. Registry keeps a map from folded id
 * to factory; create looks there first, and on a miss loads the shared library named by the part
 * before the dot, lets its registration function fill the map, and looks again. mutex_ guards both
 * the map and the set of loaded libraries. It is held while a registration function runs, so an
 * add from there locks it a second time on the same thread.
 */
#include "qlm/Component.h"

#include "qlm/KeyedCollection.h"

#include <dlfcn.h>
#include <filesystem>

namespace qlm {

namespace {

constexpr const char* kSource = "ComponentRuntime";

using RegisterFn = void (*)(Registry*);

// "Stock.Item" gives "Stock". An id without a dot comes back whole, which create recognises by the
// equal length.
std::string libraryPart(std::string_view progId)
{
    const auto dot = progId.find('.');
    return std::string(dot == std::string_view::npos ? progId : progId.substr(0, dot));
}

// The name becomes part of a file path and of a symbol name, so dots, slashes and anything else
// outside ASCII letters, digits and underscore are refused.
bool validLibraryName(const std::string& name)
{
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

[[noreturn]] void cannotCreate(std::string_view progId, const std::string& why)
{
    raise(errc::CannotCreateObject, kSource,
          "Cannot create object \"" + std::string(progId) + "\": " + why);
}

}  // namespace

Registry& Registry::instance()
{
    static Registry registry;
    return registry;
}

// dladdr reports which binary file contains this very function, so the folder follows the
// installed library and not the working directory. The answer ends in a slash on each path,
// because callers append the file name directly.
std::string Registry::libraryFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&Registry::libraryFolder), &info) == 0 || !info.dli_fname)
        return "./";
    std::error_code ec;
    auto path = std::filesystem::canonical(info.dli_fname, ec);
    if (ec) path = std::filesystem::absolute(info.dli_fname);
    std::string folder = path.parent_path().string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

void Registry::add(std::string progId, Factory factory)
{
    std::lock_guard lock(mutex_);
    // A second registration of the same id, in whatever case, replaces the first factory.
    factories_[KeyedCollection::foldKey(progId)] = std::move(factory);
}

std::vector<std::string> Registry::registered() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> ids;
    for (const auto& [id, _] : factories_) ids.push_back(id);
    return ids;
}

void Registry::loadLibrary(const std::string& library)
{
    const std::string folded = KeyedCollection::foldKey(library);
    // Only a library whose registration function was found is in this set; after a failed attempt
    // the next request searches again.
    if (loadedLibraries_.count(folded)) return;
    if (!validLibraryName(library)) return;

    const std::string symbol = "qlm_register_" + library;
    // A library that is already part of the process registers directly.
    auto fn = reinterpret_cast<RegisterFn>(dlsym(RTLD_DEFAULT, symbol.c_str()));
    if (!fn) {
        // Loaded by absolute path from the program's library folder only; the
        // library name is matched without regard to case.
        const std::string folder = libraryFolder();
        std::string path = folder + "lib" + library + ".so";
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) {
            path.clear();
            for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
                const std::string name = entry.path().filename().string();
                if (KeyedCollection::foldKey(name) == "lib" + folded + ".so") {
                    path = entry.path().string();
                    break;
                }
            }
        }
        if (path.empty()) return;
        // RTLD_NOW makes an unresolved symbol fail here and not at some later call. The handle is
        // not closed after registration, since the factories point into the library's code.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) raise(errc::CannotCreateObject, kSource, std::string("Cannot load ") + path + ": " + dlerror());
        // The registration function may carry the library's own spelling.
        fn = reinterpret_cast<RegisterFn>(dlsym(handle, symbol.c_str()));
        if (!fn) {
            // For the id "stock.Item" and the file libStock.so, qlm_register_stock is missing, so
            // the stem "libStock" leads to qlm_register_Stock.
            std::string stem = std::filesystem::path(path).stem().string();  // "libX"
            if (stem.rfind("lib", 0) == 0) stem.erase(0, 3);
            fn = reinterpret_cast<RegisterFn>(dlsym(handle, ("qlm_register_" + stem).c_str()));
        }
        if (!fn) return;
    }
    // Entered before the call, so that a lookup made during registration does not load the library
    // again.
    loadedLibraries_.insert(folded);
    fn(this);
}

// Not a pure query: an unknown id loads its library, and this raises if the file is there but
// cannot be loaded.
bool Registry::has(std::string_view progId)
{
    std::lock_guard lock(mutex_);
    const std::string key = KeyedCollection::foldKey(progId);
    if (factories_.count(key)) return true;
    loadLibrary(libraryPart(progId));
    return factories_.count(key) != 0;
}

ObjectPtr Registry::create(std::string_view progId)
{
    // The factory is copied out under the lock and called after its release, so a slow factory, or
    // one that creates further objects, does not hold up the registry.
    Factory factory;
    {
        std::lock_guard lock(mutex_);
        const std::string key = KeyedCollection::foldKey(progId);
        auto it = factories_.find(key);
        if (it == factories_.end()) {
            const std::string library = libraryPart(progId);
            if (library.size() == progId.size()) cannotCreate(progId, "not of the form Library.Class");
            const bool known = loadedLibraries_.count(KeyedCollection::foldKey(library)) != 0;
            loadLibrary(library);
            it = factories_.find(key);
            if (it == factories_.end()) {
                if (!known && !loadedLibraries_.count(KeyedCollection::foldKey(library)))
                    cannotCreate(progId, "library lib" + library + ".so not found in " + libraryFolder());
                cannotCreate(progId, "class not registered by library " + library);
            }
        }
        factory = it->second;
    }
    ObjectPtr object = factory();
    if (!object) cannotCreate(progId, "the factory returned no object");
    return object;
}

ObjectPtr createObject(std::string_view progId) { return Registry::instance().create(progId); }

}  // namespace qlm
