// Faults the fuzzers found, each with the input that showed it.
#include "FastEval.h"
#include "RunTestSupport.h"
#include "Settings.h"
#include "TAL3FF.h"

#include "qlmtest/TestSupport.h"

#include <sqlite3.h>
#include <limits>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

int32_t evolveAndTest(const std::string& path, const std::string& history)
{
    int32_t records = 0;
    return EvolveMainFF(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1.0, 0, 2, 0, 1, 0, path.c_str(),
                        history.c_str(), nullptr, &records);
}

}  // namespace

// The testing pass reads the settings again for the testing set: when that
// set has fewer inputs than the training set, the best model's terminals
// would read past its records. The pass refuses the model instead, and the
// evolution's models are still written.
TEST(FuzzFindings, TestingSetWithFewerInputsThanTheTrainingSet)
{
    ::setenv("QUILLMAR_ENGINE_SEED", "12345", 1);
    qlmtest::TempDir dir;
    qlm::RunFixture f = tal3fftest::regressionFixture(6, 20);
    f.trainingSet({{1, 2, 3, 6}, {2, 3, 5, 10}, {3, 5, 8, 16}, {4, 4, 1, 9}, {5, 1, 1, 7}})
        .testingSet({{4, 7}, {5, 15}});
    const std::string path = dir.file("run.evx");
    f.write(path);
    EXPECT_EQ(evolveAndTest(path, dir.file("run.his")), TAL3FF_INVALID_CHROMOSOME);
    EXPECT_TRUE(std::filesystem::exists(dir.file("run.his")));

    // The damaged run file the engine target found it with.
    const std::string found = dir.file("found.evx");
    std::filesystem::copy_file(qlmtest::sourceDir() / "engine/TAL3FF/tests/fuzz-findings/testing-set-fewer-inputs.evx",
                               found);
    EXPECT_EQ(evolveAndTest(found, dir.file("found.his")), TAL3FF_INVALID_CHROMOSOME);
    ::unsetenv("QUILLMAR_ENGINE_SEED");
}

