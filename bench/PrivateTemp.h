// A temporary folder of the benchmark's own, made under the temporary folder
// it was given and made the process's TMPDIR (children inherit it), so that
// what the product and Qt make there — the per-user folder of working copies,
// Qt's runtime folder when XDG_RUNTIME_DIR is not set — goes with it: the
// folder and all it holds are removed when the process ends, by a return from
// main or by std::exit.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace benchtemp {

class PrivateTemp {
public:
    explicit PrivateTemp(const std::string& name)
    {
        std::error_code error;
        std::string pattern = (std::filesystem::temp_directory_path(error) / (name + "-XXXXXX")).string();
        if (!error && ::mkdtemp(pattern.data())) {
            folder_ = pattern;
            ::setenv("TMPDIR", folder_.c_str(), 1);
        }
    }
    ~PrivateTemp()
    {
        std::error_code error;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, error);
    }
    PrivateTemp(const PrivateTemp&) = delete;
    PrivateTemp& operator=(const PrivateTemp&) = delete;

private:
    std::filesystem::path folder_;
};

// The process's private temporary folder, made at the first call and removed
// at its end (after main's objects, the application among them, are gone).
inline void usePrivateTemp(const std::string& name) { static PrivateTemp temp(name); }

}  // namespace benchtemp
