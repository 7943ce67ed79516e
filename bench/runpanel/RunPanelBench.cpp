// runpanel_bench [--generations N] [--repeat N]
//
// One run file (1,000 records, 5 inputs, population 500, head 8, 3 genes,
// + - * /, MSE fitness, no testing set) evolved for N generations (300
// unless told) with a fixed seed, so that every evolution sees the same
// populations:
//
//   engine   EvolveMainFF of the engine library alone, its progress
//            callbacks doing nothing but handing back the continue flag;
//   panel    the run panel (ctlRun, shown offscreen at 1180 x 760): Evolve
//            clicked, the labels and the eight charts fed on every report,
//            painted at most every 100 ms, the message loop run once per
//            report, the models reloaded and the run saved afterwards.
//
// The two take turns (--repeat times each; by default as often as makes
// 12,000 generations, at least 20 times: an evolution of 300 generations
// lasts an eighth of a second, and one slowed by the machine's other work is
// no figure; on a shared virtual machine the same evolution runs up to twice
// as slow from one round to the next, so that with 20 rounds of 300 or 10 of
// 2,000 generations at a load of 15-18 all of one side's could be slowed and
// not the other's, while 40 and 20 gave each side a quiet spell); the fastest
// of each is kept, since on a shared machine a run can only be slowed down.
// The median of the rounds' own ratios is printed too: there the engine's and
// the panel's evolution ran back to back, most often under the same load.
// Printed: generations per second over the evolution (from the first
// progress report to the last, as the engine's callbacks see them) and their
// ratio panel / engine (the goal is at least 0.9), the same ratio by the
// processor time the process used over the two evolutions (the least of each:
// on a busy machine the clock also counts the other programs' turns on the
// core, which come at random and far outweigh the panel), and the wall time of the
// whole call (panel: from the click to its return, validation, saves, the
// reload of the models and the last paint included). Each round also shows
// how much of the panel's evolution went to its answers to the reports, and
// how long each call took before the first report and after the last.
#include "../BestTime.h"
#include "../PrivateTemp.h"
#include "TAL4BaseControl/engine/EngineAccess.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/run/ctlRun.h"

#include "CoreInterfaces/CoreInterfaces.h"
#include "RunFixture/RunFixture.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4objs/EngineLibraries.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "qlm/Component.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include "qlmtCharts/RTChart.h"
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

qlm::RunFixture fixture()
{
    qlm::RunFixture f;
    f.withEvolution(0, 500, 8, 3, 5).set("set_ncs#NCuse", "0").set("set_ncs#NCnumconsts", 0).set("data#UseTestSet", 0);
    const char* symbols[4] = {"+", "-", "*", "/"};
    for (int id = 0; id < 4; ++id) f.addFunction(qlm::RunFixture::builtIn(id, symbols[id], 2));
    qlm::RunFixture::Rows rows;
    std::uint32_t state = 12345;
    const auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0 * 10.0 - 5.0;
    };
    for (int i = 0; i < 1000; ++i) {
        std::vector<double> row;
        for (int k = 0; k < 5; ++k) row.push_back(next());
        row.push_back(row[0] * row[1] + row[2] - row[3] / (std::abs(row[4]) + 1.0));
        rows.push_back(row);
    }
    f.trainingSet(rows);
    return f;
}

struct Result {
    double seconds = 1e300;  // the whole call
    double loop = 1e300;     // from the first progress report to the last
    double cpu = 1e300;      // the processor time the process used meanwhile
    std::int32_t generations = 0;
    double answering = 0;    // of the loop, in the panel's answers to the reports
    double before = 0, after = 0;  // of the call, before the first report and after the last
};

std::int32_t g_reports = 0;
Clock::time_point g_first, g_last;
double g_firstCpu = 0, g_lastCpu = 0;
void countReport(double, double, double, double, std::int32_t generation, std::int32_t, std::int32_t, std::int32_t,
                 std::int32_t, std::int32_t* flag)
{
    const auto t = Clock::now();
    g_lastCpu = benchtime::processorSeconds();
    if (g_reports++ == 0) {
        g_first = t;
        g_firstCpu = g_lastCpu;
    }
    g_last = t;
    (void)generation;
    *flag = 1;
}

