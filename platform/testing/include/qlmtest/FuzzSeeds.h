#pragma once
// Seed inputs of the fuzz targets, made by the tests from their own fixtures.
// A test writes each seed with FuzzSeeds::write after checking that the
// reader accepts it. The seeds go to a temporary folder, or, when
// QUILLMAR_FUZZ_SEEDS_DIR names a deliverable's corpus folder
// (<deliverable>/fuzz/corpus), into <that folder>/<target>/, which refreshes
// the checked-in corpus:
//   QUILLMAR_FUZZ_SEEDS_DIR=$PWD/model/TAL4objs/fuzz/corpus
//   build/default/bin/TAL4objs_tests --gtest_filter='FuzzSeeds*'
// (the variable set for the second line).

#include "qlmtest/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace qlmtest {

class FuzzSeeds {
public:
    explicit FuzzSeeds(const std::string& target)
    {
        if (const char* dir = std::getenv("QUILLMAR_FUZZ_SEEDS_DIR"); dir && *dir) {
            folder_ = std::filesystem::path(dir) / target;
        } else {
            temp_ = std::make_unique<TempDir>();
            folder_ = temp_->path() / target;
        }
        std::filesystem::create_directories(folder_);
    }
    // An input of option bytes followed by the content.
    void write(const std::string& name, std::string_view content, std::string_view options = {})
    {
        writeFile(folder_ / name, std::string(options) + std::string(content));
        ++count_;
    }
    int count() const { return count_; }
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::unique_ptr<TempDir> temp_;
    std::filesystem::path folder_;
    int count_ = 0;
};

}  // namespace qlmtest
