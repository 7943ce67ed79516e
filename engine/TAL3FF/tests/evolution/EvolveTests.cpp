// End-to-end runs of EvolveMainFF on run files built by RunFixture, with a
// fixed seed, read back through the run history file.
#include "RunTestSupport.h"
#include "TAL3FF.h"

#include <gtest/gtest.h>
#include <qlmtest/TestSupport.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

using namespace tal3ff;
using tal3fftest::regressionFixture;

namespace {

// Runs whole evolutions on generated run files and checks the status codes, the callback calls and
// the contents of the history file. The fixture fixes the engine's seed and points a global
// pointer at its own log; the callbacks append what they receive to that log and clear the
// continue flag where the test asked for a stop. A typical test writes a run file, calls the run
// helper, then compares the logged events with the records read back. The log gathers events
// across runs, so a test that counts events of a second run resets it first.
struct Record {
    int32_t length = 0, generation = 0;
    double trainingFitness = 0, trainingAccuracy = 0, trainingRSquare = 0, trainingMax = 0;
    double testingFitness = 0, testingAccuracy = 0, testingRSquare = 0, testingMax = 0;
    std::vector<int32_t> symbols;
    std::vector<int32_t> geneSizes;
    std::vector<double> outputs;
};

// Reads a run history file; K outputs per record.
std::vector<Record> readHistory(const std::string& path, int32_t outputs) {
    std::string bytes = qlmtest::readFile(path);
    std::vector<Record> records;
    size_t at = 0;
    // Copies the next n bytes and moves on. The bound is checked before the copy, so a file cut
    // off inside a record throws instead of yielding a partly filled one.
    auto take = [&](void* to, size_t n) {
        if (at + n > bytes.size()) throw std::runtime_error("history file ends inside a record");
        std::memcpy(to, bytes.data() + at, n);
        at += n;
    };
    // Records follow each other without a header or a total count, so the end of the bytes ends
    // the loop. With 18 symbols, 2 genes and 10 outputs a record takes 4 + 4 + 64 + 72 + 4 + 8 +
    // 80 = 236 bytes.
    while (at < bytes.size()) {
        Record r;
        take(&r.length, 4);
        take(&r.generation, 4);
        for (double* d : {&r.trainingFitness, &r.trainingAccuracy, &r.trainingRSquare, &r.trainingMax,
                          &r.testingFitness, &r.testingAccuracy, &r.testingRSquare, &r.testingMax})
            take(d, 8);
        r.symbols.resize(static_cast<size_t>(r.length));
        take(r.symbols.data(), 4 * r.symbols.size());
        int32_t genes = 0;
        take(&genes, 4);
        r.geneSizes.resize(static_cast<size_t>(genes));
        take(r.geneSizes.data(), 4 * r.geneSizes.size());
        // Unlike symbols and genes, the outputs carry no count in the file. A wrong number from
        // the caller would shift the start of the following records.
        r.outputs.resize(static_cast<size_t>(outputs));
        take(r.outputs.data(), 8 * r.outputs.size());
        records.push_back(std::move(r));
    }
    return records;
}

// What the callbacks saw, in order.
struct Event {
    std::string kind;
    // The meaning depends on the kind: best, average, R-square and maximum for "init" and "evol";
    // the output in a for "test"; fitness, second figure and maximum in a, b and c for "testEnd".
    double a = 0, b = 0, c = 0, d = 0;
    // Holds the record index for "test" events.
    int32_t generation = 0;
    // True positives, false negatives, false positives, true negatives, in that order.
    int32_t counts[4] = {0, 0, 0, 0};
};

struct Log {
    std::vector<Event> events;
    int stopAtGeneration = -1;  // evolution callback leaves 0 there
    int stopAtTry = -1;         // initial-population callback leaves 0 at that try
    int stopAtRecord = -1;      // testing callback leaves 0 there
    int tries = 0;
};
// The callbacks are plain functions without a context argument, so they reach the running test's
// log through this pointer. It is null outside a test, and a callback must not run then.
Log* current = nullptr;

void onInit(double best, double avg, double r2, double max, int32_t gen, int32_t tp, int32_t fn, int32_t fp, int32_t tn,
            int32_t* keepGoing) {
    EXPECT_EQ(*keepGoing, 1);
    current->events.push_back({"init", best, avg, r2, max, gen, {tp, fn, fp, tn}});
    // Zero best and average mark the report of a try; the closing report with the real figures of
    // generation 0 is not counted. Tries count from 1, so the default of -1 never matches.
    if (best == 0.0 && avg == 0.0 && ++current->tries == current->stopAtTry) *keepGoing = 0;
}
void onEvol(double best, double avg, double r2, double max, int32_t gen, int32_t tp, int32_t fn, int32_t fp, int32_t tn,
            int32_t* keepGoing) {
    EXPECT_EQ(*keepGoing, 1);
    current->events.push_back({"evol", best, avg, r2, max, gen, {tp, fn, fp, tn}});
    // The flag arrives as 1 and is only ever cleared here, so leaving it alone means go on.
    if (gen == current->stopAtGeneration) *keepGoing = 0;
}
void onBefore() { current->events.push_back({"before"}); }
void onInitTest() { current->events.push_back({"initTest"}); }
void onTestRecord(int32_t record, double output, int32_t zero, int32_t* keepGoing) {
    EXPECT_EQ(*keepGoing, 1);
    EXPECT_EQ(zero, 0);
    current->events.push_back({"test", output, 0, 0, 0, record});
    if (record == current->stopAtRecord) *keepGoing = 0;
}
void onTestEnd(double fitness, double second, double max) { current->events.push_back({"testEnd", fitness, second, max}); }

class Evolve : public ::testing::Test {
protected:
    // The environment variable is set before the engine is called, and a test may overwrite it to
    // choose another seed.
    void SetUp() override {
        setenv("QUILLMAR_ENGINE_SEED", "20261215", 1);
        current = &log;
    }
    void TearDown() override {
        unsetenv("QUILLMAR_ENGINE_SEED");
        current = nullptr;
    }
    // Only value and condition are required; the defaults give an unseeded start, no testing pass
    // and the fixture's history path. An empty history argument selects that path too.
    int32_t run(double value, int32_t condition, int32_t tries = 0, int16_t seedFlag = 0, int16_t testFlag = 0,
                const int32_t* seed = nullptr, const std::string& history = "") {
        return EvolveMainFF(onInit, onEvol, onBefore, onInitTest, onTestRecord, onTestEnd, value, condition, tries,
                            seedFlag, testFlag, 0, path.c_str(), (history.empty() ? historyPath : history).c_str(),
                            seed, &recordCount);
    }
    std::vector<Event> eventsOf(const char* kind) const {
        std::vector<Event> out;
        for (const Event& e : log.events)
            if (e.kind == kind) out.push_back(e);
        return out;
    }
    // A small population, and the first fixed seed whose initial population
    // does not already hold the exact model, so that generations are bred;
    // leaves the log and history of that run.
    void useEvolvingSeed(int16_t testFlag) {
        regressionFixture(10, 12).write(path);
        for (int seed = 1; seed < 50; ++seed) {
            setenv("QUILLMAR_ENGINE_SEED", std::to_string(seed).c_str(), 1);
            // Assigning a fresh log keeps the global pointer valid, since the object stays the
            // same, and drops the events of the seed tried before.
            log = Log{};
            // A failed assertion here leaves only this helper; the calling test goes on.
            ASSERT_EQ(run(0.0, 3, 0, 0, testFlag), 0);
            // Three progress calls mean that at least three generations were bred before the
            // maximum was reached.
            if (eventsOf("evol").size() >= 3) return;
        }
        FAIL() << "no seed bred three generations";
    }
    std::vector<std::string> kinds() const {
        std::vector<std::string> out;
        // Runs of the same kind collapse into one entry, so the result shows the order of the
        // phases whatever the number of generations or records.
        for (const Event& e : log.events)
            if (out.empty() || out.back() != e.kind) out.push_back(e.kind);
        return out;
    }

