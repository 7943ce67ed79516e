/*
 * Pins down how a run's history is recorded and stored. The fixture loads a tiny run and then
 * overwrites chromosome 1, its outputs and the fitness figures, so the contents of a record are
 * known in advance. AddHistoryRecord copies that shared state into a list,
 * AppendHistoryRecordBytes turns a record into bytes, and WriteHistoryFile puts a list on disk.
 * The tests compare the bytes with a hand-written layout and check the retention setting, the
 * output cap and failed writes.
 */
#include "History.h"
#include "RunTestSupport.h"

#include <gtest/gtest.h>
#include <qlmtest/TestSupport.h>

#include <filesystem>

using namespace tal3ff;
using tal3fftest::loadRun;

namespace {

// Head 1 with addition only: T = 2, W = L = 3, one gene; two records.
class History : public ::testing::Test {
protected:
    // The settings must be in the fixture before it is written, and the population is filled in
    // after loadRun has succeeded. The planted values agree with each other: d0 + d0 over the
    // inputs 1 and 2 gives the outputs 2 and 4.
    void SetUp() override {
        qlm::RunFixture f;
        f.set("set_gen#Chromosomes", 2).set("set_gen#Head", 1).set("set_gen#Genes", 1).set("set_ff#ErrorType", 5);
        f.set("set_gen#SaveRunHistory", "1");
        f.addFunction(qlm::RunFixture::builtIn(0, "+", 2)).trainingSet({{1.0, 2.0}, {2.0, 4.0}});
        f.write(path);
        ASSERT_EQ(loadRun(path), 0);
        int32_t* chr = population.chromosome(1);
        chr[0] = 1;  // +
        chr[1] = 2;  // d0
        chr[2] = 2;
        population.programSizesOf(1)[0] = 3;
        population.modelOutput(0, 1) = 2.0;
        population.modelOutput(1, 1) = 4.0;
        runState.bestFitness = 1000.0;
        runState.accuracy = 0.0;
        runState.rSquare = 1.0;
        runState.maxFitness = 1000.0;
    }
    // Declared before path, because path's initializer calls dir.file and members are initialized
    // in declaration order.
    qlmtest::TempDir dir;
    std::string path = dir.file("run.evx");
};

// Builds a string by length, so zero bytes inside a record survive where a C string literal would
// end early.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

TEST_F(History, RecordBytesMatchAHandBuiltRecord) {
    HistoryList list;
    AddHistoryRecord(list, 7, 1);
    ASSERT_EQ(list.size(), 1u);
    HistoryRecord& r = list.back();
    // The training figures come from runState when the record is added; the testing ones are set
    // here by hand, each different so that swapped fields would show.
    r.testingFitness = 0.5;
    r.testingAccuracy = -11111.0;
    r.testingRSquare = 2.0;
    r.testingFitnessMax = 1000.0;
    std::string out;
    AppendHistoryRecordBytes(r, out);
    // Numbers are little-endian, so the double 1000, 0x408F400000000000, ends in 0x40, 0x8F, 0x40.
    std::string expected = bytes({3, 0, 0, 0,                       // L
                                  7, 0, 0, 0,                       // generation
                                  0, 0, 0, 0, 0, 0x40, 0x8F, 0x40,  // training fitness 1000
                                  0, 0, 0, 0, 0, 0, 0, 0,           // training accuracy 0
                                  0, 0, 0, 0, 0, 0, 0xF0, 0x3F,     // training R-square 1
                                  0, 0, 0, 0, 0, 0x40, 0x8F, 0x40,  // training maximum 1000
                                  0, 0, 0, 0, 0, 0, 0xE0, 0x3F,     // testing fitness 0.5
                                  0, 0, 0, 0, 0x80, 0xB3, 0xC5, 0xC0,  // testing accuracy -11111
                                  0, 0, 0, 0, 0, 0, 0, 0x40,        // testing R-square 2
                                  0, 0, 0, 0, 0, 0x40, 0x8F, 0x40,  // testing maximum 1000
                                  0, 0, 0, 0,                       // + is idx 0
                                  0xFF, 0xFF, 0xFF, 0xFF,           // d0 is -1
                                  0xFF, 0xFF, 0xFF, 0xFF,
                                  1, 0, 0, 0,                       // G
                                  3, 0, 0, 0,                       // gene size
                                  0, 0, 0, 0, 0, 0, 0, 0x40,        // output 2
                                  0, 0, 0, 0, 0, 0, 0x10, 0x40});   // output 4
    // Two integers, eight doubles, three codes, G, one gene size and two outputs: 8 + 64 + 12 + 4
    // + 4 + 16 = 108.
    EXPECT_EQ(out.size(), 108u);
    EXPECT_EQ(out, expected);

    std::string file = dir.file("history.bin");
    ASSERT_TRUE(WriteHistoryFile(file.c_str(), list));
    // The file of a one-record list equals the bare record, so there is no file header.
    EXPECT_EQ(qlmtest::readFile(file), expected);
}

TEST_F(History, CodesWithoutEntryAreWrittenAsMinus999999) {
    population.chromosome(1)[2] = 99;
    HistoryList list;
    AddHistoryRecord(list, 0, 1);
    std::string out;
    AppendHistoryRecordBytes(list[0], out);
    // The codes start at 72, after two integers and eight doubles; the third code lies 8 bytes
    // further on.
    EXPECT_EQ(out.substr(72 + 8, 4), bytes({0xC1, 0xBD, 0xF0, 0xFF}));  // -999999
}

TEST_F(History, OnlyTheNewestRecordIsKeptWithoutSaveRunHistory) {
    HistoryList list;
    AddHistoryRecord(list, 0, 1);
    AddHistoryRecord(list, 1, 1);
    EXPECT_EQ(list.size(), 2u);
    // Turning the setting off midway shows that the next add drops both earlier records, not just
    // the latest.
    runState.saveRunHistory = false;
    AddHistoryRecord(list, 4, 1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].generation, 4);
}

TEST_F(History, OutputsAreCappedBySettings) {
    runState.outputsCap = 1;
    HistoryList list;
    AddHistoryRecord(list, 0, 1);
    EXPECT_EQ(list[0].outputs, std::vector<double>{2.0});
}

TEST_F(History, FailedWritesReportAndLeaveNoFile) {
    HistoryList list;
    AddHistoryRecord(list, 0, 1);
    std::string bad = dir.file("no/such/folder/history.bin");
    EXPECT_FALSE(WriteHistoryFile(bad.c_str(), list));
    EXPECT_FALSE(std::filesystem::exists(bad));
    // A folder in place of the file: nothing can be written there.
    std::filesystem::create_directory(dir.file("folder"));
    EXPECT_FALSE(WriteHistoryFile(dir.file("folder").c_str(), list));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder")));
    // No partial output may stay behind under the .part name either.
    EXPECT_FALSE(std::filesystem::exists(dir.file("folder.part")));
    std::string empty = dir.file("empty.bin");
    // An empty list counts as a success and gives a file of zero bytes.
    EXPECT_TRUE(WriteHistoryFile(empty.c_str(), HistoryList{}));
    EXPECT_EQ(std::filesystem::file_size(empty), 0u);
}

}  // namespace
