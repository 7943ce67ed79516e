#pragma once
// The engine's own outputs of a run's current model, record by record, as
// its testing pass gives them (in a file of its own: the workbench fixture's
// run tree names another TreeNode than the engine bridge's).

#include <memory>
#include <vector>

namespace TAL4objs {
class Run;
}

namespace qlmtest {

// The current model's outputs on the data set (1 training, 2 testing).
std::vector<double> engineOutputs(const std::shared_ptr<TAL4objs::Run>& run, int dataSetType = 1);

}  // namespace qlmtest
