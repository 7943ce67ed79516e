/*
 * Opens a shared library by absolute path and looks up its entry points, turning each failure into
 * a numbered error.
 */
#include "qlm/NativeLibrary.h"

#include "qlm/Component.h"
#include "qlm/Error.h"

#include <dlfcn.h>

namespace qlm {

NativeLibrary::NativeLibrary(std::string path, std::string source) : path_(std::move(path)), source_(std::move(source))
{
    // dlopen would search the system's library folders for a name without a slash; requiring a
    // leading one rules that out.
    if (path_.empty() || path_.front() != '/') raise(errc::NotFound, source_, "File not found: " + outsideText(path_));
    handle_ = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) raise(errc::NotFound, source_, "File not found: " + outsideText(path_));
}

std::string NativeLibrary::inLibraryFolder(const std::string& name, const std::string& folder)
{
    // A given folder must end in a slash, as none is added.
    return (folder.empty() ? Registry::libraryFolder() : folder) + "lib" + name + ".so";
}

void* NativeLibrary::symbol(const char* name) const
{
    void* address = ::dlsym(handle_, name);
    if (!address)
        raise(errc::EntryPointNotFound, source_,
              std::string("Can't find DLL entry point ") + name + " in " + outsideText(path_));
    return address;
}

}  // namespace qlm
