#pragma once
// What a panel that shows a model test offers the engine bridge (DLLcomm).
#include <cstdint>
#include <vector>

namespace TAL4BaseControl {

// A panel that shows a model test: the results panel (record progress with
// the output and error flag) or the history panel.
class ITestTarget {
public:
    enum class Kind { Results, History };
    virtual ~ITestTarget() = default;
    virtual Kind targetKind() const = 0;
    // "CalcUpdateScreen" / "TestUpdateScreen": 0 in flag stops the test.
    virtual void UpdateScreen(std::int32_t record, double output, std::int32_t errorFlag, std::int32_t& flag) = 0;
    // "CalcEnd" / "TestEnd" with the 23 results.
    virtual void End(std::vector<double>& results) = 0;
};

}  // namespace TAL4BaseControl
