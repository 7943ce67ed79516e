#pragma once
// Native libraries of plain exports (the evolution engines, an outside user
// fitness library), loaded the way the component runtime loads component
// libraries: by absolute path only, never through the search path or the
// current folder, with every reference resolved at load (RTLD_NOW, local
// symbols). A loaded library stays in the process until it ends: the engines
// keep their run state in it.
//
//   qlm::NativeLibrary engine(qlm::NativeLibrary::inLibraryFolder("TAL3FF"), "TAL4objs");
//   engine.bind(testing, "TestingMainFF");   // testing: a function pointer

#include <cstdint>
#include <string>

namespace qlm {

namespace errc {
inline constexpr std::int32_t EntryPointNotFound = 453;  // a library without the asked export
}  // namespace errc

class NativeLibrary {
public:
    // Loads the library at `path`; a path that is not absolute or a library
    // that cannot be loaded raises 53 "File not found: <path>" with `source`.
    NativeLibrary(std::string path, std::string source);
    NativeLibrary(const NativeLibrary&) = delete;
    NativeLibrary& operator=(const NativeLibrary&) = delete;
    ~NativeLibrary() = default;

    // lib<name>.so in `folder` (ending with "/"), the program's library folder
    // (Registry::libraryFolder) when it is empty.
    static std::string inLibraryFolder(const std::string& name, const std::string& folder = {});

    // The address of the export `name`; a missing one raises 453 "Can't find
    // DLL entry point <name> in <path>".
    void* symbol(const char* name) const;

    // Binds a function pointer to the export `name` (raising as symbol does).
    template <class F>
    void bind(F& function, const char* name) const
    {
        function = reinterpret_cast<F>(symbol(name));
    }

    const std::string& path() const { return path_; }

private:
    void* handle_ = nullptr;
    std::string path_;
    std::string source_;
};

}  // namespace qlm
