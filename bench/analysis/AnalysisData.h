#pragma once
// What the analysis benchmark and the figures tool share: 100,000 records of
// two inputs whose target rises with the first, and a run that holds a data
// set with one model.

#include "RunFixture/RunFixture.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace analysisbench {

// d0 - d1 with a target that rises with d0; values repeat (ties).
inline qlm::RunFixture::Rows generatedRecords(int count)
{
    qlm::RunFixture::Rows rows;
    std::uint32_t state = 12345;
    auto next = [&] { return (state = state * 1103515245u + 12345u) >> 8 & 0xFFFF; };
    for (int i = 0; i < count; ++i) {
        const double d0 = std::round(next() / 65.536) / 10, d1 = std::round(next() / 655.36) / 10;
        const int target = next() % 1000 < d0 * 10 ? 1 : 0;
        rows.push_back({d0, d1, static_cast<double>(target)});
    }
    return rows;
}

// A run of + - * / (head 3, one gene) over the rows, written to path and
// loaded with one model of the given chromosome.
inline std::shared_ptr<TAL4objs::Run> analysisRun(const std::string& path, const qlm::RunFixture::Rows& training,
                                                  const qlm::RunFixture::Rows& testing,
                                                  const std::vector<std::int32_t>& codes)
{
    qlm::RunFixture f;
    f.withEvolution(0, 30, 3, 1, 3).set("set_ff#WithParsimony", "0").set("set_ncs#NCuse", "0");
    f.set("data#UseTestSet", testing.empty() ? 0 : 1);
    for (int i = 0; i < 4; ++i) f.addFunction(qlm::RunFixture::builtIn(i, std::string(1, "+-*/"[i]), 2));
    f.trainingSet(training);
    if (!testing.empty()) f.testingSet(testing);
    f.write(path);
    auto run = std::make_shared<TAL4objs::Run>();
    if (!run->Load(path, true)) throw std::runtime_error("cannot load the run " + path);
    run->RunModels()->CreateModel(run.get())->SetModel(codes);
    return run;
}

}  // namespace analysisbench
