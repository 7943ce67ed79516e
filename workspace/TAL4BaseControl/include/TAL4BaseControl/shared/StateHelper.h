#pragma once
// Keeps the shell's menus, action contexts and status bar in step with the
// open run, through the library's state manager and hub; and the library's
// calls into the logistic-regression analysis.

#include "qlm/Object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace TAL4objs {
class Run;
}

namespace TAL4BaseControl {

namespace StateHelper {
// "CanCopy"/"CannotCopy", then "CanPrint"/"CannotPrint"; nothing without a panel.
void ApplyCopyPrintState(const qlm::ObjectPtr& panel);
// "Default" without a run; else "FileOpen", "ModelReady"/"ModelNotReady",
// and "NoTestingSet" when the run has none.
void ApplyRunState(const std::shared_ptr<TAL4objs::Run>& run);
// The run's action contexts, each its own -1008 "ProcessAction" request.
void ApplyRunMenuStates(const qlm::ObjectPtr& sender, const std::shared_ptr<TAL4objs::Run>& run);
// Status-bar panes (-1009): kind 0 resets both, 1 the current model, 2 the selected functions.
void ShowRunStatus(const std::shared_ptr<TAL4objs::Run>& run, std::int32_t kind);
}  // namespace StateHelper

namespace AnalysisHelper {
// Drops the run file's analysis; every error is ignored.
void RemoveAnalysis(TAL4objs::Run& run);
bool ReadyForScoring(const std::shared_ptr<TAL4objs::Run>& run);
// False with the message set when a data set of the run is not two-class.
bool CheckBinaryTarget(TAL4objs::Run& run, std::string& message);
// The greatest number with nine decimals that does not exceed the value.
double FloorToNineDecimals(double value);
}  // namespace AnalysisHelper

namespace TimeSeriesHelpers {
// A time-series run (category 2) whose set_gen#tsIsTesting is 1.
bool IsTimeSeriesTesting(TAL4objs::Run& run);
}  // namespace TimeSeriesHelpers

}  // namespace TAL4BaseControl
