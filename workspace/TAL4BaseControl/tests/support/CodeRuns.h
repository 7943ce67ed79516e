#pragma once
// Runs with a current model for the model code panel and the seed editors:
// scikit-learn's Boston house prices (the first 80 records, 13 inputs),
// functions + - * / and, for the algorithms with dynamically defined
// functions, the script function F1; algorithms 2 and 3 with three random
// constants per gene. The model is parsed from seed text and tested by the
// real engines, as the seed editor does it.
#include "RunControl.h"
#include "TAL4BaseControl/engine/EngineAccess.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4Utilities/Prompt.h"

#include <gtest/gtest.h>
#include "RunFixture/RunFixture.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "qlmtest/TestSupport.h"

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace coderuns {

inline qlm::RunFixture fixture(int algorithm, int genes = 2, int head = 4)
{
    const bool constants = algorithm >= 2;
    qlm::RunFixture f;
    f.withEvolution(0, 30, head, genes, 6)
        .set("set_ff#WithParsimony", "0")
        .set("set_ncs#NCuse", constants ? "1" : "0")
        .set("set_ncs#NCnumconsts", 3)
        .set("set_ncs#NClbound", -10.0)
        .set("set_ncs#NCubound", 10.0)
        .set("set_ncs#NCtype", 2)
        .set("set_ncs#NCmutation", 0.1)
        .set("set_ncs#NCdcMutation", 0.1)
        .set("data#UseTestSet", 0)
        .addFunction(qlm::RunFixture::builtIn(0, "+", 2))
        .addFunction(qlm::RunFixture::builtIn(1, "-", 2))
        .addFunction(qlm::RunFixture::builtIn(2, "*", 2))
        .addFunction(qlm::RunFixture::builtIn(3, "/", 2));
    if (algorithm == 1 || algorithm == 3) {
        auto ddf = qlm::RunFixture::builtIn(4, "F1", 2);
        ddf.itemType = 1;
        ddf.name = "F1";
        ddf.paramlst = "(x, y)";
        ddf.definition = "{ return x * y + 1; }";
        f.addFunction(ddf);
    }
    f.trainingSet(runcontrol_test::bostonRows(80));
    return f;
}

// The seed text of the model of each algorithm (head 4, two genes).
inline std::string seedOf(int algorithm)
{
    switch (algorithm) {
    case 1: return "F1.*.d5.d12.d0.d1.d2.d3.d4\r\n+\r\n-.d5.d12.d0.d0.d0.d0.d0.d0";
    case 2: return "+.*.d5.c1.c0.d1.d2.d3.d4\r\n+\r\n-.d5.c2.d0.d0.d0.d0.d0.d0";
    case 3: return "F1.*.d5.c1.c0.d1.d2.d3.d4\r\n+\r\n-.d5.c2.d0.d0.d0.d0.d0.d0";
    default: return "+.*.d5.d12.d0.d1.d2.d3.d4\r\n+\r\n-.d5.d12.d0.d0.d0.d0.d0.d0";
    }
}

// The real engines, the shipped configuration and a recording message display.
class WithShippedServices : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAL4BaseControl::Engines::setFolder("");
        TAL4BaseControl::Library::setConfiguration(runcontrol_test::shippedConfiguration());
        prompt = std::make_shared<runcontrol_test::RecordingPrompt>();
        TAL4Utilities::setMessageDisplay(prompt);
    }
    void TearDown() override
    {
        TAL4Utilities::setMessageDisplay(nullptr);
        TAL4BaseControl::Library::reset();
    }
    std::shared_ptr<runcontrol_test::RecordingPrompt> prompt;
};

class CodeRun {
public:
    explicit CodeRun(int algorithm, const std::string& name = "run.evx")
    {
        path = dir.file(name);
        fixture(algorithm).write(path);
        load();
        auto model = run->RunModels()->CreateModel(run.get());
        if (algorithm >= 2) model->SetRandomConstants({2, -2, 3, 1, 5, -1});
        std::string error;
        double fitness = 0;
        std::int32_t size = 0;
        const bool ok = algorithm >= 2 ? model->FromStringRand(seedOf(algorithm), error, fitness, size)
                                       : model->FromString(seedOf(algorithm), error, fitness, size);
        if (!ok) throw std::runtime_error("seed of algorithm " + std::to_string(algorithm) + ": " + error);
        model->setSelected(true);
        run->RunModels()->SetModelCurrent(model->Id());
        qlm::Variant where(path);
        qlm::Variant what(-1);
        run->Save(where, what);
        run->setIsDirty(false);
    }
    void load()
    {
        run = std::make_shared<TAL4objs::Run>();
        if (!run->Load(path, true)) throw std::runtime_error("cannot load " + path);
    }

    qlmtest::TempDir dir;
    std::string path;
    std::shared_ptr<TAL4objs::Run> run;
};

}  // namespace coderuns
