/*
 * Loads run files into the global runState and compares what comes out: sizes derived from the
 * stored parameters, the symbol catalogue, clamped or refused values, data rows and status codes.
 * The usual path is to adapt regressionFixture, write it to the temporary path, load it through
 * loadRun or LoadRunSettings, then read runState or the lookup functions. Since runState outlives
 * a load and a test, several tests call ResetRunState before a direct LoadRunSettings. The last
 * test runs whole entry points and counts how often they open a run file.
 */
#include "Fitness.h"
#include "RunFileAccess.h"
#include "RunTestSupport.h"
#include "ScriptFunctions.h"
#include "TAL3FF.h"

#include <gtest/gtest.h>
#include <qlmtest/TestSupport.h>
#include <sqlite3.h>

#include <functional>

using namespace tal3ff;
using tal3fftest::loadRun;
using tal3fftest::regressionFixture;

namespace {

// Alters a run file that has already been written. sqlite3_open would create a missing file, so
// the path must exist beforehand. A failed ASSERT leaves only this helper, and the calling test
// goes on.
void execSql(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    // sqlite3_exec allocates the error text, so it is released with sqlite3_free, which accepts
    // the null left by a success.
    sqlite3_free(err);
    sqlite3_close(db);
}

class Settings : public ::testing::Test {
protected:
    qlmtest::TempDir dir;
    // Initialised from dir, so it has to stay declared after it.
    std::string path = dir.file("run.evx");
};

// Head 5 and greatest arity 2 give a tail of 5 * (2 - 1) + 1 = 6, a gene of 5 + 6 = 11 and, with 3
// genes, a chromosome of 33. The added Sqrt has arity 1 and leaves the maximum at 2. The smallest
// program has one node per gene, hence 3.
TEST_F(Settings, DerivedSizesFollowHeadAndMaximumArity) {
    qlm::RunFixture f = regressionFixture();
    f.set("set_gen#Head", 5).set("set_gen#Genes", 3).addFunction(qlm::RunFixture::builtIn(6, "Sqrt", 1));
    f.write(path);
    ASSERT_EQ(loadRun(path), 0);
    const RunState& s = runState;
    EXPECT_EQ(s.maxArity, 2);
    EXPECT_EQ(s.tail, 6);
    EXPECT_EQ(s.geneLength, 11);
    EXPECT_EQ(s.chromosomeLength, 33);
    EXPECT_EQ(s.levelCount, 6);
    EXPECT_EQ(s.levelWidth, 7);
    EXPECT_EQ(s.maxProgramSize, 33);
    EXPECT_EQ(s.minProgramSize, 3);
    EXPECT_EQ(s.maxFitness, 1000.0);
    EXPECT_EQ(s.populationSize, 30);
    EXPECT_EQ(s.terminalCount, 1);
    EXPECT_EQ(s.sampleCount, 10);
    EXPECT_DOUBLE_EQ(s.mutationRate, 0.044);
    // The data rows: the input, then the target.
    EXPECT_EQ(s.dataRow(2)[0], 3.0);
    EXPECT_EQ(s.target(2), 12.0);
    // The checked values fit targets of x * x + x for x = 1 to 10: 12 at x = 3, and 385 + 55 = 440
    // in total, which is 44 per row.
    EXPECT_DOUBLE_EQ(s.targetMean, 44.0);
    EXPECT_DOUBLE_EQ(s.targetSum, 440.0);
}

// A function takes as many consecutive codes as its weight, and the terminals follow. Here + has
// code 1, * has 2 and 3, Sqrt has 4, and the ten terminals have 5 to 14. Codes count from 1 and
// the catalogue from 0, so code c sits at index c - 1. Terminals carry negative symbol ids, from
// -1 for the first to -10 for the tenth.
TEST_F(Settings, WeightedFunctionsAndTerminalsFillTheCatalogueInCodeOrder) {
    qlm::RunFixture f = regressionFixture();
    // Three functions of weights 1, 2 and 1 and ten terminals.
    qlm::RunFixture g;
    g.set("set_gen#Chromosomes", 4).set("set_gen#Head", 3).set("set_gen#Genes", 1).set("set_ff#ErrorType", 5);
    g.addFunction(qlm::RunFixture::builtIn(0, "+", 2))
        .addFunction(qlm::RunFixture::builtIn(2, "*", 2, 2))
        .addFunction(qlm::RunFixture::builtIn(6, "Sqrt", 1));
    // Each row holds ten inputs and then the target.
    g.trainingSet({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}});
    g.write(path);
    ASSERT_EQ(loadRun(path), 0);
    const RunState& s = runState;
    EXPECT_EQ(s.functionCount, 4);
    EXPECT_EQ(s.terminalCount, 10);
    ASSERT_EQ(s.catalogue.size(), 14u);
    EXPECT_EQ(s.catalogue[1].symbolId, 2);
    EXPECT_EQ(s.catalogue[2].symbolId, 2);
    EXPECT_EQ(s.catalogue[2].code, 3);
    EXPECT_EQ(SymbolToCode(2), 2) << "a weighted function comes back as its first code";
    EXPECT_EQ(SymbolToCode(-1), 5);
    EXPECT_EQ(s.catalogue[4].symbol, "d0");
    EXPECT_EQ(s.catalogue[4].itemType, kItemTerminal);
    EXPECT_EQ(SymbolToCode(-10), 14);
    EXPECT_EQ(CodeToSymbol(14), -10);
    EXPECT_EQ(CodeToSymbol(15), kUnknownCode);
    EXPECT_EQ(SymbolToCode(99), kUnknownSymbolId);
    EXPECT_EQ(s.functionIds[1], 2);
    EXPECT_EQ(s.arities[3], 1);
    EXPECT_EQ(s.codes[13], 14);
    // The result is a catalogue index, not a code: Sqrt has code 4 but index 3. A terminal's id is
    // not found and gives -1.
    EXPECT_EQ(FindFunctionEntry(6), 3);
    EXPECT_EQ(FindFunctionEntry(-1), -1);
    EXPECT_FALSE(UsesScriptFunctions());
}