    // Must be declared before the two paths, which are built from it in declaration order.
    qlmtest::TempDir dir;
    std::string path = dir.file("run.evx");
    std::string historyPath = dir.file("history.bin");
    // No run can store a negative count, so finding -5 afterwards shows that the engine left the
    // variable alone.
    int32_t recordCount = -5;
    Log log;
};

// The exact model x*x + x as two genes: (+ (* d0 d0) d0) and (- d0 d0).
const std::vector<int32_t> kExactSeed = {0, 2, -1, -1, -1, -1, -1, -1, -1, 1, -1, -1, -1, -1, -1, -1, -1, -1};

TEST_F(Evolve, RegressionReachesTheMaximumFitnessUnderStopCondition3) {
    useEvolvingSeed(0);
    std::vector<Record> records = readHistory(historyPath, 10);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(recordCount, static_cast<int32_t>(records.size()));
    const Record& last = records.back();
    EXPECT_EQ(last.trainingFitness, 1000.0);
    EXPECT_EQ(last.trainingMax, 1000.0);
    // Head 4 with arity 2 needs a tail of 4 * (2 - 1) + 1 = 5, so a gene has 9 symbols and two
    // genes have 18.
    EXPECT_EQ(last.length, 18);
    EXPECT_EQ(last.geneSizes.size(), 2u);
    // Output i belongs to x = i + 1, and x * x + x equals x * (x + 1): 2 for the first record, 110
    // for the tenth.
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(last.outputs[i], (i + 1.0) * (i + 2.0), 1e-3);
    // In this regression run a record is added only when the best improves, hence both the
    // generation and the fitness must rise strictly.
    for (size_t i = 1; i < records.size(); ++i) {
        EXPECT_GT(records[i].generation, records[i - 1].generation);
        EXPECT_GT(records[i].trainingFitness, records[i - 1].trainingFitness);
    }
    EXPECT_EQ(records.front().generation, 0);
    // The last progress call reported the record's generation and the maximum.
    std::vector<Event> evol = eventsOf("evol");
    ASSERT_FALSE(evol.empty());
    EXPECT_EQ(evol.back().generation, last.generation);
    EXPECT_EQ(evol.back().a, 1000.0);
    // Every symbol of a regression chromosome is a function idx 0..3 or -1.
    for (int32_t id : last.symbols) EXPECT_TRUE(id >= -1 && id <= 3) << id;
}

TEST_F(Evolve, CallbacksArriveInTheDocumentedOrderWithTheDocumentedValues) {
    useEvolvingSeed(-1);
    EXPECT_EQ(kinds(), (std::vector<std::string>{"init", "evol", "before", "initTest", "test", "testEnd"}));
    std::vector<Event> init = eventsOf("init");
    // At least one call for a try comes before the call with the figures of the accepted
    // population.
    ASSERT_GE(init.size(), 2u);
    // The bound leaves out the last call, which is checked separately below.
    for (size_t i = 0; i + 1 < init.size(); ++i) {
        // Each try: 0, 0, 0, maximum, generation 0, counts 0.
        EXPECT_EQ(init[i].a, 0.0);
        EXPECT_EQ(init[i].b, 0.0);
        EXPECT_EQ(init[i].c, 0.0);
        EXPECT_EQ(init[i].d, 1000.0);
        EXPECT_EQ(init[i].generation, 0);
    }
    const Event& full = init.back();
    EXPECT_GT(full.a, 0.0) << "then the full values of generation 0";
    EXPECT_GT(full.b, 0.0);
    EXPECT_LE(full.b, full.a);
    EXPECT_EQ(full.d, 1000.0);
    std::vector<Event> evol = eventsOf("evol");
    for (size_t i = 0; i < evol.size(); ++i) {
        // An unseeded start reports generation 0 through the initial callback, so the progress
        // calls begin at 1 and skip none.
        EXPECT_EQ(evol[i].generation, static_cast<int32_t>(i) + 1);
        EXPECT_EQ(evol[i].d, 1000.0);
        EXPECT_LE(evol[i].b, evol[i].a);
        if (i > 0) {
            EXPECT_GE(evol[i].a, evol[i - 1].a) << "elitism keeps the best";
        }
    }
    std::vector<Event> tests = eventsOf("test");
    ASSERT_EQ(tests.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        // The testing inputs lie halfway between the training ones: record 0 is x = 1.5 with
        // target 3.75.
        double t = i + 1.5;
        EXPECT_EQ(tests[static_cast<size_t>(i)].generation, i);
        EXPECT_NEAR(tests[static_cast<size_t>(i)].a, t * t + t, 1e-3);
    }
    const Event end = eventsOf("testEnd").back();
    EXPECT_EQ(end.a, 1000.0);
    EXPECT_NEAR(end.b, 1.0, 1e-9) << "R-square for a regression run";
    EXPECT_EQ(end.c, 1000.0);
    std::vector<Record> records = readHistory(historyPath, 10);
    EXPECT_EQ(records.back().testingFitness, 1000.0);
    EXPECT_NEAR(records.back().testingRSquare, 1.0, 1e-9);
    EXPECT_EQ(records.back().testingMax, 1000.0);
    // The testing pass fills in the last record alone; earlier ones keep zeros.
    for (size_t i = 0; i + 1 < records.size(); ++i) EXPECT_EQ(records[i].testingFitness, 0.0);
}

TEST_F(Evolve, SameSeedGivesIdenticalHistoryFiles) {
    regressionFixture().set("set_gen#Chromosomes", 20).write(path);
    ASSERT_EQ(run(15.0, 0), 0);
    std::string first = qlmtest::readFile(historyPath);
    // The second run writes to the same path, so equality also shows that the file is replaced and
    // not appended to.
    ASSERT_EQ(run(15.0, 0), 0);
    EXPECT_EQ(qlmtest::readFile(historyPath), first);
    setenv("QUILLMAR_ENGINE_SEED", "7", 1);
    ASSERT_EQ(run(15.0, 0), 0);
    EXPECT_NE(qlmtest::readFile(historyPath), first) << "another seed, another run";
}

TEST_F(Evolve, ContinueFlagZeroStopsTheRunWithStatus1) {
    regressionFixture(10, 10).set("set_gop#Mutation", 0.0).write(path);
    log.stopAtGeneration = 2;
    // The test counts on condition 99 not ending the run, which leaves the stop to the callback.
    ASSERT_EQ(run(0.0, 99), 1);
    std::vector<Event> evol = eventsOf("evol");
    ASSERT_EQ(evol.size(), 2u);
    EXPECT_EQ(evol.back().generation, 2);
    EXPECT_EQ(kinds().back(), "before") << "no testing pass after a stop without testFlag";
    EXPECT_TRUE(std::filesystem::exists(historyPath));
    // With the testing pass the status is that of the pass.
    log = Log{};
    log.stopAtGeneration = 2;
    EXPECT_EQ(run(0.0, 99, 0, 0, -1), 0);
    EXPECT_EQ(kinds().back(), "testEnd");
}

TEST_F(Evolve, AnyNonZeroTestFlagRunsTheTestingPass) {
    regressionFixture().write(path);
    for (int16_t flag : {int16_t{1}, int16_t{-1}, int16_t{2}}) {
        log = Log{};
        ASSERT_EQ(run(3.0, 0, 0, 0, flag), 0) << flag;
        EXPECT_EQ(eventsOf("initTest").size(), 1u) << flag;
        EXPECT_EQ(eventsOf("test").size(), 10u) << flag;
        ASSERT_TRUE(std::filesystem::exists(historyPath));
        // The maximum is non-zero once the testing pass has filled the record, however well the
        // model does.
        EXPECT_NE(readHistory(historyPath, 10).back().testingMax, 0.0);
    }
    log = Log{};
    ASSERT_EQ(run(3.0, 0, 0, 0, 0), 0);
    EXPECT_TRUE(eventsOf("initTest").empty());
}

TEST_F(Evolve, StopConditionZeroBelowOneEvaluatesOnlyTheInitialPopulation) {
    regressionFixture().write(path);
    // Condition 0 reads the value as a number of generations, and 0.4 is too small for even one to
    // be bred.
    ASSERT_EQ(run(0.4, 0), 0);
    EXPECT_EQ(recordCount, -5) << "recordCount untouched";
    std::vector<Record> records = readHistory(historyPath, 10);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].generation, 0);
    EXPECT_TRUE(eventsOf("evol").empty());
}

