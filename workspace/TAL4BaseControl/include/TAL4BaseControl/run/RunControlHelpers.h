#pragma once
// Around one engine call of the run panel: the checks before a run, the
// complexity-increase settings, the decision between a mass extinction, a
// complexity step and the end of the chain, and the messages of the engine's
// statuses.
#include <cstdint>
#include <optional>
#include <string>

namespace TAL4objs {
class Run;
}

namespace TAL4BaseControl {

class RunController;

// The largest number of genes a complexity step may reach.
inline constexpr std::int32_t kMaxComplexityGenes = 65;

namespace RunControlHelpers {

struct ResultMessage {
    std::string text;
    std::int32_t style = 0;  // message-box style: 16 critical, 64 information
};

// The application setting of that key (the library's configuration), none
// when there is no configuration or no such key.
std::optional<std::string> AppSetting(const std::string& key);

bool ValidateRun(TAL4objs::Run& run, RunController& panel);
void SetupComplexityIncrease(TAL4objs::Run& run, RunController& panel);
// True when the caller is to start the next phase (continued from the
// current model). A model that cannot take another gene ends the chain.
bool NextComplexityPhase(TAL4objs::Run& run, RunController& panel);
// The message of an engine status; none for a normal end (0, 1, 2, 3, -12004
// and other statuses of 0 or more). "<TRIES>" is filled with the start-up tries.
std::optional<ResultMessage> MessageForStatus(std::int32_t status);
// Shows the status's message, or on a normal end resets the calculation
// errors and, for time-series runs, tests the model on the held-out series.
void HandleRunResult(std::int32_t status, TAL4objs::Run& run, std::string& testFitness, std::string& testRsquare,
                     std::string& testMaxFitness);

}  // namespace RunControlHelpers

// The least of the settings panel's fitness helpers that a run needs.
namespace FitnessFunctionHelpers {
// For the custom fitness function (13): code present, maximum training
// fitness (and testing, with a testing set) greater than 0; a message and
// false otherwise.
bool ValidateCustomFitness(TAL4objs::Run& run);
}  // namespace FitnessFunctionHelpers

}  // namespace TAL4BaseControl