struct ParsimonyCase {
    int errorType;
    const char* withParsimony;
    int expected;
};

// The text is read as a number: a leading blank or zero and trailing characters do not matter, so
// " 1", "01" and "1x" switch parsimony on, while "", "0" and "2" leave the id alone. Id 5 then
// becomes 39, whereas 13 stays 13 even with parsimony on.
TEST_F(Settings, ParsimonyReplacesTheFitnessIdWhenTheTextConvertsToOne) {
    for (ParsimonyCase c : {ParsimonyCase{12, "1", 46}, {13, "1", 13}, {14, "1", 47}, {0, "1", 34}, {33, "1", 66},
                            {5, "0", 5}, {5, " 1", 39}, {5, "1x", 39}, {5, "01", 39}, {5, "", 5}, {5, "2", 5}}) {
        regressionFixture().set("set_ff#ErrorType", c.errorType).set("set_ff#WithParsimony", c.withParsimony).write(path);
        ResetRunState();
        ASSERT_EQ(LoadRunSettings(path.c_str(), kTrainingSet), 0);
        EXPECT_EQ(runState.fitnessId, c.expected) << c.errorType << " '" << c.withParsimony << "'";
    }
}

TEST_F(Settings, MissingKeysKeepTheirDefaults) {
    qlm::RunFixture f = regressionFixture();
    f.remove("set_gen#ProblemCategory").remove("set_gop#Mutation").write(path);
    ASSERT_EQ(loadRun(path), 0);
    EXPECT_EQ(runState.problemCategory, 10000);
    EXPECT_EQ(runState.mutationRate, 0.0);
    EXPECT_EQ(runState.outputsCap, 10);
}

// Unlike the parsimony text, these switches are compared as text: "01" and "1 " would convert to
// one but leave the switch off.
TEST_F(Settings, TextSwitchesMatchOnlyTheWholeTextOne) {
    for (const char* text : {"1", "01", "1 ", ""}) {
        regressionFixture().set("set_gen#SaveRunHistory", text).set("UDF#UseUDFs", text).write(path);
        ASSERT_EQ(loadRun(path), 0);
        EXPECT_EQ(runState.saveRunHistory, std::string(text) == "1") << text;
        EXPECT_EQ(runState.useUdfs, std::string(text) == "1") << text;
        EXPECT_EQ(runState.udfCount, 0) << "no user-defined function is selected";
    }
}