TEST_F(Evolve, SeededStartEvaluatesGenerationZeroOnce) {
    // A population of one: the seed alone.
    regressionFixture(10, 1).write(path);
    // The seed flag is what makes the engine take the given chromosome; with one individual,
    // nothing else can become the best.
    ASSERT_EQ(run(0.0, 0, 0, -1, 0, kExactSeed.data()), 0);
    EXPECT_EQ(recordCount, 1);
    std::vector<Record> records = readHistory(historyPath, 10);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].generation, 0);
    EXPECT_EQ(records[0].trainingFitness, 1000.0);
    EXPECT_EQ(records[0].symbols, kExactSeed);
    // Program sizes count only the symbols the tree uses: + * d0 d0 d0 is 5 and - d0 d0 is 3, out
    // of 9 in each gene.
    EXPECT_EQ(records[0].geneSizes, (std::vector<int32_t>{5, 3}));
    // A seeded start makes no initial-population calls and reports generation 0 as progress
    // instead.
    EXPECT_TRUE(eventsOf("init").empty());
    ASSERT_EQ(eventsOf("evol").size(), 1u);
    EXPECT_EQ(eventsOf("evol")[0].generation, 0);
}

TEST_F(Evolve, InitialPopulationAlreadyAtTheMaximumEndsAtOnce) {
    regressionFixture().write(path);
    ASSERT_EQ(run(0.0, 3, 0, -1, 0, kExactSeed.data()), 0);
    // A seeded start evaluates generation 0 in the loop and stops there.
    EXPECT_EQ(eventsOf("evol").size(), 1u);
}

