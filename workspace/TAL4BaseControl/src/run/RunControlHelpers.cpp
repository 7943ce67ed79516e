/*
 * Holds the steps around an engine call: the checks before it, the chain of phases that increases
 * complexity, and the message and test figures after it. For each phase the RunController calls
 * ValidateRun, then SetupComplexityIncrease, then the engine, then HandleRunResult and, if the
 * phase asked for another, NextComplexityPhase. The chain's counters live in the controller, whose
 * progress reports advance or reset them, so these functions keep no state between calls. A
 * changed gene count is written to the run's parameters and saved before the next phase reads it.
 */
#include "TAL4BaseControl/run/RunControlHelpers.h"

#include "TAL4BaseControl/shared/ControlHelpers.h"
#include "TAL4BaseControl/run/EvolveFF.h"
#include "TAL4BaseControl/engine/EvolveFFTSeries.h"
#include "TAL4BaseControl/run/RunController.h"
#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/shared/StateHelper.h"

#include "TAL3FF.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/Types.h"
#include "qlm/Error.h"

#include <cmath>

namespace TAL4BaseControl {

namespace {

void show(const std::string& text, std::int32_t style) { TAL4Utilities::messageDisplay()->Show(text, style, ""); }

// A parameter the run does not have reads as 0.
std::int32_t intParameter(const char* key, TAL4objs::Run& run)
{
    return RunHelper::GetRunParameter(key, run, qlm::Variant(std::int32_t{0})).toInt32();
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: it would be found at every position and
// the loop would not end.
void replaceAll(std::string& text, const std::string& what, const std::string& with)
{
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

}  // namespace

namespace RunControlHelpers {

std::optional<std::string> AppSetting(const std::string& key)
{
    // A missing configuration, settings section or key all give no value, which leaves the default
    // to the caller, such as 20 for the startup tries.
    if (const auto configuration = Library::configuration())
        if (const auto settings = configuration->AppSettings(); settings && settings->contains(key))
            return settings->item(key).toText();
    return std::nullopt;
}

bool ValidateRun(TAL4objs::Run& run, RunController& panel)
{
    // StopConditionValue answers -1 for a text that is empty or not a number, so the one test for
    // a negative value covers unreadable input too.
    if (panel.StopConditionValue() < 0) {
        show("Invalid stop condition.", 48);
        return false;
    }
    if (!FitnessFunctionHelpers::ValidateCustomFitness(run)) return false;
    std::string reason;
    if (!run.IsReadyToRun(reason)) {
        show("Wrong settings.\r\n\r\n" + reason, 48);
        return false;
    }
    // Only a run that loads its data from files needs them found, and the files of set 2 matter
    // only when the run contains that set.
    if (RunHelper::IsLoadDataSet(run)) {
        if (!FileHelpers::FindDataFiles(run, 1)) return false;
        if (run.ContainsSet(2) && !FileHelpers::FindDataFiles(run, 2)) return false;
    }
    if (!RunHelper::IsChromosomeSizeValid(run)) {
        show("Wrong settings.\r\n\r\nThe chromosone size exceeds the maximum allowable size.\r\n"
             "Please reduce either the Head Size or the Number of Genes.",
             16);
        return false;
    }
    return true;
}

void SetupComplexityIncrease(TAL4objs::Run& run, RunController& panel)
{
    // This runs at the start of every phase, so it sees the gene count the phase before may have
    // raised. ExtinctionCycles is deliberately left alone, since that count has to carry over from
    // phase to phase.
    const std::int32_t genes = intParameter("set_gen#Genes", run);
    panel.ComplexityIncreaseEnabled = RunHelper::GetRunParameter("set_gen#ACIEnabled", run, qlm::Variant(std::int32_t{0})).toInt32() != 0;
    panel.TryCount = 0;
    if (!panel.ComplexityIncreaseEnabled) return;
    // One less than the setting, because the limit is compared before the counter is raised. With
    // a setting of 50 the limit is 49: the report that improves the fitness leaves the counter at
    // 1, and the 50th report counted from it finds 49 and asks for the next phase.
    panel.GenerationsLimit = intParameter("set_gen#ACIGenerations", run) - 1;
    // With a setting of 3 the limit is 2: two stalled phases are each followed by an extinction,
    // and the third stall adds a gene.
    panel.ExtinctionCyclesLimit = intParameter("set_gen#ACICycles", run) - 1;
    panel.MaxComplexity = intParameter("set_gen#ACIMaxComplexity", run);
    panel.GenerationsWithoutChange = 0;
    // A maximum below the present gene count is raised to it and stored: 5 genes with a maximum of
    // 3 make it 5. No gene is added then, and the chain ends once its extinctions are used up.
    if (panel.MaxComplexity < genes) {
        panel.MaxComplexity = genes;
        RunHelper::SetRunParameter("set_gen#ACIMaxComplexity", qlm::Variant(genes), run);
    }
}

// Prepares the phase that follows a stalled one and answers whether there is one. The extinctions
// allowed at the present size are used up first; after them the current model gets one more gene.
bool NextComplexityPhase(TAL4objs::Run& run, RunController& panel)
{
    if (panel.ExtinctionCycles < panel.ExtinctionCyclesLimit) {
        panel.HideEffects();
        panel.InitializeEffects(false, "Creating Mass Extinction...");
        panel.GenerationsWithoutChange = 0;
        ++panel.ExtinctionCycles;
        return true;
    }
    auto models = run.RunModels();
    if (!models || !models->HasModels()) return false;
    auto current = models->CurrentModel();
    const std::int32_t genes = current->Genes();
    // A model at the largest complexity, or one that cannot take a gene, ends the chain.
    if (genes >= panel.MaxComplexity || genes >= kMaxComplexityGenes) return false;
    panel.HideEffects();
    panel.InitializeEffects(false, "Increasing Complexity...");
    // The other models go before the gene is added, and the current model is fetched again because
    // the list has changed.
    models->ClearAllExceptCurrent();
    current = models->CurrentModel();
    // The count must really have grown. Otherwise phases of the same size could follow each other
    // without end.
    if (!current->AddNeutralGene() || current->Genes() <= genes) return false;
    // The engine reads the gene count from the run file: it goes in before the save.
    RunHelper::SetRunParameter("set_gen#Genes", qlm::Variant(current->Genes()), run);
    // Both counters start over, so the larger model gets its full number of generations and
    // extinctions before the next gene.
    panel.GenerationsWithoutChange = 0;
    panel.ExtinctionCycles = 0;
    if (!run.Save(run.Path(), TAL4objs::pwModelsAndParams))
        qlm::raise(42010, "RunControlHelpers", "The run could not be saved.");
    return true;
}

// No value means that there is nothing to tell the user, which covers the good statuses and also
// any unlisted status that is not negative.
std::optional<ResultMessage> MessageForStatus(std::int32_t status)
{
    switch (status) {
    case 0: case 1: case 3: case TAL3FF_STOPPED_INITIAL: return std::nullopt;
    case -2:
        return ResultMessage{"Data set file not found.\r\nThe data file and the run file must be in the same folder.", 16};
    case -4: case -6:
        return ResultMessage{"UDF calculation errors.\r\nPlease check the correctness of the UDFs.", 64};
    case TAL3FF_NO_VIABLE_POPULATION: {
        std::string text = "It wasn't possible to start the run after <TRIES> tries due\r\n"
                           "to the values of the various settings. Try changing the\r\n"
                           "Fitness Function or choosing a simpler architecture.";
        replaceAll(text, "<TRIES>", StartupTriesText());
        return ResultMessage{text, 64};
    }
    case TAL3FF_SCRIPT_STOPPED:
        return ResultMessage{"A script of the run (a script function or the custom fitness function) ran longer\r\n"
                             "than its time-out or took too much memory, and the run was stopped.\r\n"
                             "Please check the script and the Timeout setting.",
                             64};
    case TAL3FF_OUT_OF_MEMORY:
        return ResultMessage{"Out of memory.\r\nThe run settings exceed the capabilities of the computer.\r\n"
                             "Try closing other applications, reducing the number of\r\nsamples or removing the UDFs.",
                             16};
    default: break;
    }
    // Negative statuses without a case of their own share one text that carries the number.
    if (status < 0)
        return ResultMessage{"There was an error in the run (" + std::to_string(status) +
                                 ").\r\nRestart the application before continuing.",
                             16};
    return std::nullopt;
}

void HandleRunResult(std::int32_t status, TAL4objs::Run& run, std::string& testFitness, std::string& testRsquare,
                     std::string& testMaxFitness)
{
    if (const auto message = MessageForStatus(status)) {
        show(message->text, message->style);
        return;
    }
    // A status that has no message but is not one of these four leaves the parameters and the test
    // labels untouched.
    if (!(status == 0 || status == 1 || status == 3 || status == TAL3FF_STOPPED_INITIAL)) return;
    RunHelper::SetRunParameter("results_status#train_CalcErrors", qlm::Variant(std::int16_t{0}), run);
    RunHelper::SetRunParameter("results_status#test_CalcErrors", qlm::Variant(std::int16_t{0}), run);
    // Other categories keep the test labels they have. For category 2 the test figures are worked
    // out here, after the engine call.
    if (run.ProblemCategory() != 2) return;

    double fitness = 0, rSquare = 0, maxFitness = 0, failed = 0;
    if (TimeSeriesHelpers::IsTimeSeriesTesting(run)) {
        bool ok = false;
        try {
            ok = EvolveFFTSeries::TestTimeSeriesModel(run, fitness, rSquare, maxFitness, failed);
        } catch (const qlm::Error&) {
            // An error in the test counts as a failed test, so the labels turn to dashes and the
            // run itself still ends normally.
            ok = false;
        }
        try {
            if (failed > 0 || !ok) {
                testFitness = " --";
                testRsquare = " --";
                testMaxFitness = " " + NumberText(run.MaxFitness(2));
            } else {
                if (!std::isfinite(fitness)) {
                    // A fitness that is not finite shows as dashes and is set to 0, so that the
                    // number itself does not reach the model below.
                    testFitness = " --";
                    fitness = 0;
                } else if (run.ErrorType() == 4 && rSquare == -1) {
                    // For error type 4 an R-square of -1 makes the fitness read 0 whatever its
                    // value. The R-square line then reads UNDEFINED, because -1 is below zero.
                    testFitness = " 0";
                } else {
                    testFitness = fitness >= 0 ? " " + NumberText(fitness) : " --";
                }
                testRsquare = std::isfinite(rSquare) && rSquare >= 0 ? " " + NumberText(rSquare) : " UNDEFINED";
                testMaxFitness = " " + NumberText(maxFitness);
            }
        } catch (const qlm::Error&) {
        }
    } else {
        testFitness = testRsquare = testMaxFitness = " --";
    }
    // The model receives the figures even when no time series test took place; they are then still
    // the zeros they were initialised with.
    try {
        if (run.HasModels()) {
            auto current = run.RunModels()->CurrentModel();
            current->setTestingFitness(std::isfinite(fitness) ? fitness : 0);
            current->setTestingRSquare(rSquare);
            current->setTestingFitnessMax(maxFitness);
        }
    } catch (const qlm::Error&) {
    }
}

}  // namespace RunControlHelpers

// FitnessFunctionHelpers::ValidateCustomFitness lives with the settings panel (SettingsHelpers.cpp).

}  // namespace TAL4BaseControl
