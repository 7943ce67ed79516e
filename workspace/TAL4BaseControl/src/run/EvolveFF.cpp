/*
 * Runs one evolution in the engine and brings its result back into the run. The run is saved
 * first, because the engine is given only the run's path, then the seed, the stop condition and
 * the callbacks go into one blocking call. The callbacks carry no pointer of the caller's, so they
 * find their panel through g_panel, which is set before the call and cleared after it. The history
 * file is then read into the run's models and deleted, and the run is saved again before the
 * panel's EndRun. The two public Evolve functions differ in whether random constants go along.
 */
#include "TAL4BaseControl/run/EvolveFF.h"

#include "TAL4BaseControl/engine/EngineAccess.h"
#include "TAL4BaseControl/run/RunControlHelpers.h"
#include "TAL4BaseControl/run/RunController.h"
#include "TAL4BaseControl/shared/Services.h"

#include "TAL4Utilities/FileShared.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "TAL4objs/Types.h"
#include "qlm/Error.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace TAL4BaseControl {

namespace {

// The panel of the call in progress; every callback goes to it.
RunController* g_panel = nullptr;

// Runs a panel member so that nothing unwinds into the engine: a failure
// leaves 0 in the continue flag (when there is one) and is kept for later.
template <class F>
void guarded(std::int32_t* flag, F&& f) noexcept
{
    try {
        // Without a panel nothing can be reported, so the flag, where the callback has one, is
        // answered with 0 as after a failure.
        if (!g_panel) {
            if (flag) *flag = 0;
            return;
        }
        f(*g_panel);
        return;
    } catch (const qlm::Error& e) {
        if (g_panel) g_panel->noteCallbackError(e.description());
    } catch (const std::exception& e) {
        if (g_panel) g_panel->noteCallbackError(e.what());
    } catch (...) {
        if (g_panel) g_panel->noteCallbackError("Unknown error in a progress report.");
    }
    // Reached from the handlers alone, since both paths through the try block return. On success
    // the flag keeps what the panel member wrote into it.
    if (flag) *flag = 0;
}

void initUpdateScreen(double best, double average, double r2, double maxFitness, std::int32_t counter,
                      std::int32_t tp, std::int32_t fn, std::int32_t fp, std::int32_t tn, std::int32_t* flag)
{
    guarded(flag, [&](RunController& p) { p.InitUpdateScreen(best, average, r2, maxFitness, counter, tp, fn, fp, tn, *flag); });
}

void evolUpdateScreen(double best, double average, double r2, double maxFitness, std::int32_t counter,
                      std::int32_t tp, std::int32_t fn, std::int32_t fp, std::int32_t tn, std::int32_t* flag)
{
    guarded(flag, [&](RunController& p) { p.EvolUpdateScreen(best, average, r2, maxFitness, counter, tp, fn, fp, tn, *flag); });
}

void beforeResults()
{
    guarded(nullptr, [](RunController& p) { p.BeforeResults(); });
}

void initTest()
{
    guarded(nullptr, [](RunController& p) { p.InitTest(); });
}

void testUpdateScreen(std::int32_t record, double, std::int32_t, std::int32_t* flag)
{
    guarded(flag, [&](RunController& p) { p.TestUpdateScreen(record, *flag); });
}

void testEnd(double fitness, double second, double maxFitness)
{
    guarded(nullptr, [&](RunController& p) { p.TestEnd(fitness, second, maxFitness); });
}

void removeQuietly(const std::string& path)
{
    // With an error code the removal reports a missing or locked file instead of throwing. That
    // matters in evolve's catch block, where a second exception would replace the one being passed
    // on.
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove(path, ec);
}

void saveRun(TAL4objs::Run& run, std::int32_t what)
{
    if (!run.Save(run.Path(), what)) qlm::raise(42010, "EvolveFF", "The run could not be saved.");
}

std::int32_t evolve(TAL4objs::Run& run, RunController& panel, bool seedFlag, bool withConstants)
{
    g_panel = &panel;
    saveRun(run, TAL4objs::pwAllMinusSetsModels);

    std::vector<std::int32_t> chromosome;
    std::vector<double> constants;
    std::shared_ptr<TAL4objs::Model> seed;
    // Without a seed, or when the run has no current model, a new model set up from the run
    // supplies the chromosome, so seed is not null from here on.
    if (seedFlag && run.RunModels()) seed = run.RunModels()->CurrentModel();
    if (!seed) {
        seed = std::make_shared<TAL4objs::Model>();
        seed->Init(&run);
    }
    seed->GetModel(chromosome);
    if (withConstants) seed->GetRandomConstants(constants);
    // The engine reads as many symbols as the run's chromosome holds.
    const auto length = static_cast<std::size_t>(std::max<std::int32_t>(1, seed->ChromosomeLength()));
    // A shorter chromosome is padded with zeros and a longer one is left alone: 30 symbols for a
    // length of 45 get 15 zeros. The lower bound of 1 keeps data() pointing at real storage even
    // for a length of 0.
    if (chromosome.size() < length) chromosome.resize(length, 0);
    // One dummy value, so that the pointer handed to the engine refers to an element even when the
    // model has no constants.
    if (constants.empty()) constants.push_back(0.0);

    const std::string runPath = run.Path();
    const std::string history = TAL4Utilities::FileShared().GetTempFilePath();
    // Truth goes to the engine as -1 and not as 1, here and for the seed flag below.
    const tal3ff_bool16 testing = run.ContainsSet(2) ? -1 : 0;
    // Read before the engine is marked busy, because StopConditionValue may correct the panel's
    // stop text and show a message.
    const double stopValue = panel.StopConditionValue();
    const std::int32_t stopCondition = panel.StopCondition();
    // A setting that is not a number raises here, before the engine has been called.
    const std::int32_t tries = StartupTries();

    std::int32_t records = 0;
    std::int32_t status = 0;
    {
        // The block bounds this object's life to the engine call: it is gone before the history
        // file is read.
        EngineCallScope busy;
        if (withConstants) {
            const auto& engine = Engines::rand();
            status = engine.EvolveMainFF(initUpdateScreen, evolUpdateScreen, beforeResults, initTest, testUpdateScreen,
                                         testEnd, stopValue, stopCondition, tries, seedFlag ? -1 : 0, testing, 0,
                                         runPath.c_str(), history.c_str(), chromosome.data(), constants.data(),
                                         &records);
        } else {
            const auto& engine = Engines::plain();
            status = engine.EvolveMainFF(initUpdateScreen, evolUpdateScreen, beforeResults, initTest, testUpdateScreen,
                                         testEnd, stopValue, stopCondition, tries, seedFlag ? -1 : 0, testing, 0,
                                         runPath.c_str(), history.c_str(), chromosome.data(), &records);
        }
    }
    g_panel = nullptr;  // callbacks come only while the engine runs

    // The models of the history file, by status; the file goes in any case.
    const bool reload = status == 0 || status == 2 || status == 3 || (status == 1 && records > 0);
    try {
        // Clear comes after this test, so a missing or empty history file leaves the run with the
        // models it had.
        if (reload && std::filesystem::exists(history) && std::filesystem::file_size(history) > 0) {
            auto models = run.RunModels();
            models->Clear();
            models->FromScratch(&run, history);
            // Only status 0 touches the new current model: it is marked as tested when the run
            // contains set 2, and StatsNotSet is called for sets 1 and 2.
            if (status == 0 && models->HasModels()) {
                auto current = models->CurrentModel();
                if (run.ContainsSet(2)) current->SetTested(2);
                current->StatsNotSet(1);
                current->StatsNotSet(2);
            }
        }
    } catch (...) {
        removeQuietly(history);
        throw;
    }
    removeQuietly(history);

    if (withConstants && status == TAL3FF_ALLOCATION)
        TAL4Utilities::messageDisplay()->Show(
            "It is not possible to start the run. Please increase the amount of available memory\r\n"
            "or decrease the number of samples in the training dataset.",
            64, "");
    saveRun(run, TAL4objs::pwModelsAndParams);
    // EndRun comes last because it looks at the run's models to choose the menu state and to draw
    // the curve, so the reload has to be finished.
    panel.EndRun();
    return status;
}

}  // namespace

// Kept as text because MessageForStatus puts the same wording into its message about failed tries.
// Without the setting it is 20.
std::string StartupTriesText() { return RunControlHelpers::AppSetting("Run.Startup.Timeout").value_or("20"); }

std::int32_t StartupTries()
{
    try {
        return qlm::Variant(StartupTriesText()).toInt32();
    } catch (const qlm::Error&) {
        qlm::raise(13, "EvolveFF", "Run.Startup.Timeout is not a number.");
    }
}

namespace EvolveFF {
std::int32_t Evolve(TAL4objs::Run& run, RunController& panel, bool seed) { return evolve(run, panel, seed, false); }
}  // namespace EvolveFF

namespace EvolveFFRand {
std::int32_t Evolve(TAL4objs::Run& run, RunController& panel, bool seed) { return evolve(run, panel, seed, true); }
}  // namespace EvolveFFRand

}  // namespace TAL4BaseControl