TEST_F(Evolve, TriesLimitTheInitialPopulations) {
    // Hits within precision 0 of targets no model of + - * / on d0 meets.
    qlm::RunFixture f = regressionFixture();
    // With these settings a model that meets no target exactly scores nothing, so each initial
    // population is rejected.
    f.set("set_ff#ErrorType", 3).set("set_ff#Precision", 0.0);
    f.trainingSet({{1.0, 0.123456789}, {2.0, 0.987654321}, {3.0, 0.55555}});
    f.write(path);
    EXPECT_EQ(run(0.0, 3, 1), StatusNoViablePopulation);
    EXPECT_EQ(eventsOf("init").size(), 1u);
    log = Log{};
    EXPECT_EQ(run(0.0, 3, 3), StatusNoViablePopulation);
    EXPECT_EQ(eventsOf("init").size(), 3u);
    log = Log{};
    // The try counter lives in the log, so the reset above also starts it again from zero.
    log.stopAtTry = 4;
    EXPECT_EQ(run(0.0, 3, 0), StatusStoppedInitial) << "tries 0 goes on until the caller stops";
    EXPECT_EQ(eventsOf("init").size(), 4u);
    // None of the three runs got as far as generation 0, so none created a history file.
    EXPECT_FALSE(std::filesystem::exists(historyPath));
}