// With category 3, 700 rows give a cap of 50; with the fixture's own category, 600 rows give 500.
// The loads build on each other: the 500 seen after the testing load comes from the training load
// before it, so their order matters.
TEST_F(Settings, OutputsCapDependsOnTheCategoryAndOnlyTrainingLoadsSetIt) {
    qlm::RunFixture f = regressionFixture(700);
    f.set("set_gen#ProblemCategory", 3).write(path);
    ASSERT_EQ(loadRun(path), 0);
    EXPECT_EQ(runState.outputsCap, 50);
    regressionFixture(600).write(path);
    ASSERT_EQ(loadRun(path), 0);
    EXPECT_EQ(runState.outputsCap, 500);
    regressionFixture(20).write(path);
    ASSERT_EQ(loadRun(path, kTestingSet), 0);
    EXPECT_EQ(runState.outputsCap, 500) << "a testing load keeps the cap of the previous load";
    EXPECT_EQ(runState.sampleCount, 20);
}

TEST_F(Settings, SelectedModelFitnessIsRoundedHalfAwayFromZero) {
    regressionFixture().selectedModel(12.345678901249, -3.1234567851).write(path);
    ResetRunState();
    ASSERT_EQ(LoadRunSettings(path.c_str(), kTrainingSet), 0);
    EXPECT_DOUBLE_EQ(runState.previousBestFitness, 12.3456789012);
    ASSERT_EQ(LoadRunSettings(path.c_str(), kTestingSet), 0);
    EXPECT_DOUBLE_EQ(runState.previousBestFitness, -3.12345679);
}

TEST_F(Settings, OperatorRatesAboveOneAreClampedToOne) {
    regressionFixture().set("set_gop#Mutation", 2.5).set("set_gop#IS", 1.0000001).set("set_gop#RIS", 0.5).write(path);
    ASSERT_EQ(loadRun(path), 0);
    EXPECT_EQ(runState.mutationRate, 1.0);
    EXPECT_EQ(runState.isRate, 1.0);
    EXPECT_EQ(runState.risRate, 0.5);
}

// The script time-out is read truncated; a file cannot raise it beyond the
// setting's range (60 s): a larger value is taken as the maximum. 0 and
// less leave the default of 3 s.
TEST_F(Settings, ScriptTimeOutIsTruncatedAndKeptWithinItsRange) {
    struct Case {
        double stored;
        int32_t read, used;
    };
    // Reading and use are separate steps: 1500.7 is cut to 1500 and 1e9 becomes 60000 on reading,
    // but -5 is kept as read and only ScriptTimeout turns it into 3000. -1e12 does not fit an
    // int32_t and is read as 0, which again gives 3000.
    for (const Case c : {Case{1500.7, 1500, 1500}, Case{1e9, 60000, 60000}, Case{60001, 60000, 60000},
                         Case{60000, 60000, 60000}, Case{1e300, 60000, 60000}, Case{0, 0, 3000}, Case{-5, -5, 3000},
                         Case{-1e12, 0, 3000}}) {
        regressionFixture().set("set_ff#CFFTimeout", c.stored).write(path);
        ASSERT_EQ(loadRun(path), 0) << c.stored;
        EXPECT_EQ(runState.cffTimeout, c.read) << c.stored;
        EXPECT_EQ(ScriptTimeout(), c.used) << c.stored;
    }
}

// A billion testing predictions of a time-series run are refused before
// anything is sized from them.
TEST_F(Settings, TestingPredictionsBeyondTheirRangeAreRefused) {
    // 32767 is refused too, so the upper limit lies below it, and -1 covers the lower side. The
    // load asks for the training set, yet the testing count is still checked.
    for (const int64_t predictions : {int64_t{1000000000}, int64_t{32767}, int64_t{-1}}) {
        regressionFixture()
            .set("set_gen#ProblemCategory", 2)
            .set("set_gen#tsIsTesting", 1)
            .set("set_gen#tsTestSamples", predictions)
            .timeSeriesTestingSet({1.5, 2.5})
            .write(path);
        ResetRunState();
        EXPECT_EQ(LoadRunSettings(path.c_str(), kTrainingSet), StatusSettingOutOfRange) << predictions;
    }
}

// 32768 itself is accepted, so the limit is inclusive. The second load runs without a reset, so a
// refused load must not spoil the next one.
TEST_F(Settings, PopulationAbove32768IsRefused) {
    regressionFixture(10, 32769).write(path);
    ResetRunState();
    EXPECT_EQ(LoadRunSettings(path.c_str(), kTrainingSet), StatusSettingOutOfRange);
    regressionFixture(10, 32768).write(path);
    EXPECT_EQ(LoadRunSettings(path.c_str(), kTrainingSet), 0);
}