Result engineAlone(const std::string& path, const std::string& history, std::int32_t generations)
{
    const auto& engine = TAL4objs::engines::PlainRun();
    g_reports = 0;
    std::int32_t records = 0;
    const auto start = Clock::now();
    const std::int32_t status = engine.EvolveMainFF(countReport, countReport, nullptr, nullptr, nullptr, nullptr,
                                                    generations, 0, 20, 0, 0, 0, path.c_str(), history.c_str(), nullptr,
                                                    &records);
    const auto end = Clock::now();
    const double seconds = std::chrono::duration<double>(end - start).count();
    std::filesystem::remove(history);
    if (status != 0) {
        std::fprintf(stderr, "engine status %d\n", status);
        std::exit(1);
    }
    return {seconds, std::chrono::duration<double>(g_last - g_first).count(), g_lastCpu - g_firstCpu, g_reports - 1, 0.0,
            std::chrono::duration<double>(g_first - start).count(), std::chrono::duration<double>(end - g_last).count()};
}

Result throughPanel(const std::string& path, std::int32_t generations, std::int64_t& paints)
{
    auto run = std::make_shared<TAL4objs::Run>();
    if (!run->Load(path, true)) {
        std::fprintf(stderr, "cannot load %s\n", path.c_str());
        std::exit(1);
    }
    TAL4BaseControl::ctlRun panel;
    panel.InitRun(run);
    auto* widget = panel.panel();
    widget->resize(1180, 760);
    widget->show();
    QApplication::processEvents();
    widget->cmbStopCondition->setCurrentIndex(0);
    emit widget->cmbStopCondition->activated(0);
    widget->txtStopValue->setText(QString::number(generations));
    emit widget->txtStopValue->textEdited(widget->txtStopValue->text());
    const auto start = Clock::now();
    widget->cmdEvolve->click();
    const auto end = Clock::now();
    const double seconds = std::chrono::duration<double>(end - start).count();
    const auto& ctl = panel.controller();
    if (ctl.lastStatus() != 0) {
        std::fprintf(stderr, "panel status %d\n", ctl.lastStatus());
        std::exit(1);
    }
    paints = widget->paints();
    if (std::getenv("RUNPANEL_BENCH_PAINT")) {
        const auto t0 = Clock::now();
        for (int i = 0; i < 20; ++i) widget->repaint();
        const auto t1 = Clock::now();
        for (int i = 0; i < 20; ++i) widget->rtDynamics->repaint();
        const auto t2 = Clock::now();
        for (int i = 0; i < 20; ++i) widget->lblVal[0]->repaint();
        const auto t3 = Clock::now();
        std::printf("  paint: whole %.2f ms, dynamics %.2f ms, one label %.3f ms\n",
                    std::chrono::duration<double, std::milli>(t1 - t0).count() / 20,
                    std::chrono::duration<double, std::milli>(t2 - t1).count() / 20,
                    std::chrono::duration<double, std::milli>(t3 - t2).count() / 20);
    }
    const auto& clock = ctl.reportClock();
    return {seconds,
            std::chrono::duration<double>(clock.last - clock.first).count(),
            std::chrono::duration<double>(clock.lastCpu - clock.firstCpu).count(),
            static_cast<std::int32_t>(clock.reports) - 1,
            std::chrono::duration<double>(clock.answering).count(),
            std::chrono::duration<double>(clock.first - start).count(),
            std::chrono::duration<double>(end - clock.last).count()};
}

}  // namespace

