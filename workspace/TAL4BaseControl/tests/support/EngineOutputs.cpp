/*
 * Runs the bridge's testing pass over a run's own algorithm with a collecting target installed,
 * and returns the outputs that target gathered.
 */
#include "EngineOutputs.h"

#include "TAL4BaseControl/engine/DLLcomm.h"
#include "TAL4BaseControl/engine/TestTarget.h"
#include "TAL4objs/Run.h"

#include <gtest/gtest.h>

namespace qlmtest {
namespace {

class Outputs : public TAL4BaseControl::ITestTarget {
public:
    Kind targetKind() const override { return Kind::Results; }
    void UpdateScreen(std::int32_t, double output, std::int32_t, std::int32_t& flag) override
    {
        values.push_back(output);
        flag = 1;
    }
    void End(std::vector<double>&) override {}
    std::vector<double> values;
};

}  // namespace

std::vector<double> engineOutputs(const std::shared_ptr<TAL4objs::Run>& run, int dataSetType)
{
    Outputs target;
    TAL4BaseControl::DLLcomm::Init(&target, run);
    std::vector<double> results;
    // EXPECT rather than ASSERT, so a failed pass still reaches the line that detaches the target.
    EXPECT_EQ(TAL4BaseControl::DLLcomm::RunTestingMainFF(dataSetType, run->Algorithm(), results), 0);
    // The target lives on this stack frame, so the bridge must drop its address before the return.
    TAL4BaseControl::DLLcomm::Init(nullptr, nullptr);
    return target.values;
}

}  // namespace qlmtest