// One key at a time is zeroed in an otherwise usable file, so the status can be traced to that
// size. The last file selects no function, which counts as a zero size as well.
TEST_F(Settings, ZeroSizesGiveMinusThree) {
    for (const char* key : {"set_gen#Head", "set_gen#Genes", "set_gen#Chromosomes", "data#train_Samples",
                            "data#train_TerminalCount"}) {
        regressionFixture().set(key, 0).write(path);
        EXPECT_EQ(loadRun(path), StatusSizeZero) << key;
    }
    qlm::RunFixture f = regressionFixture();
    qlm::RunFixture none;
    none.set("set_gen#Chromosomes", 10).set("set_gen#Head", 3).set("set_gen#Genes", 1).trainingSet({{1, 2}}).write(path);
    EXPECT_EQ(loadRun(path), StatusSizeZero) << "no function selected";
}

// A missing file and a file that is not a database end in the same status, so a caller cannot tell
// them apart by it.
TEST_F(Settings, UnreadableRunFilesGiveMinusFive) {
    EXPECT_EQ(loadRun(dir.file("missing.evx")), StatusSettings);
    qlmtest::writeFile(path, "this is not a database");
    EXPECT_EQ(loadRun(path), StatusSettings);
}

// The column is dropped after writing, so the table still exists and the error arises only when it
// is read. It must not pass for an empty function set, which would give StatusSizeZero instead.
TEST_F(Settings, FunctionSetReadErrorFailsTheLoad) {
    regressionFixture().write(path);
    // A function set without its weight column cannot be read.
    execSql(path, "ALTER TABLE FunctionSet DROP COLUMN weight");
    ResetRunState();
    EXPECT_EQ(LoadRunSettings(path.c_str(), kTrainingSet), StatusSettings);
}

// The fixture has 10 rows, so a count of 11 asks for one too many. A table that is absent
// altogether gives the same status.
TEST_F(Settings, DataTableWithFewerRowsThanTheSampleCountGivesMinusSeven) {
    regressionFixture().set("data#train_Samples", 11).write(path);
    EXPECT_EQ(loadRun(path), StatusDataSet);
    regressionFixture().write(path);
    execSql(path, "DROP TABLE TrainingSet");
    EXPECT_EQ(loadRun(path), StatusDataSet);
    // A table with more rows than the sample count gives the first rows.
    regressionFixture().set("data#train_Samples", 4).write(path);
    ASSERT_EQ(loadRun(path), 0);
    EXPECT_EQ(runState.target(3), 20.0);
}

// The terminal count, not the width of the table, decides what is read: one input plus the target
// makes a stride of 2. The target is therefore the second column, and the values 99, 98, 97 and 96
// are passed over.
TEST_F(Settings, ExtraValueColumnsAreNotRead) {
    qlm::RunFixture f = regressionFixture();
    f.set("data#train_TerminalCount", 1).trainingSet({{1, 2, 99, 98}, {3, 4, 97, 96}}).write(path);
    ASSERT_EQ(loadRun(path), 0);
    EXPECT_EQ(runState.dataStride, 2);
    EXPECT_EQ(runState.target(1), 4.0);
}

TEST_F(Settings, CatalogueGrowsBeyondItsHistoricalCapacity) {
    // Weight 5000 is more codes than 2 * max(N, 2048) + 500 entries.
    qlm::RunFixture f = regressionFixture();
    f.addFunction(qlm::RunFixture::builtIn(7, "Exp", 1, 5000)).write(path);
    ASSERT_EQ(loadRun(path), 0);
    // The fixture's own functions take codes 1 to 4, Exp takes 5 to 5004 and the single terminal
    // 5005. SymbolToCode gives the first code of Exp, while CodeToSymbol leads its last code back
    // to the same id.
    EXPECT_EQ(runState.functionCount, 5004);
    EXPECT_EQ(runState.catalogue.size(), 5005u);
    EXPECT_EQ(SymbolToCode(7), 5);
    EXPECT_EQ(SymbolToCode(-1), 5005);
    EXPECT_EQ(CodeToSymbol(5004), 7);
}