TEST_F(Evolve, UndefinedTestingRecordGivesStatus3AndFailureMarkers) {
    // d0 / d0 + (d0 - d0) is 1 on the training records and 0/0 at x = 0.
    regressionFixture(10, 1)
        .trainingSet({{1.0, 1.0}, {2.0, 1.0}, {3.0, 1.0}})
        .testingSet({{2.0, 1.0}, {0.0, 1.0}, {3.0, 1.0}})
        .write(path);
    const std::vector<int32_t> seed = {3, -1, -1, -1, -1, -1, -1, -1, -1, 1, -1, -1, -1, -1, -1, -1, -1, -1};
    ASSERT_EQ(run(0.0, 0, 0, -1, -1, seed.data()), StatusTestingUndefined);
    EXPECT_EQ(eventsOf("test").size(), 1u) << "the first record is reported, the second is undefined";
    const Event end = eventsOf("testEnd").back();
    EXPECT_EQ(end.a, -11111.0);
    EXPECT_EQ(end.b, -11111.0);
    EXPECT_EQ(end.c, 1000.0);
    // The outputs in the file are those of the training set, which here has three records.
    Record last = readHistory(historyPath, 3).back();
    // The failed pass marks only the testing figures; the training fitness stays, and the testing
    // maximum is still reported.
    EXPECT_EQ(last.trainingFitness, 1000.0);
    EXPECT_EQ(last.testingFitness, -11111.0);
    EXPECT_EQ(last.testingAccuracy, -11111.0);
    EXPECT_EQ(last.testingRSquare, -11111.0);
    EXPECT_EQ(last.testingMax, 1000.0);
}

TEST_F(Evolve, StoppingTheTestingPassGivesStatus2) {
    regressionFixture().write(path);
    log.stopAtRecord = 3;
    ASSERT_EQ(run(0.0, 0, 0, -1, -1, kExactSeed.data()), StatusStoppedTesting);
    // Records count from 0, so stopping at record 3 means that 0, 1, 2 and 3 were reported.
    EXPECT_EQ(eventsOf("test").size(), 4u);
}

TEST_F(Evolve, TimeSeriesRunsNeverTest) {
    regressionFixture().set("set_gen#ProblemCategory", 2).write(path);
    // The testing flag is set, yet a run of category 2 makes no testing pass and still ends with
    // status 0.
    ASSERT_EQ(run(2.0, 0, 0, 0, -1), 0);
    EXPECT_TRUE(eventsOf("initTest").empty());
    EXPECT_TRUE(std::filesystem::exists(historyPath));
}

