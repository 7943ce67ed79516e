// User-defined and dynamically defined functions through the script host.
#include "Driver.h"
#include "ModelTestSupport.h"
#include "ScriptFunctions.h"
#include "TAL3FF.h"

#include <gtest/gtest.h>
#include <qlmtest/TestSupport.h>

#include <chrono>

using namespace tal3ff;
using namespace tal3fftest;

namespace {

// Runs script text from a run file through the engine, both as user-defined functions whose values
// are stored per record and as script functions called while chromosomes are evaluated. The tests
// write a one-gene run to `path`, then either load it into the global runState and population and
// drive single steps, or hand the file to EvolveMainFF or TestingMainFF for the whole route. In
// the stepwise tests loadRun comes first, because it fills the state that the rest reads, and a
// ScriptSession is started before EvaluatePopulation. The population outlives a test body, so the
// fixture frees it after each test.
class ScriptFunctions : public ::testing::Test {
protected:
    void TearDown() override { FreePopulation(); }
    qlmtest::TempDir dir;
    // Built from `dir`, so `dir` must stay declared above it: members are initialised in the order
    // of their declaration.
    std::string path = dir.file("run.evx");
};

TEST_F(ScriptFunctions, UserFunctionValuesPerRecord) {
    struct Case {
        const char* what;
        int32_t category;
        std::string definition;
        double (*expected)(double x, double y);
    };
    // `terminals` holds the inputs followed by the target. With one input x and the target x * x,
    // the record x = 3 has terminals {3, 9}: the first definition gives 6 and the second 9. Script
    // `true` becomes a number by category, -1 in category 0 and 1 in category 3.
    const std::vector<Case> cases = {
        {"twice the first value", 0, "{return 2*terminals[0];}", [](double x, double) { return 2 * x; }},
        {"the last value is the target", 0, "{return terminals[terminals.length - 1];}",
         [](double, double y) { return y; }},
        {"true in regression reads -1", 0, "{return true;}", [](double, double) { return -1.0; }},
        {"true in logic synthesis is 1", 3, "{return true;}", [](double, double) { return 1.0; }},
    };
    for (const Case& c : cases) {
        qlm::RunFixture f = oneGeneFixture(rowsOf(6, [](double x) { return x * x; }), rowsOf(3, [](double x) { return x; }),
                                           c.category);
        f.addFunction(userFunction(500, "U", c.definition, 2)).set("UDF#UseUDFs", "1");
        f.write(path);
        ASSERT_EQ(loadRun(path), 0) << c.what;
        ASSERT_EQ(runState.udfCount, 2) << "weight 2 gives two codes";
        ASSERT_EQ(LoadUdfValues(c.category), 0) << c.what;
        for (int32_t r = 0; r < runState.sampleCount; ++r) {
            const double x = runState.dataRow(r)[0], y = runState.target(r);
            // The values lie record after record, udfSlots to a record, so record r starts at r *
            // udfSlots. The weight of 2 fills the first two slots with the same value.
            const double* slots = runState.udfValues.data() + r * runState.udfSlots;
            EXPECT_EQ(slots[0], c.expected(x, y)) << c.what << ", record " << r;
            EXPECT_EQ(slots[1], slots[0]) << "both copies";
        }
    }
}

// The load succeeds in all three cases; a bad definition only shows in LoadUdfValues. A definition
// that cannot be compiled has its own status, while a throw and a time-out share the other one.
TEST_F(ScriptFunctions, UserFunctionFailures) {
    struct Case {
        const char* what;
        std::string definition;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {"syntax error in the definition", "{return (;}", TAL3FF_SCRIPT_UDF},
        {"throws on a record", "{if (terminals[0] == 3) throw 'three'; return 1;}", TAL3FF_SCRIPT_UDF_RUN},
        {"runs past the time-out", "{while(true){}}", TAL3FF_SCRIPT_UDF_RUN},
    };
    for (const Case& c : cases) {
        qlm::RunFixture f = oneGeneFixture(rowsOf(4, [](double x) { return x; }), rowsOf(2, [](double x) { return x; }));
        // Far below the default of 3000, so that the endless definition does not hold up the test.
        f.addFunction(userFunction(500, "U", c.definition)).set("UDF#UseUDFs", "1").set("set_ff#CFFTimeout", 150.0);
        f.write(path);
        ASSERT_EQ(loadRun(path), 0);
        EXPECT_EQ(LoadUdfValues(0), c.expected) << c.what;
    }
}

// A gene whose root is the user-defined function gives its value as output.
TEST_F(ScriptFunctions, UserFunctionAsAModel) {
    qlm::RunFixture f = oneGeneFixture(rowsOf(5, [](double x) { return 2 * x; }), rowsOf(3, [](double x) { return 2 * x; }));
    f.addFunction(userFunction(500, "U", "{return 2*terminals[0];}")).set("UDF#UseUDFs", "1");
    f.write(path);
    // A gene here has a head of 2 and a tail of 3, so five symbols are needed even though the root
    // alone is the expression. The four d(0) behind it are never part of the tree, hence the size
    // of 1 below.
    const std::vector<int32_t> model = {500, d(0), d(0), d(0), d(0)};
    double results[23] = {};
    int32_t size = 0;
    ASSERT_EQ(TestingMainFF(nullptr, 1, 0, path.c_str(), &size, results, model.data()), 0);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(results[1], 1000.0) << "2 * d0 is the target";
}

// A seeded evolution whose seed is the user-defined function: perfect from
// generation 0, on the training and the testing set.
TEST_F(ScriptFunctions, EvolutionWithAUserFunction) {
    qlm::RunFixture f = oneGeneFixture(rowsOf(5, [](double x) { return 2 * x; }), rowsOf(3, [](double x) { return 2 * x; }), 0, 6);
    f.addFunction(userFunction(500, "U", "{return 2*terminals[0];}")).set("UDF#UseUDFs", "1");
    f.write(path);
    const std::vector<int32_t> seed = {500, d(0), d(0), d(0), d(0)};
    static double testing = -1.0;
    // The callback is a plain function pointer, so its lambda can capture nothing and has to write
    // to a static. The static is initialised once per process; this assignment resets it when the
    // test is repeated.
    testing = -1.0;
    EXPECT_EQ(EvolveMainFF(nullptr, nullptr, nullptr, nullptr, nullptr,
                           [](double fitness, double, double) { testing = fitness; }, 1000.0, 1, 0, -1, -1, 0,
                           path.c_str(), dir.file("h.bin").c_str(), seed.data(), nullptr),
              0);
    // Also proves that the callback ran: without a call the value would still be -1.
    EXPECT_EQ(testing, 1000.0);
}

// Big(x) throws above 5 (records x = 1..10): only the chromosomes that call it
// with such arguments are erroneous.
TEST_F(ScriptFunctions, ThrowingScriptFunctionMarksOnlyItsChromosomes) {
    qlm::RunFixture f = oneGeneFixture(rowsOf(10, [](double x) { return x; }), rowsOf(2, [](double x) { return x; }), 0, 4);
    f.addFunction(scriptFunction(400, "Big", 1, "(x)", "{ if (x > 5) throw new Error('big'); return x; }"));
    f.write(path);
    ASSERT_EQ(loadRun(path), 0);
    setChromosome(0, {400, d(0), d(0), d(0), d(0)});        // Big(d0): throws from record 6
    setChromosome(1, {kPlus, d(0), d(0), d(0), d(0)});      // d0 + d0
    // Calls Big on every record, but with the argument 0, which is not above 5. It stays
    // error-free, so the mark depends on what a call does and not on the use of the function.
    setChromosome(2, {400, kMinus, d(0), d(0), d(0)});      // Big(d0 - d0) = 0
    // The throw happens below the root here, in an argument of the product, and must still mark
    // the whole chromosome.
    setChromosome(3, {kTimes, 400, d(0), d(0), d(0)});      // Big(d0) * d0
    // Start takes only the category; the functions themselves come from the run loaded above, so
    // the session has to follow loadRun.
    ScriptSession scripts;
    ASSERT_EQ(scripts.Start(0), 0);
    ASSERT_TRUE(scripts.HasHost());
    EvaluatePopulation();
    EXPECT_EQ(population.isErrorFree[0], 0);
    EXPECT_EQ(population.isErrorFree[1], 1);
    EXPECT_EQ(population.isErrorFree[2], 1);
    EXPECT_EQ(population.isErrorFree[3], 0);
    for (int32_t r = 0; r < 10; ++r) {
        // modelOutput takes the record first and the chromosome second. Record index 9 has x = 10,
        // so d0 + d0 gives 20 there, although Big has thrown for other chromosomes on the same
        // record.
        EXPECT_EQ(population.modelOutput(r, 1), 2.0 * (r + 1));
        EXPECT_EQ(population.modelOutput(r, 2), 0.0);
    }
}

TEST_F(ScriptFunctions, ScriptFunctionValuesAndLogicTrue) {
    struct Case {
        int32_t category;
        std::string definition;
        double expected;  // for x = 2
    };
    // 0/0 is NaN, which script itself treats as false, yet a logic run reads it as 1. That case
    // pins the engine's own conversion, apart from the one for `true`.
    for (const Case& c : std::vector<Case>{{0, "{ return x * 10; }", 20.0}, {0, "{ return true; }", -1.0},
                                          {3, "{ return true; }", 1.0}, {3, "{ return 0/0; }", 1.0}}) {
        qlm::RunFixture f = oneGeneFixture({{2.0, 0.0}}, {{2.0, 0.0}}, c.category, 1);
        f.addFunction(scriptFunction(400, "F", 1, "(x)", c.definition));
        f.write(path);
        ASSERT_EQ(loadRun(path), 0);
        setChromosome(0, {400, d(0), d(0), d(0), d(0)});
        ScriptSession scripts;
        // The category goes to the session as well as into the fixture, and both must agree, since
        // it decides how `true` is read. The session is local to the loop body and ends before the
        // next case loads its run.
        ASSERT_EQ(scripts.Start(c.category), 0);
        EvaluatePopulation();
        EXPECT_EQ(population.modelOutput(0, 0), c.expected) << c.definition << " in category " << c.category;
    }
}

TEST_F(ScriptFunctions, EveryHostHasATimeOut) {
    qlm::RunFixture f = oneGeneFixture(rowsOf(3, [](double x) { return x; }), rowsOf(2, [](double x) { return x; }), 0, 2);
    f.addFunction(scriptFunction(400, "Loop", 1, "(x)", "{ while (x > 2) {} return x; }"));
    f.write(path);
    ASSERT_EQ(loadRun(path), 0);
    // This host is made directly, without a ScriptSession, to show that the default limit is there
    // before any function is prepared.
    ScriptHostPtr host = CreateScriptHost();
    ASSERT_TRUE(host);
    EXPECT_EQ(host->Timeout(), 3000) << "no time-out setting";
    ASSERT_EQ(PrepareScriptFunctions(*host), 0);
    EXPECT_EQ(runState.cffTimeout, 3000);

    // The fixture keeps its script function; only the setting is added, and the second load
    // replaces the run state of the first.
    f.set("set_ff#CFFTimeout", 100.0).write(path);
    ASSERT_EQ(loadRun(path), 0);
    setChromosome(0, {400, d(0), d(0), d(0), d(0)});  // loops on record 3
    // Uses no script function, so an error mark on it can only come from the evaluation having
    // been cut short. After a mere throw such a chromosome would keep its result.
    setChromosome(1, {kPlus, d(0), d(0), d(0), d(0)});
    ScriptSession scripts;
    ASSERT_EQ(scripts.Start(0), 0);
    const auto start = std::chrono::steady_clock::now();
    EvaluatePopulation();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(population.isErrorFree[0], 0) << "the endless call counts as a script error";
    // The stopped script ends the call: nothing after it is evaluated.
    EXPECT_EQ(population.isErrorFree[1], 0);
    EXPECT_EQ(ScriptStopStatus(), TAL3FF_SCRIPT_STOPPED);
}

// A script function or a custom fitness that never returns ends the run
// within about its time-out, with its own status: one time-out, not one for
// every record of every chromosome of every try and generation. A hang
// fails the case through the watchdog.
TEST_F(ScriptFunctions, ALoopingScriptEndsTheRunWithinItsTimeOut) {
    struct Case {
        const char* what;
        bool customFitness;
        std::string code;
        int32_t tries;
    };
    // The cases differ in when the loop begins. With records x = 1..20, `x > 19` lets nineteen
    // records pass and hangs on the last. The counter `calls` is a script global that must survive
    // from one call to the next: models one and two return 1, and the third call hangs.
    const std::vector<Case> cases = {
        {"a script function that loops on the last record", false, "{ while (x > 19) {} return x; }", 0},
        {"a script function that loops at once", false, "{ for (;;) {} }", 5},
        {"a custom fitness that loops", true, "while (true) {} return 1;", 0},
        {"a custom fitness that loops on the third model", true,
         "calls = (typeof calls == 'number' ? calls : 0) + 1; if (calls > 2) { for (;;) {} } return 1;", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qlm::RunFixture f = oneGeneFixture(rowsOf(20, [](double x) { return 3 * x; }), rowsOf(5, [](double x) { return 3 * x; }),
                                           0, 30);
        // The two kinds of script enter a run differently: a custom fitness through settings, a
        // script function as a member of the function set.
        if (c.customFitness)
            f.set("set_ff#ErrorType", 13).set("set_ff#CustomFitnessFunction", c.code).set("set_ff#CFFTrainMaxFitness", 100.0);
        else
            f.addFunction(scriptFunction(400, "Stuck", 1, "(x)", c.code));
        f.set("set_ff#CFFTimeout", 300.0).write(path);
        // The limit is well above the three seconds checked below, so a run that is slow but
        // finishes fails that check, and only a real hang reaches the watchdog.
        qlmtest::HangWatchdog guard(std::chrono::seconds(20), std::string("evolving with ") + c.what);
        const auto start = std::chrono::steady_clock::now();
        // No count can be -1, so finding it again afterwards shows that no number of models was
        // reported.
        int32_t records = -1;
        EXPECT_EQ(EvolveMainFF(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1000.0, 0, c.tries, 0, -1, 0,
                               path.c_str(), dir.file("h.bin").c_str(), nullptr, &records),
                  TAL3FF_SCRIPT_STOPPED);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        EXPECT_EQ(records, -1) << "no models come from a run that ended so";
    }
}

// A script function with a syntax error stops the evolution with TAL3FF_SCRIPT_HOST, not with the
// TAL3FF_SCRIPT_UDF that a broken user-defined function gives.
TEST_F(ScriptFunctions, ScriptFunctionThatDoesNotCompile) {
    qlm::RunFixture f = oneGeneFixture(rowsOf(3, [](double x) { return x; }), rowsOf(2, [](double x) { return x; }));
    f.addFunction(scriptFunction(400, "Bad", 1, "(x)", "{ return x +; }"));
    f.write(path);
    EXPECT_EQ(EvolveMainFF(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1.0, 0, 1, 0, 0, 0, path.c_str(),
                           dir.file("h.bin").c_str(), nullptr, nullptr),
              TAL3FF_SCRIPT_HOST);
}

// A run evolves with a script function in its function set.
TEST_F(ScriptFunctions, EvolutionWithAScriptFunction) {
    // Fixes the random seed so that the evolution repeats from run to run. The variable belongs to
    // the process, so it is removed at the end; the checks in between are EXPECT, which do not
    // return early and skip that.
    setenv("QUILLMAR_ENGINE_SEED", "7", 1);
    qlm::RunFixture f = oneGeneFixture(rowsOf(6, [](double x) { return 2 * x + 1; }), rowsOf(3, [](double x) { return 2 * x + 1; }), 0, 10);
    f.addFunction(scriptFunction(400, "Twice", 1, "(x)", "{ return 2 * x; }"));
    f.write(path);
    int32_t records = 0;
    EXPECT_EQ(EvolveMainFF(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 3.0, 0, 0, 0, -1, 0, path.c_str(),
                           dir.file("h.bin").c_str(), nullptr, &records),
              0);
    // Asks only that the run records a model, not that it finds 2 * x + 1 within so few
    // generations.
    EXPECT_GE(records, 1);
    unsetenv("QUILLMAR_ENGINE_SEED");
}

}  // namespace