// Three predictions are asked for and four values are stored, so the fourth is not read. In the
// second load a tsIsTesting of 5 counts as 0, not as on, and the values of the first load must be
// gone.
TEST_F(Settings, TimeSeriesTestingValuesAreReadForTestingRuns) {
    regressionFixture()
        .set("set_gen#ProblemCategory", 2)
        .set("set_gen#tsIsTesting", 1)
        .set("set_gen#tsTestSamples", 3)
        .timeSeriesTestingSet({1.5, 2.5, 3.5, 4.5})
        .write(path);
    ASSERT_EQ(loadRun(path), 0);
    EXPECT_EQ(runState.tsTestingValues, (std::vector<double>{1.5, 2.5, 3.5}));
    regressionFixture().set("set_gen#ProblemCategory", 2).set("set_gen#tsIsTesting", 5).write(path);
    ASSERT_EQ(loadRun(path), 0);
    EXPECT_EQ(runState.tsIsTesting, 0);
    EXPECT_TRUE(runState.tsTestingValues.empty());
}

// runState is filled by hand here, so the test depends on no run file and shows the effect of the
// reset alone.
TEST_F(Settings, ResetClearsAccuracyWithTheRunState) {
    runState.accuracy = 87.5;
    runState.truePositives = 3;
    ResetRunState();
    EXPECT_EQ(runState.accuracy, 0.0);
    EXPECT_EQ(runState.truePositives, 0);
}

TEST(SettingsText, NumbersAsTextForTheScriptHost) {
    EXPECT_EQ(IntegerText(-42), "-42");
    EXPECT_EQ(RealText(0.1), "0.1");
    EXPECT_EQ(RealText(1.0 / 3.0), "0.3333333333333333");
    EXPECT_EQ(RealText(1e20), "1e+20");
    // 66 is already what parsimony makes of 33, so it must not be converted a second time; -1
    // passes through unchanged as well.
    EXPECT_EQ(ParsimonyFitnessId(66), 66);
    EXPECT_EQ(ParsimonyFitnessId(-1), -1);
}

}  // namespace

// OpenCount is a running total that earlier loads have raised, so only the difference around a
// call counts. TestModel needs two opens because model and data come from different files, and an
// evolution needs a second one for its testing pass.
TEST_F(Settings, EachLoadOpensTheRunFileOnce) {
    regressionFixture().write(path);
    const std::string other = dir.file("other.evx");
    regressionFixture(12).write(other);
    const std::string history = dir.file("history.bin");
    // Head 4 and arity 2: genes of 9; "+" over d0 in both genes.
    const std::vector<int32_t> model = {0, -1, -1, -1, -1, -1, -1, -1, -1, 0, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t size = 0, records = 0;
    double results[TAL3FF_RESULT_COUNT] = {};
    double fitness = 0;
    int32_t geneSizes[2] = {};
    struct Case {
        const char* call;
        int64_t opens;
        std::function<int32_t()> run;
    };
    // The lambdas hold the locals above by reference and run in this order in the loop below. The
    // checks after the loop rely on what they leave in geneSizes and results.
    const Case cases[] = {
        {"TestingMainFF, training set", 1,
         [&] { return TestingMainFF(nullptr, 1, 0, path.c_str(), &size, results, model.data()); }},
        {"TestingMainFF, testing set", 1,
         [&] { return TestingMainFF(nullptr, 2, 0, path.c_str(), &size, results, model.data()); }},
        {"CalculateModelSize", 1, [&] { return CalculateModelSize(path.c_str(), model.data(), geneSizes); }},
        {"TestModel with the data of another file", 2,
         [&] { return TestModel(path.c_str(), other.c_str(), model.data(), &fitness); }},
        {"EvolveMainFF and its testing pass", 2,
         [&] {
             return EvolveMainFF(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 2.0, 0, 0, 0, -1, 0,
                                 path.c_str(), history.c_str(), nullptr, &records);
         }},
    };
    for (const auto& c : cases) {
        const int64_t before = CppSQLite3DB::OpenCount();
        EXPECT_EQ(c.run(), StatusOk) << c.call;
        EXPECT_EQ(CppSQLite3DB::OpenCount() - before, c.opens) << c.call;
    }
    // The expression in the first gene is + with two d0, so 3 of its 9 stored symbols count; the
    // others are not reached.
    EXPECT_EQ(geneSizes[0], 3);
    EXPECT_EQ(results[TAL3FF_RESULT_CALCULATION_ERRORS], 0.0);
}
