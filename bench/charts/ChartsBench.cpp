// The run panel's fitness chart under a fast evolution: 10,000 generation
// reports, each three AddPoint calls, a Refresh and the message pump that
// the panel's progress callback runs (which paints), at 800 x 400.
#include "Yardstick.h"
#include "qlmtCharts/RTChart.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace qlmtCharts;

namespace {

constexpr int kGenerations = 10000;
constexpr int kCapacity = 10000;

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when QApplication is constructed, so this must come first; a
    // value already in the environment is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    RTChart chart;
    chart.resize(800, 400);
    auto main = std::make_shared<Axis>();
    main->Init(0, 1000);
    auto secondary = std::make_shared<Axis>();
    secondary->Init(0, 1, true);
    chart.SetMainYAxis(main);
    chart.SetSecondaryYAxis(secondary);
    const std::int32_t colours[] = {0x0000C0, 0x00A000, 0xC00000};
    const char* names[] = {"Best Fitness", "Avg Fitness", "R-square"};
    for (int s = 0; s < 3; ++s) {
        auto series = std::make_shared<Series>();
        // The third series runs from 0.064 towards 1 (see sample), so it gets a top of 1 like the
        // secondary axis; the other two stay below 1000.
        series->Init(kCapacity, 0, s == 2 ? 1 : 1000, DripFeed, s == 2);
        series->setColour(colours[s]);
        series->setName(names[s]);
        chart.AddSeries(series);
    }
    chart.show();
    // Lets the events of the first show run before the count and the clock start, so that they are
    // not measured.
    QApplication::processEvents();

    const std::int64_t paintsBefore = chart.PaintCount();
    const auto start = std::chrono::steady_clock::now();
    for (int g = 0; g < kGenerations; ++g) {
        for (int s = 0; s < 3; ++s) chart.AddPoint(s, chartsbench::sample(s, g));
        chart.Refresh();
        QApplication::processEvents();
    }
    const double chartSeconds = seconds(std::chrono::steady_clock::now() - start);
    // The difference leaves out paints made while the chart was being shown; fewer paints than
    // reports mean that some reports had none of their own.
    const std::int64_t paints = chart.PaintCount() - paintsBefore;

    // Read after the chart has been shown, and passed on so that the yardstick's picture has the
    // plotting area's size.
    const QRect plot = chart.PlotRect();
    const auto yardStart = std::chrono::steady_clock::now();
    const std::uint64_t checksum = chartsbench::yardstick(kGenerations, kCapacity, plot.width(), plot.height());
    const double yardSeconds = seconds(std::chrono::steady_clock::now() - yardStart);

    // Like for like: a paint of every report, with the buffers filling up as
    // in the run, against the yardstick's paint of every report.
    RTChart every;
    every.resize(800, 400);
    // The axis objects are shared with the first chart; the series are created anew, since the
    // first chart's have already taken a full run of points.
    every.SetMainYAxis(main);
    every.SetSecondaryYAxis(secondary);
    for (int s = 0; s < 3; ++s) {
        auto series = std::make_shared<Series>();
        series->Init(kCapacity, 0, s == 2 ? 1 : 1000, DripFeed, s == 2);
        series->setColour(colours[s]);
        every.AddSeries(series);
    }
    every.show();
    QApplication::processEvents();
    const auto everyStart = std::chrono::steady_clock::now();
    for (int g = 0; g < kGenerations; ++g) {
        for (int s = 0; s < 3; ++s) every.AddPoint(s, chartsbench::sample(s, g));
        // repaint() paints at once, whereas update() would let Qt merge requests, so each report
        // is painted here without a turn of the event loop.
        every.PlotArea()->repaint();
    }
    const double everySeconds = seconds(std::chrono::steady_clock::now() - everyStart);

    // Total seconds become microseconds per report: 0.5 s over 10,000 reports is 50 us, the limit
    // of the goal below.
    const double perReport = chartSeconds / kGenerations * 1e6;
    const double yardPerReport = yardSeconds / kGenerations * 1e6;
    std::printf("RTChart 800x400, 3 drip-fed series of %d points, %d generation reports\n", kCapacity, kGenerations);
    std::printf("  chart:     %8.2f us per report (%lld paints of the plotting area)\n", perReport,
                static_cast<long long>(paints));
    std::printf("  yardstick: %8.2f us per report (ring buffers + QPainter polylines into a QImage, -O3 -march=native)\n",
                yardPerReport);
    std::printf("  ratio chart / yardstick: %.3f\n", perReport / yardPerReport);
    const double everyPerReport = everySeconds / kGenerations * 1e6;
    std::printf("  chart painting every report: %8.2f us per report, ratio to the yardstick %.3f\n", everyPerReport,
                everyPerReport / yardPerReport);
    // Judges the loop that pumps events, not the one that paints every report; exactly 50 counts
    // as not met, and the exit code is 0 either way.
    std::printf("  goal: under 50 us per report: %s\n", perReport < 50 ? "met" : "NOT met");
    std::printf("  (checksum %llu)\n", static_cast<unsigned long long>(checksum));
    return 0;
}