int main(int argc, char** argv)
{
    benchtemp::usePrivateTemp("runpanel-bench");
    std::int32_t generations = 300;
    int repeats = 0;  // by the generations, below
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--generations") && i + 1 < argc) generations = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc) repeats = std::max(1, std::atoi(argv[++i]));
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QUILLMAR_ENGINE_SEED", "2024", 1);
    if (repeats == 0) repeats = std::max(20, (12000 + std::max(1, generations) - 1) / std::max(1, generations));
    QApplication app(argc, argv);

    auto configuration = qlm::createObjectAs<CoreInterfaces::IConfigurationSettings>("CoreObjects.ConfigurationSettings");
    const std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe");
    configuration->Init((exe.parent_path().parent_path() / "share" / "quillmar" / "App.config").string());
    TAL4BaseControl::Library::setConfiguration(configuration);

    const auto folder = std::filesystem::temp_directory_path() / ("runpanel_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string original = (folder / "fixture.evx").string();
    fixture().write(original);

    Result engine, panel;
    double engineCall = 1e300, panelCall = 1e300;
    std::vector<double> roundRatios;  // each round's panel / engine, the two run back to back
    double engineCpu = 1e300, panelCpu = 1e300;  // the least processor time of each over its evolution
    std::int64_t paints = 0;
    for (int r = 0; r < repeats; ++r) {
        const std::string path = (folder / ("run" + std::to_string(r) + ".evx")).string();
        std::filesystem::copy_file(original, path, std::filesystem::copy_options::overwrite_existing);
        const Result e = engineAlone(path, (folder / "history.bin").string(), generations);
        if (e.loop < engine.loop) engine = e;
        engineCall = std::min(engineCall, e.seconds);
        engineCpu = std::min(engineCpu, e.cpu);
        std::int64_t p = 0;
        const Result q = throughPanel(path, generations, p);
        if (q.loop < panel.loop) {
            panel = q;
            paints = p;
        }
        panelCall = std::min(panelCall, q.seconds);
        panelCpu = std::min(panelCpu, q.cpu);
        roundRatios.push_back((q.generations / q.loop) / (e.generations / e.loop));
        std::printf("  round %d: engine %.3f s, processor %.3f s (call %.3f s: %.1f + %.1f ms around), panel %.3f s, "
                    "processor %.3f s (%.1f ms in its answers; click %.3f s: %.1f + %.1f ms around)\n",
                    r + 1, e.loop, e.cpu, e.seconds, 1e3 * e.before, 1e3 * e.after, q.loop, q.cpu, 1e3 * q.answering,
                    q.seconds, 1e3 * q.before, 1e3 * q.after);
    }
    std::filesystem::remove_all(folder);

    const double engineRate = engine.generations / engine.loop;
    const double panelRate = panel.generations / panel.loop;
    std::printf("run panel benchmark: 1,000 records, population 500, %d generations, fastest of %d\n", generations,
                repeats);
    std::printf("  engine alone  %8.3f s  %9.1f generations/s  (whole call %.3f s)\n", engine.loop, engineRate,
                engineCall);
    std::printf("  run panel     %8.3f s  %9.1f generations/s  (whole click %.3f s; %lld paints for %d reports)\n",
                panel.loop, panelRate, panelCall, static_cast<long long>(paints), panel.generations + 1);
    std::printf("  ratio panel / engine: %.3f (goal >= 0.9); whole calls: %.3f\n", panelRate / engineRate,
                engineCall / panelCall);
    std::sort(roundRatios.begin(), roundRatios.end());
    const std::size_t n = roundRatios.size();
    std::printf("  ratio round by round: median %.3f (min %.3f, max %.3f)\n",
                n % 2 ? roundRatios[n / 2] : (roundRatios[n / 2 - 1] + roundRatios[n / 2]) / 2, roundRatios.front(),
                roundRatios.back());
    // The same evolutions by the processor time they took: a round that the
    // machine's other programs held up is slower on the clock, not in this.
    std::printf("  ratio by processor time: %.3f (engine %.3f s, panel %.3f s, the least of each; goal >= 0.9)\n",
                engineCpu / panelCpu, engineCpu, panelCpu);
    return 0;
}
