#pragma once
// The workspace's door to the engines' model tests and tree layout. Tests go
// to TestingMainFF of the engine of the run's algorithm: 0 and 1 the plain
// engine (or the outside user fitness library when the run reads its data
// from files), 2 and 3 the engine with random constants, with the model's
// constants. A stopped or failed test is no result: it marks nothing tested
// and hands no zero figures on.
#include "TAL4BaseControl/engine/TestTarget.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TAL4objs {
class Run;
}

namespace TAL4BaseControl {

// One node of a laid-out expression tree, as the engine writes it.
struct TreeNode {
    std::int32_t gene = 0;
    std::int32_t kind = 0;  // 1 terminal, 2 function, 3 random constant, -1 no node
    std::int32_t functionSymbol = -1;
    std::int32_t terminalSymbol = -1;
    float position = 0;
    float level = 0;
    float children[4] = {-10000, -10000, -10000, -10000};
};
static_assert(sizeof(TreeNode) == 40, "the engine's tree record");

namespace DLLcomm {

// Error numbers: a test the engine reported as failed (its own number: the
// run panel's charts raise 1111 for too many series), a failed tree layout.
inline constexpr std::int32_t kErrTestingSet = 1112;
inline constexpr std::int32_t kErrTreeLayout = -32000;

void Init(ITestTarget* target, const std::shared_ptr<TAL4objs::Run>& run);
void InitForRun(const std::shared_ptr<TAL4objs::Run>& run);
// The engine's status; results get the 23 figures. A test stopped through
// the callback is reported as stopped (status kStopped) and marks nothing.
inline constexpr std::int32_t kStopped = 1;
std::int32_t RunTestingMainFF(std::int32_t dataSetType, std::int32_t algorithm, std::vector<double>& results);
void CalculateCharts(std::int32_t dataSetType, std::int32_t algorithm);
void TestModel(std::int32_t dataSetType, std::int32_t algorithm);
// The fitness of the run's current model; 0 (and the model unchanged) when
// the test fails in any way. failure, when given, receives why a test
// failed (a missing engine, an engine status, an undefined result), so that
// a failure is not shown as a zero fitness; it stays empty otherwise.
double CalculateSeedFitness(TAL4objs::Run& run, std::int32_t dataSetType, std::string* failure = nullptr);
// The nodes of every gene of the current model, the genes one below another.
void CreateTree(std::vector<TreeNode>& nodes);

}  // namespace DLLcomm

}  // namespace TAL4BaseControl
