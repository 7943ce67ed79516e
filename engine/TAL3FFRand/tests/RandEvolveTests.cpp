// Whole runs of the engine with random constants through EvolveMainFF, read
// back from the run history file.
#include "RandTestSupport.h"

#include "EvaluationSwitches.h"

#include <gtest/gtest.h>
#include <qlmtest/TestSupport.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

using namespace tal3ff;
using namespace randtest;

namespace {

// One constant of a record: 16 bytes in the file, read field by field.
struct Item {
    int32_t gene = 0, index = 0;
    double value = 0;
};

// One record of the run history in file order, up to the items. The field bytes is not stored in
// the file; the reader fills it with the size it consumed.
struct Record {
    int32_t length = 0, generation = 0;
    double results[8] = {};
    std::vector<int32_t> symbols;
    std::vector<int32_t> geneSizes;
    std::vector<double> outputs;
    std::vector<Item> items;
    size_t bytes = 0;
    double trainingFitness() const { return results[0]; }
    double testingFitness() const { return results[4]; }
    // The items stand gene after gene and by index within a gene, so their values in file order
    // are already the G x N array the exports take.
    std::vector<double> constants() const {
        std::vector<double> v;
        for (const Item& i : items) v.push_back(i.value);
        return v;
    }
};

// Reads a run history file of K outputs and N constants per gene a record.
std::vector<Record> readHistory(const std::string& path, int32_t outputs, int32_t constantsPerGene) {
    // The file holds neither the number of outputs nor the number of constants per gene, so the
    // caller's values must match the run; wrong ones shift every later field.
    const std::string bytes = qlmtest::readFile(path);
    std::vector<Record> records;
    size_t at = 0;
    auto take = [&](void* to, size_t n) {
        // Checked before copying, so a file that is cut short fails the test with an exception and
        // is not read past its end.
        if (at + n > bytes.size()) throw std::runtime_error("history file ends inside a record");
        std::memcpy(to, bytes.data() + at, n);
        at += n;
    };
    while (at < bytes.size()) {
        const size_t start = at;
        Record r;
        take(&r.length, 4);
        take(&r.generation, 4);
        take(r.results, sizeof r.results);
        // The length read first is the symbol count of all genes with their Dc, and it has to be
        // known before the symbols can be taken.
        r.symbols.resize(static_cast<size_t>(r.length));
        take(r.symbols.data(), 4 * r.symbols.size());
        int32_t genes = 0;
        take(&genes, 4);
        r.geneSizes.resize(static_cast<size_t>(genes));
        take(r.geneSizes.data(), 4 * r.geneSizes.size());
        r.outputs.resize(static_cast<size_t>(outputs));
        take(r.outputs.data(), 8 * r.outputs.size());
        r.items.resize(static_cast<size_t>(genes * constantsPerGene));
        for (Item& i : r.items) {
            take(&i.gene, 4);
            take(&i.index, 4);
            take(&i.value, 8);
        }
        // Measured from the record's start, which lets a test compare the size with the documented
        // layout.
        r.bytes = at - start;
        records.push_back(std::move(r));
    }
    return records;
}

int32_t stopAt = -1;  // the evolution callback stops the run at that generation
// Stays -1 until the first progress call, which is how the tests tell that a run never began to
// evolve.
int32_t lastGeneration = -1;
double firstFitness = -1;  // of chromosome 0 in the first progress call

// The first call fetches the fitness of chromosome 0 while the run is still going on. Writing 0 to
// the flag asks the engine to stop.
void onEvol(double, double, double, double, int32_t generation, int32_t, int32_t, int32_t, int32_t, int32_t* keepGoing) {
    if (lastGeneration == -1) GetAllFitnesses(1, &firstFitness);
    lastGeneration = generation;
    if (generation == stopAt) *keepGoing = 0;
}

class RandEvolve : public ::testing::Test {
protected:
    void SetUp() override {
        freshConstantSettings();
        // A fixed seed makes runs repeat exactly. It has to be in the environment before
        // EvolveMainFF is called.
        setenv("QUILLMAR_ENGINE_SEED", "20261217", 1);
        stopAt = -1;
        lastGeneration = -1;
    }
    void TearDown() override {
        unsetenv("QUILLMAR_ENGINE_SEED");
        SelectReferencePath(false);
        SetEvaluationThreads(0);
    }
    // Runs an evolution with only the progress callback. Empty vectors are passed as null
    // pointers, so a test can leave out the seed model or its constants, and recordCount starts at
    // a value no run can give.
    int32_t run(double value, int32_t condition, int16_t seedFlag = 0, int16_t testFlag = 0,
                const std::vector<int32_t>& seed = {}, const std::vector<double>& seedConstants = {}) {
        recordCount = -5;
        return EvolveMainFF(nullptr, onEvol, nullptr, nullptr, nullptr, nullptr, value, condition, 0, seedFlag,
                            testFlag, 0, path.c_str(), historyPath.c_str(), seed.empty() ? nullptr : seed.data(),
                            seedConstants.empty() ? nullptr : seedConstants.data(), &recordCount);
    }
    qlmtest::TempDir dir;
    std::string path = dir.file("run.evx");
    std::string historyPath = dir.file("history.bin");
    int32_t recordCount = -5;
};

// A gene has 4 + 5 + 5 = 14 codes, three genes 42. The bytes are 72 for the length, generation and
// eight results, 168 for the symbols, 4 + 12 for the gene count and sizes, 960 for 120 outputs and
// 96 for six constants: 1312 in all.
TEST_F(RandEvolve, RecordsOfHeadFourThreeGenesTwoConstantsAre1312Bytes) {
    constantsFixture(rowsOf(120, [](double x) { return 3 * x - 7; }), 4, 3, 2, -10, 10, 1, 30, 0.1).write(path);
    ASSERT_EQ(run(5, 0), 0);
    const std::vector<Record> records = readHistory(historyPath, 120, 2);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(recordCount, static_cast<int32_t>(records.size()));
    EXPECT_EQ(qlmtest::readFile(historyPath).size(), 1312u * records.size());
    for (const Record& r : records) {
        EXPECT_EQ(r.bytes, 1312u);
        EXPECT_EQ(r.length, 42);
        ASSERT_EQ(r.geneSizes.size(), 3u);
        // Items gene after gene, by constant index.
        for (size_t i = 0; i < r.items.size(); ++i) {
            EXPECT_EQ(r.items[i].gene, static_cast<int32_t>(i / 2));
            EXPECT_EQ(r.items[i].index, static_cast<int32_t>(i % 2));
            EXPECT_GT(r.items[i].value, -10.0);
            EXPECT_LT(r.items[i].value, 10.0);
        }
        // Head and tail: functions, d0 or "?"; the Dc: constants 0 and 1.
        for (int32_t g = 0; g < 3; ++g)
            for (int32_t p = 0; p < 14; ++p) {
                // Head and tail fill positions 0 to 8 of a gene and the Dc positions 9 to 13.
                const int32_t id = r.symbols[static_cast<size_t>(g * 14 + p)];
                if (p < 9)
                    EXPECT_TRUE((id >= 0 && id <= 3) || id == d(0) || id == kQ) << id;
                else
                    EXPECT_TRUE(id == c(0) || id == c(1)) << id;
            }
    }
    // The record's model and constants give the record's fitness again.
    const Record& last = records.back();
    std::array<double, TAL3FF_RESULT_COUNT> results{};
    int32_t size = 0;
    const std::vector<double> constants = last.constants();
    ASSERT_EQ(TestingMainFF(nullptr, 1, 0, path.c_str(), &size, results.data(), last.symbols.data(), constants.data()),
              0);
    // Compared exactly: evaluating the stored model again must give the same double, which needs
    // the constants to be stored without rounding.
    EXPECT_EQ(results[TAL3FF_RESULT_FITNESS], last.trainingFitness());
    EXPECT_EQ(size, last.geneSizes[0] + last.geneSizes[1] + last.geneSizes[2]);
}

TEST_F(RandEvolve, RunsThatCannotEvolveConstantsAreRefusedBeforeEvolving) {
    struct Case {
        const char* what;
        int32_t constants;
        double lb, ub;
    };
    for (const Case& k : {Case{"no constants", 0, 0, 10}, Case{"whole bounds the wrong way round", 3, 10, -10}}) {
        constantsFixture(rowsOf(5, [](double x) { return x; }), 2, 1, k.constants, k.lb, k.ub).write(path);
        // A file left from before would make the check below fail, so it is removed first.
        std::filesystem::remove(historyPath);
        // Reset for each case, because onEvol would only change it if the run got as far as
        // evolving.
        lastGeneration = -1;
        EXPECT_EQ(run(3, 0), TAL3FF_SETTING_RANGE) << k.what;
        EXPECT_EQ(lastGeneration, -1) << k.what;
        EXPECT_FALSE(std::filesystem::exists(historyPath)) << k.what;
    }
}

TEST_F(RandEvolve, ContinuedRunStartsFromTheCallersModelAndConstants) {
    constantsFixture(rowsOf(10, [](double x) { return 2 * x + 3; }), 2, 1, 4, 0, 10, 2, 20).write(path);
    // * d0 ? with the constant 2: fitness below the maximum.
    const std::vector<int32_t> seed = {kTimes, d(0), kQ, d(0), d(0), c(1), c(0), c(0)};
    // The placeholder takes constant 1, so the seed computes 2x against the target 2x + 3. The
    // other constants are 9, which would change the fitness if they were used instead.
    const std::vector<double> constants = {9, 2, 9, 9};
    std::array<double, TAL3FF_RESULT_COUNT> results{};
    int32_t size = 0;
    ASSERT_EQ(TestingMainFF(nullptr, 1, 0, path.c_str(), &size, results.data(), seed.data(), constants.data()), 0);
    // With condition 0 and value 0 the run ends at generation 0, so the first progress call is the
    // only generation seen and its chromosome 0 has not been bred from others.
    ASSERT_EQ(run(0, 0, -1, 0, seed, constants), 0);
    // Chromosome 0 of the first generation is the seed with its constants.
    EXPECT_EQ(lastGeneration, 0);
    EXPECT_EQ(firstFitness, results[TAL3FF_RESULT_FITNESS]);
    EXPECT_GT(firstFitness, 0.0);
    EXPECT_EQ(readHistory(historyPath, 10, 4).size(), 1u);

    // A placeholder stands first in the Dc, where only constants may stand.
    const std::vector<int32_t> broken = {kTimes, d(0), kQ, d(0), d(0), kQ, c(0), c(0)};
    EXPECT_EQ(run(0, 0, -1, 0, broken, constants), TAL3FF_INVALID_CHROMOSOME);
    // The codes are valid here, but the constants go in as a null pointer, and that too is
    // refused.
    EXPECT_EQ(run(0, 0, -1, 0, seed, {}), TAL3FF_INVALID_CHROMOSOME);
}

TEST_F(RandEvolve, TestingPassEvaluatesTheBestModelWithItsConstants) {
    qlm::RunFixture f = constantsFixture(rowsOf(10, [](double x) { return 2 * x + 3; }), 3, 2, 4, 0, 10, 2, 30, 0.1);
    // The testing target is one below the training target, so a model that fits the training rows
    // exactly is off by 1 here and the two fitnesses cannot be mistaken for each other.
    f.testingSet(rowsOf(6, [](double x) { return 2 * x + 2; }));
    f.write(path);
    ASSERT_EQ(run(10, 0, 0, -1), 0);
    // A record's outputs belong to the ten training rows, even when the run has a testing pass
    // over six.
    const std::vector<Record> records = readHistory(historyPath, 10, 4);
    ASSERT_FALSE(records.empty());
    const Record& last = records.back();
    std::array<double, TAL3FF_RESULT_COUNT> results{};
    int32_t size = 0;
    const std::vector<double> constants = last.constants();
    ASSERT_EQ(TestingMainFF(nullptr, 2, 0, path.c_str(), &size, results.data(), last.symbols.data(), constants.data()),
              0);
    EXPECT_EQ(last.testingFitness(), results[TAL3FF_RESULT_FITNESS]);
}

TEST_F(RandEvolve, HistoryFilesAreTheSameOnEveryPathAndThreadCount) {
    constantsFixture(rowsOf(1500, [](double x) { return std::sin(x / 100) * 4 + 1.5; }), 5, 3, 6, -3, 7, 1, 60, 0.1)
        .write(path);
    std::string expected;
    // The reference path on one thread runs first and its file becomes the expected one; both fast
    // runs must match it byte for byte.
    for (const auto& [reference, threads] : std::vector<std::pair<bool, int32_t>>{{true, 1}, {false, 1}, {false, 4}}) {
        SelectReferencePath(reference);
        SetEvaluationThreads(threads);
        ASSERT_EQ(run(25, 0), 0);
        const std::string bytes = qlmtest::readFile(historyPath);
        ASSERT_FALSE(bytes.empty());
        if (expected.empty())
            expected = bytes;
        else
            EXPECT_TRUE(bytes == expected) << "reference " << reference << " threads " << threads;
    }
}

TEST_F(RandEvolve, FixedSeedReachesTheMaximumFitnessOnALineWithFractionalCoefficients) {
    // y = 2.5 x + 1.25 from whole constants 0..10: (10 x + 5) / 4 and the like.
    constantsFixture(rowsOf(12, [](double x) { return 2.5 * x + 1.25; }), 6, 2, 10, 0, 10, 2, 100, 0.05).write(path);
    // A limit for a run that never reaches the maximum; the callback then stops it at generation
    // 3000.
    stopAt = 3000;
    ASSERT_EQ(run(0, 3), 0) << "stopped at generation " << lastGeneration;
    const std::vector<Record> records = readHistory(historyPath, 12, 10);
    ASSERT_FALSE(records.empty());
    const Record& last = records.back();
    EXPECT_EQ(last.trainingFitness(), 1000.0);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(last.outputs[static_cast<size_t>(i)], 2.5 * (i + 1) + 1.25);
    // A record is written only when the best fitness rises, so neighbouring records are never
    // equal.
    for (size_t i = 1; i < records.size(); ++i) EXPECT_GT(records[i].trainingFitness(), records[i - 1].trainingFitness());
}

// A run with a fixed seed gives the history file it always gave, however
// the draws are computed (the digest, FNV-1a of the file, taken from the
// engine before its draws were computed ahead).
TEST_F(RandEvolve, ASeededRunKeepsItsHistory) {
    constantsFixture(rowsOf(120, [](double x) { return 3 * x - 7; }), 4, 3, 2, -10, 10, 1, 30, 0.1).write(path);
    ASSERT_EQ(run(40, 0), 0);
    const std::string history = qlmtest::readFile(historyPath);
    // FNV-1a in 64 bits: start from the offset basis, then for each byte xor first and multiply by
    // the prime after, wrapping modulo 2^64.
    uint64_t h = 14695981039346656037ULL;
    // The cast matters where char is signed: a byte of 0x80 or more would otherwise be
    // sign-extended and change the upper bits of the hash.
    for (const char c : history) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ULL;
    // One record is 1312 bytes, so the digest is known to cover more than the first record.
    EXPECT_GT(history.size(), 1312u);
    EXPECT_EQ(h, 0x7978cbdfee15cbbcULL) << std::hex << "0x" << h;
}

}  // namespace
