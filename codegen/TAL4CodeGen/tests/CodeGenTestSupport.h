// Runs with one current model for the code-generation tests.
#pragma once

#include "TAL4CodeGen/Translator.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"

#include <RunFixture/RunFixture.h>
#include <qlmtest/TestSupport.h>

#include <memory>
#include <string>
#include <vector>

namespace codegentest {

// A run file written from the fixture, loaded, with the chromosome as its
// current model (and its constants when given).
class ModelRun {
public:
    ModelRun(const qlm::RunFixture& fixture, const std::vector<std::int32_t>& codes,
             const std::vector<double>& constants = {})
        : path_(dir_.file("run.evx"))
    {
        fixture.write(path_);
        run_ = std::make_shared<TAL4objs::Run>();
        if (!run_->Load(path_, true)) throw std::runtime_error("cannot load " + path_);
        auto model = run_->RunModels()->CreateModel(run_.get());
        model->SetModel(codes);
        if (!constants.empty()) model->SetRandomConstants(constants);
    }
    TAL4objs::Run& run() { return *run_; }
    std::shared_ptr<TAL4objs::Run> shared() { return run_; }
    TAL4objs::Model& model() { return *run_->RunModels()->CurrentModel(); }
    const std::string& path() const { return path_; }
    const qlmtest::TempDir& dir() const { return dir_; }

private:
    qlmtest::TempDir dir_;
    std::string path_;
    std::shared_ptr<TAL4objs::Run> run_;
};

// A translator over a folder.
inline std::shared_ptr<TAL4CodeGen::Translator> translator(const std::string& folder, TAL4objs::Run& run,
                                                           bool* constructed = nullptr)
{
    auto t = std::make_shared<TAL4CodeGen::Translator>();
    const bool ok = t->Init(qlm::VariantArray{qlm::Variant(folder), qlm::Variant(run.shared_from_this())}).toBool();
    if (constructed) *constructed = ok;
    return t;
}

// The shipped grammars folder of the source tree.
inline std::string shippedGrammars() { return (qlmtest::sourceDir() / "data" / "grammars").string(); }

}  // namespace codegentest