// y = 1 when x > 5: classification with accuracy fitness (id 24).
qlm::RunFixture classificationFixture() {
    qlm::RunFixture f = regressionFixture();
    f.set("set_gen#ProblemCategory", 1).set("set_ff#ErrorType", 24).set("set_ff#Threshold", 0.5);
    qlm::RunFixture::Rows rows;
    // Records 1 to 5 are negative and 6 to 10 positive, so both classes have the same weight.
    for (int i = 1; i <= 10; ++i) rows.push_back({double(i), i > 5 ? 1.0 : 0.0});
    f.trainingSet(rows).testingSet(rows);
    return f;
}

TEST_F(Evolve, ClassificationAddsARecordAtTheStop) {
    classificationFixture().write(path);
    ASSERT_EQ(run(3.0, 0), 0);
    std::vector<Record> records = readHistory(historyPath, 10);
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records.back().generation, 3);
    // The closing record repeats the best fitness already on file, so the strict rise seen in
    // regression histories does not hold for classification.
    EXPECT_EQ(records[records.size() - 2].trainingFitness, records.back().trainingFitness);
    EXPECT_GT(records.back().trainingAccuracy, 0.0);
    for (double o : records.back().outputs) EXPECT_TRUE(o == 0.0 || o == 1.0) << "rounded outputs";
}

// Stop conditions 1, 2 and 4, each where the run must stop at its first
// generation and where it must go on. The seed d0 + (d0 - d0) alone in a
// population of one classifies 8 of 10 records right with R-square 0.36, so
// the statistics are far apart: a threshold between them tells them apart.
TEST_F(Evolve, StopConditionsOnFitnessRSquareAndAccuracy) {
    qlm::RunFixture f = regressionFixture(10, 1);
    f.set("set_gen#ProblemCategory", 1).set("set_ff#ErrorType", 24).set("set_ff#Threshold", 0.5);
    // The model's output is x itself. Compared with the targets below this gives 4 true positives,
    // 4 true negatives, 1 false negative and 1 false positive: accuracy 80, and R-square ((16 - 1)
    // / 25) squared = 0.36.
    const double xs[] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1};
    const double ts[] = {0, 0, 0, 0, 1, 1, 1, 1, 1, 0};
    qlm::RunFixture::Rows rows;
    for (int i = 0; i < 10; ++i) rows.push_back({xs[i], ts[i]});
    f.trainingSet(rows).testingSet(rows).write(path);
    const std::vector<int32_t> seed = {-1, -1, -1, -1, -1, -1, -1, -1, -1, 1, -1, -1, -1, -1, -1, -1, -1, -1};

    // The statistics of generation 0, from a run that condition 99 never stops.
    log.stopAtGeneration = 0;
    ASSERT_EQ(run(0.0, 99, 0, -1, 0, seed.data()), StatusStoppedEvolution);
    ASSERT_EQ(eventsOf("evol").size(), 1u);
    const Event first = eventsOf("evol")[0];
    const double fitness = first.a, rSquare = first.c;
    // Entries 0 and 3 are the true positives and true negatives: (4 + 4) * 100 / 10 = 80.
    const double accuracy = (first.counts[0] + first.counts[3]) * 100.0 / 10.0;
    ASSERT_EQ(accuracy, 80.0);
    ASSERT_NEAR(rSquare, 0.36, 1e-12);
    ASSERT_GT(fitness, 1.0);
    ASSERT_LT(fitness, first.d) << "below the maximum, so that the loop runs";

    struct Case {
        int32_t condition;
        double value;
        bool stops;
    };
    const Case cases[] = {
        {1, fitness, true},
        {1, fitness - 1.0, true},
        {1, fitness + 5e-12, true},  // within 1e-11 counts as reached
        {1, fitness + 1e-9, false},
        {1, fitness + 1.0, false},
        {2, rSquare, true},
        {2, 0.2, true},
        {2, rSquare + 5e-12, true},
        {2, 0.5, false},  // the accuracy (80) is above it, the R-square not
        {2, 1.0, false},
        {4, accuracy, true},
        {4, 50.0, true},
        {4, accuracy + 5e-12, true},
        {4, 80.5, false},
        {4, 100.0, false},
    };
    for (const Case& c : cases) {
        std::ostringstream what;
        // 17 significant digits tell any two doubles apart, so a failure message shows a value
        // 5e-12 above another as different.
        what << "condition " << c.condition << ", value " << std::setprecision(17) << c.value;
        log = Log{};
        // Ends the cases whose threshold is not reached. They report generations 0, 1 and 2, which
        // makes three events, against one event when the condition stops the run at generation 0.
        log.stopAtGeneration = 2;
        EXPECT_EQ(run(c.value, c.condition, 0, -1, 0, seed.data()), c.stops ? StatusOk : StatusStoppedEvolution)
            << what.str();
        const std::vector<Event> evol = eventsOf("evol");
        EXPECT_EQ(evol.size(), c.stops ? 1u : 3u) << what.str();
        for (const Event& e : evol) {
            EXPECT_EQ(e.a, fitness) << what.str() << ": the same model every generation";
            EXPECT_EQ(e.c, rSquare) << what.str();
        }
    }
}