// Sizes computed from the settings of a damaged run file (here an input
// count of 2^31 - 1) are refused before they overflow; so is a head whose
// level table would take gigabytes (65,536: 2^32 cells).
TEST(FuzzFindings, SettingsWhoseSizesOverflow)
{
    qlmtest::TempDir dir;
    struct Case {
        const char* key;
        int64_t value;
    };
    const Case cases[] = {{"data#train_TerminalCount", 2147483647}, {"set_gen#Head", 2000000000},
                          {"set_gen#Genes", 2000000000}, {"set_gen#Head", 65536},
                          {"data#train_TerminalCount", 1000000000}, {"data#train_TerminalCount", 2001},
                          // Beyond the ranges of the settings panel: a population of a billion
                          // would be sized before anything else failed.
                          {"set_gen#Chromosomes", 1000000000}, {"set_gen#Chromosomes", 4097},
                          {"set_gen#Genes", 65}, {"set_gen#Head", 257}, {"set_gen#Head", 1000000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        qlm::RunFixture f = tal3fftest::regressionFixture(6, 20);
        f.set(c.key, c.value);
        const std::string path = dir.file("run.evx");
        f.write(path);
        qlmtest::HangWatchdog guard(std::chrono::seconds(60), std::string("the engine on ") + c.key);
        EXPECT_EQ(evolveAndTest(path, dir.file("run.his")), TAL3FF_SETTING_RANGE);
    }
    const std::string found = dir.file("found.evx");
    std::filesystem::copy_file(qlmtest::sourceDir() / "engine/TAL3FF/tests/fuzz-findings/terminal-count-at-int-max.evx",
                               found);
    EXPECT_EQ(evolveAndTest(found, dir.file("found.his")), TAL3FF_SETTING_RANGE);
    const std::string head = dir.file("head.evx");
    std::filesystem::copy_file(qlmtest::sourceDir() / "engine/TAL3FF/tests/fuzz-findings/head-65536.evx", head);
    EXPECT_EQ(evolveAndTest(head, dir.file("head.his")), TAL3FF_SETTING_RANGE);
}

// An operator's rate far below zero (-1e308 for inversion in the file the
// engine target found) made the count of chromosomes to change overflow its
// integer. A rate below 0 is taken as 0, the operator is not applied, and the
// run evolves.
TEST(FuzzFindings, OperatorRatesBelowZeroApplyNoOperator)
{
    ::setenv("QUILLMAR_ENGINE_SEED", "12345", 1);
    qlmtest::TempDir dir;
    for (const char* key : {"set_gop#Inversion", "set_gop#IS", "set_gop#RIS", "set_gop#GeneTransp",
                            "set_gop#Mutation", "set_gop#OnePointRec", "set_gop#TwoPointRec", "set_gop#GeneRec"}) {
        for (double rate : {-1e308, -0.5}) {
            SCOPED_TRACE(std::string(key) + " " + std::to_string(rate));
            qlm::RunFixture f = tal3fftest::regressionFixture(6, 20);
            f.set(key, rate);
            const std::string path = dir.file("run.evx");
            f.write(path);
            EXPECT_EQ(evolveAndTest(path, dir.file("run.his")), 0);
        }
    }
    const std::string found = dir.file("found.evx");
    std::filesystem::copy_file(
        qlmtest::sourceDir() / "engine/TAL3FF/tests/fuzz-findings/inversion-rate-far-below-zero.evx", found);
    EXPECT_EQ(evolveAndTest(found, dir.file("found.his")), 0);
    ::unsetenv("QUILLMAR_ENGINE_SEED");
}

// A damaged file asked for 65,536 genes of head 4: the fast path's workers
// would each have held a block of values for every gene and node, gigabytes
// in all. Genes beyond the settings' range are refused before anything is
// sized from them.
TEST(FuzzFindings, GenesBeyondTheSettingsRangeAreRefusedBeforeAnythingIsSized)
{
    qlmtest::TempDir dir;
    const std::string found = dir.file("found.evx");
    std::filesystem::copy_file(qlmtest::sourceDir() / "engine/TAL3FF/tests/fuzz-findings/genes-65536.evx", found);
    tal3ff::ResetRunState();
    ASSERT_EQ(tal3ff::LoadRunSettings(found.c_str(), tal3ff::kTrainingSet), 0);
    EXPECT_EQ(tal3ff::runState.genes, 65536);
    EXPECT_EQ(tal3ff::ComputeSizes(), TAL3FF_SETTING_RANGE);
    EXPECT_TRUE(tal3ff::runState.data.empty());
    tal3ff::ResetRunState();
    EXPECT_EQ(evolveAndTest(found, dir.file("found.his")), TAL3FF_SETTING_RANGE);
}

// A function of weight 2^31 - 1 in a damaged file would have filled the
// catalogue with as many codes, for minutes. Weights giving more than 65,536
// codes are refused as a setting out of range.
TEST(FuzzFindings, FunctionWeightsBeyondTheMostCodes)
{
    qlmtest::TempDir dir;
    const std::string found = dir.file("found.evx");
    std::filesystem::copy_file(
        qlmtest::sourceDir() / "engine/TAL3FF/tests/fuzz-findings/function-weight-at-int-max.evx", found);
    EXPECT_EQ(evolveAndTest(found, dir.file("found.his")), TAL3FF_SETTING_RANGE);
    tal3ff::ResetRunState();
}

// A sample count of a billion over a set of five rows fails the load as a
// set with too few rows does, before a billion rows are made.
TEST(FuzzFindings, SampleCountsBeyondTheSetsRowsAllocateNothing)
{
    qlmtest::TempDir dir;
    qlm::RunFixture f = tal3fftest::regressionFixture(6, 20);
    f.set("data#train_Samples", 1000000000);
    const std::string path = dir.file("run.evx");
    f.write(path);
    EXPECT_EQ(evolveAndTest(path, dir.file("run.his")), static_cast<int32_t>(tal3ff::StatusDataSet));
    tal3ff::ResetRunState();
}

// A function of arity -2^31 in a damaged file (found by the engine target):
// two of them in a level made the sum of the level's arities overflow its
// integer. A negative arity is a setting out of range.
TEST(FuzzFindings, ANegativeArityIsASettingOutOfRange)
{
    qlmtest::TempDir dir;
    for (const int32_t arity : {std::numeric_limits<int32_t>::min(), -1}) {
        SCOPED_TRACE(arity);
        qlm::RunFixture f = tal3fftest::regressionFixture(6, 20);
        f.addFunction(qlm::RunFixture::builtIn(2, "-", arity, 3));
        const std::string path = dir.file("run.evx");
        f.write(path);
        EXPECT_EQ(evolveAndTest(path, dir.file("run.his")), TAL3FF_SETTING_RANGE);
    }
}

// A run file switched to write-ahead-log mode by another program (found by
// the engine target): reading it made SQLite leave "run.evx-shm" beside it.
// The engine removes what it made, and the run still evolves.
TEST(FuzzFindings, ARunFileInWalModeIsReadAndLeavesNoFileBehind)
{
    ::setenv("QUILLMAR_ENGINE_SEED", "12345", 1);
    qlmtest::TempDir dir;
    const std::string path = dir.file("run.evx");
    tal3fftest::regressionFixture(6, 20).write(path);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ASSERT_FALSE(std::filesystem::exists(path + "-shm"));
    EXPECT_EQ(evolveAndTest(path, dir.file("run.his")), 0);
    EXPECT_FALSE(std::filesystem::exists(path + "-shm"));
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
}
