// A run file's scripts are outside input. Whatever a run's script function
// or custom fitness code does (loops, answers whose toString or getters
// loop, proxies, huge arrays, a single native call of seconds) under a
// stored time-out of 10^9 ms, the run opened through File > Open and evolved
// from the Run panel (or its model shown by View > Results) leaves the
// window live: it repaints throughout, and Stop (Cancel) ends the run (the
// pass) within a second. A watchdog ends the test program if
// anything holds it.

#include "WorkbenchFixture.h"

#include "TAL4BaseControl/engine/EngineAccess.h"
#include "TAL4BaseControl/run/RunController.h"
#include "TAL4BaseControl/run/ctlRun.h"
#include "TAL4BaseControl/shared/WaitForms.h"
#include "TAL4objs/Run.h"

#include "RunFixture/RunFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace wb {
namespace {

// Ends the process when the test is not over in time: a frozen program
// would otherwise hold the test run until CI's own limit.
class TestWatchdog {
public:
    explicit TestWatchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock lock(mutex_);
              if (!ended_.wait_for(lock, limit, [this] { return over_; })) {
                  std::fprintf(stderr, "the workbench was held for more than %lld s\n",
                               static_cast<long long>(limit.count()));
                  std::_Exit(3);
              }
          })
    {
    }
    ~TestWatchdog()
    {
        {
            std::lock_guard lock(mutex_);
            over_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool over_ = false;
    std::thread thread_;
};

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

struct Hostile {
    const char* name;
    const char* body;           // the script function's body, or the custom fitness code
    bool customFitness = false;
    int timeout = 1000000000;   // the stored time-out, in ms
    bool endless = false;       // nothing but Stop ends it (before the 60 s the time-out is held to)
};

class HostileScripts : public Workbench {
protected:
    // A function-finding run whose function set holds the script function
    // Spin(a) with the body (often, so that the first population uses it),
    // or whose fitness is the custom code.
    std::string hostileRun(const Hostile& hostile)
    {
        qlm::RunFixture f;
        f.withEvolution(0, 20, 4, 2, hostile.customFitness ? 13 : 5)
            .set("set_ff#WithParsimony", "0")
            .set("set_ncs#NCuse", "0")
            .set("set_ncs#NCnumconsts", 0)
            .set("data#UseTestSet", 0)
            .set("set_ff#CFFTimeout", static_cast<double>(hostile.timeout));
        for (auto [idx, symbol] : {std::pair{0, "+"}, {1, "-"}, {2, "*"}, {3, "/"}})
            f.addFunction(qlm::RunFixture::builtIn(idx, symbol, 2));
        if (hostile.customFitness) {
            f.set("set_ff#CustomFitnessFunction", std::string(hostile.body))
                .set("set_ff#CFFTrainMaxFitness", 1000.0)
                .set("set_ff#CFFTestMaxFitness", 1000.0);
        } else {
            qlm::RunFixture::Function spin = qlm::RunFixture::builtIn(1000, "Spin", 1, 8);
            spin.itemType = 1;
            spin.name = "Spin";
            spin.paramlst = "(a)";
            spin.definition = hostile.body;
            f.addFunction(spin);
        }
        qlm::RunFixture::Rows rows;
        for (int i = 1; i <= 20; ++i) rows.push_back({i / 10.0, i * i / 100.0 + i / 10.0});
        f.trainingSet(rows);
        const fs::path target = docs_ / "Hostile.evx";
        f.write(target.string());
        return target.string();
    }

    struct Watched {
        bool stopped = false;
        qint64 longestGap = 0;   // the longest time the event loop went unserved while the run ran, ms
        qint64 stopToEnd = -1;   // from the click on Stop to the end of Evolve's click, ms
        int paints = 0;          // paint events of the run panel while the run ran
    };

    // Clicks Evolve on the run's panel and, while the run goes on, looks at
    // the window every 50 ms; clicks Stop after `stopAfter` ms.
    Watched evolveAndStop(const std::shared_ptr<TAL4objs::Run>& run, const std::string& shot, int stopAfter = 1500)
    {
        Watched watched;
        auto runner = std::dynamic_pointer_cast<TAL4BaseControl::ctlRun>(workspaceOf(run)->panel("Run"));
        if (!runner) {
            ADD_FAILURE() << "no Run panel";
            return watched;
        }
        clickNode(runNode(run, 4));
        auto* panel = runner->panel();
        panel->cmbStopCondition->setFocus();
        QTest::keyClick(panel->cmbStopCondition, Qt::Key_Home);
        panel->txtStopValue->selectAll();
        QTest::keyClicks(panel->txtStopValue, "100000000");

        PaintCounter counter;
        panel->installEventFilter(&counter);
        QElapsedTimer clock, sinceTick, sinceStop;
        clock.start();
        sinceTick.start();
        bool shotTaken = false;
        QTimer look;
        look.setInterval(50);
        QObject::connect(&look, &QTimer::timeout, [&] {
            watched.longestGap = std::max(watched.longestGap, sinceTick.restart());
            if (!runner->controller().running() || watched.stopped) return;
            panel->update();
            if (!shotTaken && clock.elapsed() > stopAfter / 2) {
                shotTaken = true;
                qlmtest::screenshot(*main().window(), shotName(shot));
            }
            if (clock.elapsed() >= stopAfter) {
                EXPECT_TRUE(panel->cmdStop->isEnabled());
                watched.stopped = true;
                sinceStop.start();
                QTest::mouseClick(panel->cmdStop, Qt::LeftButton);
            }
        });
        look.start();
        QTest::mouseClick(panel->cmdEvolve, Qt::LeftButton);
        look.stop();
        if (watched.stopped) watched.stopToEnd = sinceStop.elapsed();
        watched.paints = counter.paints;
        panel->removeEventFilter(&counter);
        EXPECT_FALSE(runner->controller().running());
        EXPECT_FALSE(TAL4BaseControl::EngineBusy::Busy());
        return watched;
    }
};

TEST_F(HostileScripts, NoScriptOfARunHoldsTheWindowAndStopEndsTheRunWithinASecond)
{
    const Hostile cases[] = {
        {"a script function that never ends", "{ for (;;) {} }", false, 1000000000, true},
        {"an answer whose toString loops", "{ return { toString: function () { for (;;) {} } }; }"},
        {"a proxy whose every read loops", "{ return new Proxy({}, { get: function () { for (;;) {} } }); }"},
        {"an answer whose element getter loops",
         "{ var r = [a]; Object.defineProperty(r, 0, { get: function () { for (;;) {} } }); return r; }", false,
         1000000000, true},
        {"an array of length 2^32-1", "{ var r = []; r.length = 4294967295; return r; }"},
        {"an array of length 10^7", "{ var r = []; r.length = 1e7; return r; }"},
        {"a thrown object whose toString loops", "{ throw { toString: function () { for (;;) {} } }; }", false,
         1000000000, true},
        {"filling 10^8 elements under a 1 s limit", "{ return new Array(1e8).fill(a).length; }", false, 1000},
        {"custom fitness code that never ends", "for (;;) {}", true, 1000000000, true},
        {"custom fitness code whose answer's toString loops",
         "return { toString: function () { for (;;) {} }, valueOf: function () { for (;;) {} } };", true},
        // Last: its thread, given up on, goes on allocating for a while, and
        // the memory cap is charged for what the whole process takes.
        {"a single native call of seconds", "{ return JSON.stringify(new Array(3e7)).length; }", false, 1000},
    };
    start();
    int number = 0;
    for (const Hostile& hostile : cases) {
        SCOPED_TRACE(hostile.name);
        TestWatchdog watchdog(std::chrono::seconds(120));
        const std::string path = hostileRun(hostile);
        ASSERT_NE(openThroughMenu(path), 0);
        auto run = onlyRun();
        ASSERT_NE(run, nullptr);
        prompt_->shown.clear();
        const Watched watched = evolveAndStop(run, "hostile-script-" + std::to_string(++number));
        // Within a second whatever the script does; the watch's own ticks
        // come every 50 ms.
        EXPECT_LT(watched.longestGap, 1000) << "ms without the event loop";
        if (watched.stopped) {
            EXPECT_LT(watched.stopToEnd, 1000) << "ms from Stop to the end of the run";
            EXPECT_GT(watched.paints, 0);
        }
        // Stopped by the user: no message blames the script's time-out.
        // What nothing but Stop ends is ended by Stop, and then no message
        // blames the script.
        if (hostile.endless) {
            EXPECT_TRUE(watched.stopped);
            EXPECT_TRUE(prompt_->shown.empty()) << prompt_->shown.front().text;
        }
        std::printf("%s: the loop unserved for %lld ms at most, %lld ms from Stop to the end, %d paints\n",
                    hostile.name, static_cast<long long>(watched.longestGap),
                    static_cast<long long>(watched.stopToEnd), watched.paints);
        for (const auto& shown : prompt_->shown) std::printf("  shown: %s\n", shown.text.c_str());
        prompt_->answers.push_back(7);  // "No" to saving the stopped run
        chooseMenu(57602);
        prompt_->answers.clear();
        ASSERT_EQ(main().documents().Documents().Count(), 0);
    }
}

// View > Results re-tests the run's model, which calls the script function
// that never ends: the window is served throughout, and the wait form's
// Cancel ends the pass within a second.
TEST_F(HostileScripts, ResultsOfAModelWhoseScriptNeverEndsCanBeCancelled)
{
    TestWatchdog watchdog(std::chrono::seconds(120));
    // Evolved with a body that ends, so that the model uses Spin; then the
    // stored body is one that never does.
    const std::string path = hostileRun({"a script function that ends", "{ return a * a; }"});
    start();
    ASSERT_NE(openThroughMenu(path), 0);
    auto evolved = onlyRun();
    ASSERT_NE(evolved, nullptr);
    ASSERT_NE(evolveFromRunPanel(evolved, "5"), nullptr);
    ASSERT_TRUE(evolved->HasModels());
    chooseMenu(57603);  // File > Save
    chooseMenu(57602);  // File > Close
    evolved.reset();
    ASSERT_EQ(main().documents().Documents().Count(), 0);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "UPDATE FunctionSet SET definition = '{ for (;;) {} }' WHERE symbol = 'Spin'",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db);
        EXPECT_EQ(sqlite3_changes(db), 1);
        sqlite3_close(db);
    }
    ASSERT_NE(openThroughMenu(path), 0);
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(run->HasModels());
    prompt_->shown.clear();

    QElapsedTimer sinceTick, sinceWait, sinceCancel;
    sinceTick.start();
    qint64 longestGap = 0;
    bool cancelled = false;
    QTimer look;
    look.setInterval(50);
    QObject::connect(&look, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.restart());
        if (cancelled) return;
        TAL4BaseControl::frmWait* wait = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TAL4BaseControl::frmWait*>(top); form && form->isVisible()) wait = form;
        if (!wait) return;
        if (!sinceWait.isValid()) {
            sinceWait.start();
            return;
        }
        if (sinceWait.elapsed() < 1000) return;
        qlmtest::screenshot(*main().window(), shotName("hostile-script-results"));
        auto* cancel = wait->findChild<QPushButton*>(QStringLiteral("cmdStop"));
        ASSERT_NE(cancel, nullptr);
        cancelled = true;
        sinceCancel.start();
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    look.start();
    chooseMenu(1042);  // View > Results
    look.stop();
    for (const auto& shown : prompt_->shown) std::printf("  shown: %s\n", shown.text.c_str());
    ASSERT_TRUE(cancelled) << "the pass showed no wait form for a second";
    EXPECT_LT(sinceCancel.elapsed(), 1000) << "ms from Cancel to the end of the pass";
    EXPECT_LT(longestGap, 1000) << "ms without the event loop";
    EXPECT_FALSE(TAL4BaseControl::EngineBusy::Busy());
    std::printf("results: the loop unserved for %lld ms at most, %lld ms from Cancel to the end\n",
                static_cast<long long>(longestGap), static_cast<long long>(sinceCancel.elapsed()));
}

}  // namespace
}  // namespace wb