TEST_F(Evolve, AccuracyOfAnEarlierClassificationRunIsNotReported) {
    classificationFixture().write(path);
    ASSERT_EQ(run(2.0, 0), 0);
    ASSERT_GT(readHistory(historyPath, 10).back().trainingAccuracy, 0.0);
    // Without the reset the classification run's events would still be in the log and fail the
    // count check below.
    log = Log{};
    regressionFixture().write(path);
    ASSERT_EQ(run(2.0, 0), 0);
    // The run state outlives a call, so the accuracy of the first run would show up here if
    // loading did not clear it.
    for (const Record& r : readHistory(historyPath, 10)) EXPECT_EQ(r.trainingAccuracy, 0.0);
    for (const Event& e : eventsOf("evol")) EXPECT_EQ(e.counts[0], 0);
}

TEST_F(Evolve, StatusCodes) {
    struct Case {
        const char* what;
        qlm::RunFixture fixture;
        int32_t expected;
    };
    std::vector<Case> cases = {
        {"head 0", regressionFixture().set("set_gen#Head", 0), StatusSizeZero},
        {"fewer rows than samples", regressionFixture().set("data#train_Samples", 12), StatusDataSet},
        {"population above 32768", regressionFixture(10, 40000), StatusSettingOutOfRange},
    };
    qlm::RunFixture script = regressionFixture();
    // Five arguments are one more than a script call passes, so the load is refused whatever the
    // body says.
    qlm::RunFixture::Function ddf = qlm::RunFixture::builtIn(400, "Five", 5);
    ddf.itemType = 1;
    ddf.paramlst = "(a, b, c, d, e)";
    ddf.definition = "{ return a + e; }";
    script.addFunction(ddf);
    cases.push_back({"script function of five arguments", script, TAL3FF_SCRIPT_ARITY});
    qlm::RunFixture udf = regressionFixture();
    // The definition is left unset, so enabling user-defined functions makes the run fail on this
    // entry.
    qlm::RunFixture::Function u = qlm::RunFixture::builtIn(500, "U", 0);
    u.part = 1;
    u.itemType = 2;
    udf.addFunction(u).set("UDF#UseUDFs", "1");
    cases.push_back({"user-defined function without a body", udf, TAL3FF_SCRIPT_UDF});
    for (Case& c : cases) {
        c.fixture.write(path);
        // A non-fatal check lets the remaining cases run; each one overwrites the same run file.
        EXPECT_EQ(run(1.0, 0), c.expected) << c.what;
    }
    EXPECT_EQ(EvolveMainFF(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1.0, 0, 0, 0, 0, 0,
                           dir.file("missing.evx").c_str(), historyPath.c_str(), nullptr, nullptr),
              StatusSettings);

    regressionFixture().write(path);
    std::vector<int32_t> unknown = kExactSeed;
    // No function or terminal of the fixture has id 42, so it cannot be translated to a code.
    unknown[4] = 42;
    EXPECT_EQ(run(0.0, 0, 0, -1, 0, unknown.data()), StatusUnknownSymbol);
    std::vector<int32_t> tailFunction = kExactSeed;
    // Index 8 is the last tail position of the first gene. The symbol itself is known, but a tail
    // may hold terminals only.
    tailFunction[8] = 2;
    EXPECT_EQ(run(0.0, 0, 0, -1, 0, tailFunction.data()), StatusInvalidChromosome);
}

TEST_F(Evolve, HistoryWriteFailureIsAStatus) {
    regressionFixture().write(path);
    // The folder does not exist and the engine does not create it, so the file cannot be opened,
    // with or without the testing pass.
    std::string bad = dir.file("missing-folder/history.bin");
    EXPECT_EQ(run(2.0, 0, 0, 0, 0, nullptr, bad), TAL3FF_HISTORY_WRITE);
    EXPECT_EQ(run(2.0, 0, 0, 0, -1, nullptr, bad), TAL3FF_HISTORY_WRITE);
    EXPECT_FALSE(std::filesystem::exists(bad));
}

TEST_F(Evolve, NullCallbacksAreSkipped) {
    regressionFixture().write(path);
    // The testing flag is set so that the three testing callbacks are skipped as well, and the
    // record count pointer is null too.
    EXPECT_EQ(EvolveMainFF(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 5.0, 0, 0, 0, -1, 0, path.c_str(),
                           historyPath.c_str(), nullptr, nullptr),
              0);
    EXPECT_FALSE(readHistory(historyPath, 10).empty());
}

// Whole runs with a fixed seed give the history files they always gave:
// the draws of the operators, their order and every model evolved stay the
// same however the draws and operators are computed. Each case's digest
// (FNV-1a of the history file) was taken from the engine before its draws
// were computed ahead.
struct PinnedRun {
    const char* name;
    int32_t category;
    int32_t inputs;  // more than twice the functions: head codes half functions, half terminals
    int32_t fitnessId;
    // Covers the complete file, so a change in a single symbol, output or generation number alters
    // it.
    uint64_t digest;
};

qlm::RunFixture PinnedFixture(const PinnedRun& k) {
    qlm::RunFixture f;
    f.withEvolution(k.category, 60, 7, 3, k.fitnessId).set("set_ff#WithParsimony", "0").set("set_ff#Threshold", 0.5);
    for (int32_t id = 0; id < 4; ++id) f.addFunction(qlm::RunFixture::builtIn(id, "f" + std::to_string(id), 2));
    qlm::RunFixture::Rows rows;
    // The rows come from a generator written out here, whose unsigned 64-bit arithmetic wraps the
    // same way on every platform. The digests depend on these rows, so its constants must stay as
    // they are.
    uint64_t state = 99;
    for (int32_t r = 0; r < 200; ++r) {
        std::vector<double> row;
        double first = 0.0, second = 0.0, last = 0.0;
        for (int32_t i = 0; i < k.inputs; ++i) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            // Shifting by 44 keeps the top 20 bits; dividing by 2^20 gives a value in [0, 1),
            // which is scaled to [-2, 6).
            last = static_cast<double>(state >> 44) / 1048576.0 * 8.0 - 2.0;
            (i == 0 ? first : i == 1 ? second : last) = last;
            row.push_back(last);
        }
        // With two inputs the last one is also the second, so y = first * second + second. With
        // nine, the inputs between the second and the ninth have no influence on the target.
        const double y = first * second + last;
        row.push_back(k.category == kCategoryRegression ? y : (y > 0.5 ? 1.0 : 0.0));
        rows.push_back(row);
    }
    f.trainingSet(rows).testingSet(rows);
    return f;
}

uint64_t Fnv1a(const std::string& bytes) {
    uint64_t h = 14695981039346656037ULL;
    // The cast matters where char is signed: a byte above 127 would otherwise be sign-extended and
    // change the upper bits of the hash.
    for (const char c : bytes) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ULL;
    return h;
}

TEST_F(Evolve, SeededRunsKeepTheirHistories) {
    const PinnedRun runs[] = {
        {"regression, 2 inputs", kCategoryRegression, 2, 5, 0x6491bf6a45cd554ULL},
        {"regression, 9 inputs", kCategoryRegression, 9, 5, 0x7ae705643b7f055cULL},
        {"classification, 9 inputs", kCategoryClassification, 9, 24, 0x84b86790f4a7edbcULL},
    };
    // Replaces the seed from SetUp; the digests hold for this one.
    setenv("QUILLMAR_ENGINE_SEED", "31337", 1);
    for (const PinnedRun& k : runs) {
        PinnedFixture(k).write(path);
        ASSERT_EQ(EvolveMainFF(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 60.0, 0, 0, 0, 0, 0, path.c_str(),
                               historyPath.c_str(), nullptr, nullptr),
                  0)
            << k.name;
        const std::string history = qlmtest::readFile(historyPath);
        // A record here takes 1600 bytes of outputs and 268 bytes of other fields, 1868 in all, so
        // passing 3200 requires at least two records.
        EXPECT_GT(history.size(), 2 * 200 * 8) << k.name << ": the best improves at least once";
        // The new digest is printed in hexadecimal, the form used in the table above.
        EXPECT_EQ(Fnv1a(history), k.digest) << k.name << std::hex << ": 0x" << Fnv1a(history);
    }
}

}  // namespace
