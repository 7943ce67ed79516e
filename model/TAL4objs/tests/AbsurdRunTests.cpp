// Damaged and absurd runs: a run file cut short, or one whose size settings
// are far beyond what the settings panel allows, opens within seconds or is
// refused, and a run that opens is refused by the readiness check with a
// message that names the setting and its range. Nothing is sized from an
// absurd setting first: a hang fails the case through the watchdog.

#include "ModelRuns.h"

#include "TALInterfaces/DataSet.h"

#include "qlmtest/Errors.h"
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tal4objs_test::LoadedRun;

void execute(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    char* error = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
                       ? sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error)
                       : SQLITE_CANTOPEN;
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error("cannot change " + path + ": " + message);
}

std::string setInteger(const std::string& element, long long value)
{
    return "UPDATE RunParameters SET intvalue = " + std::to_string(value) + " WHERE element = '" + element + "';";
}

// A run of three models, with random constants, saved through the run's own
// save.
std::string runWithModels(const qlmtest::TempDir& dir, int models)
{
    auto fixture = tal4objs_test::modelRun(3, 2, true);
    fixture.set("set_gen#Chromosomes", 30).set("data#UseTestSet", 1).testingSet({{1, 1, 1, 3}, {2, 2, 2, 6}});
    LoadedRun loaded(fixture);
    for (int i = 0; i < models; ++i) {
        auto model = loaded.newModel();
        tal4objs_test::fillModel(*model, i);
        std::string key;
        loaded.models().Add(model, key);
    }
    if (!loaded.run().Save(loaded.path(), TAL4objs::pwAll)) throw std::runtime_error("the save failed");
    loaded.run().Dispose(true);
    const std::string path = dir.file("run.evx");
    fs::copy_file(loaded.path(), path, fs::copy_options::overwrite_existing);
    return path;
}

struct AbsurdCase {
    const char* name;
    std::string sql;
    // With models the run does not open (they would be sized from the
    // setting); without, it opens and is not ready to run.
    const char* readiness;
};

class AbsurdSettings : public testing::TestWithParam<AbsurdCase> {};

TEST_P(AbsurdSettings, AreRefusedByTheOpenOrTheReadinessCheckWithinSeconds)
{
    const AbsurdCase& c = GetParam();
    qlmtest::TempDir dir;
    for (const int models : {3, 0}) {
        SCOPED_TRACE(std::to_string(models) + " models");
        const std::string path = runWithModels(dir, models);
        execute(path, c.sql);
        qlmtest::HangWatchdog guard(5s, std::string("opening and checking a run with ") + c.name);
        auto run = std::make_shared<TAL4objs::Run>();
        std::string description;
        const int error = qlmtest::errorNumber([&] { ASSERT_TRUE(run->Load(path, true)); }, &description);
        const bool sizesModels = std::string(c.name).find("samples") == std::string::npos &&
                                 std::string(c.name) != "population";
        if (models > 0 && sizesModels) {
            EXPECT_EQ(error, 42000);
            EXPECT_EQ(description, "Invalid Run.");
            continue;
        }
        ASSERT_EQ(error, 0) << description;
        std::string message = "unchanged";
        EXPECT_FALSE(run->IsReadyToRun(message));
        EXPECT_EQ(message, c.readiness);
        run->Dispose(true);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AbsurdSettings,
    testing::Values(
        AbsurdCase{"head", setInteger("Head", 1000000), "Invalid Head Size: 1000000.\r\nThe range is 1 to 256."},
        AbsurdCase{"head257", setInteger("Head", 257), "Invalid Head Size: 257.\r\nThe range is 1 to 256."},
        AbsurdCase{"genes", setInteger("Genes", 1000000000),
                   "Invalid Number of Genes: 1000000000.\r\nThe range is 1 to 64."},
        AbsurdCase{"population", setInteger("Chromosomes", 1000000000),
                   "Invalid Number of Chromosomes: 1000000000.\r\nThe range is 1 to 4096."},
        AbsurdCase{"constants", setInteger("NCnumconsts", 1000000000),
                   "Invalid Number of Constants per Gene: 1000000000.\r\nThe range is 1 to 100."},
        AbsurdCase{"training samples", setInteger("train_Samples", 1000000000),
                   "Invalid Training Samples: 1000000000.\r\nThe range is 1 to 3."},
        AbsurdCase{"testing samples", setInteger("test_Samples", 1000000000),
                   "Invalid Testing Samples: 1000000000.\r\nThe range is 1 to 2."}),
    [](const testing::TestParamInfo<AbsurdCase>& param) {
        std::string name = param.param.name;
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

// Damaged stored data: a value that is missing, empty, a text that is no
// number or bytes, and a column out of the layout, in the training or the
// testing set. Each run is refused with a message that names the table, the
// record and the column; they were read as NaN, or a column added after
// the record numbers shifted the target. The file is left as it was.
TEST(DamagedStoredData, RunsAreRefusedNamingTheTableTheRecordAndTheColumn)
{
    struct Case {
        const char* name;
        std::string sql;
        std::string description;
    };
    const auto second = [](const char* table) {
        return std::string(" WHERE row = (SELECT row FROM ") + table + " ORDER BY row LIMIT 1 OFFSET 1);";
    };
    const Case cases[] = {
        {"no value", "UPDATE TrainingSet SET d1 = NULL" + second("TrainingSet"),
         "The table TrainingSet of the run file holds no value in record 2, column d1."},
        {"a text", "UPDATE TestingSet SET d0 = 'abc'" + second("TestingSet"),
         "The table TestingSet of the run file holds the text 'abc', which is no number, in record 2, column d0."},
        {"an empty text", "UPDATE TrainingSet SET d3 = ''" + second("TrainingSet"),
         "The table TrainingSet of the run file holds an empty text in record 2, column d3."},
        {"bytes", "UPDATE TrainingSet SET d2 = X'0102'" + second("TrainingSet"),
         "The table TrainingSet of the run file holds bytes that are no number in record 2, column d2."},
        {"a column added after the record numbers", "ALTER TABLE TrainingSet ADD COLUMN extra FLOAT;",
         "The table TrainingSet of the run file has the column 'extra' after row, the record numbers: its columns "
         "are d0, d1, ... and last row."},
        {"a misnamed column", "ALTER TABLE TestingSet RENAME COLUMN d1 TO target;",
         "The table TestingSet of the run file has the column 'target' where d1 belongs: its columns are d0, d1, "
         "... and last row."},
    };
    qlmtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = runWithModels(dir, 1);
        execute(path, c.sql);
        const std::string before = qlmtest::readFile(path);
        auto run = std::make_shared<TAL4objs::Run>();
        std::string description;
        const int error = qlmtest::errorNumber([&] { run->Load(path, true); }, &description);
        EXPECT_EQ(error, 42000);
        EXPECT_EQ(description, c.description);
        run->Dispose(true);
        EXPECT_EQ(qlmtest::readFile(path), before);
    }
    // A number written as a text, as older writers wrote them, still loads.
    const std::string path = runWithModels(dir, 1);
    execute(path, "UPDATE TrainingSet SET d1 = '2.25'" + second("TrainingSet"));
    auto run = std::make_shared<TAL4objs::Run>();
    ASSERT_TRUE(run->Load(path, true));
    auto training = qlm::query<TALInterfaces::IDataSet>(run->GetDataSet(1));
    ASSERT_TRUE(training);
    EXPECT_EQ(training->GetItem(1, 1), 2.25);
    run->Dispose(true);
}

// A run of many records and models, cut at page boundaries (the last page of
// the file, inside it, 274,432 bytes as found, the first pages): the file
// holds fewer bytes than its pages take, and it is refused at once,
// unchanged. Cut inside its last page, SQLite itself would read the missing
// bytes as zeros.
TEST(TruncatedRun, IsRefusedAtEveryPageBoundaryWithinSeconds)
{
    qlmtest::TempDir dir;
    auto fixture = tal4objs_test::modelRun(3, 2, true);
    qlm::RunFixture::Rows rows;
    for (int i = 0; i < 20000; ++i) rows.push_back({i * 0.5, i * 0.25, i * 1.0, i * 1.75});
    fixture.trainingSet(rows);
    LoadedRun loaded(fixture);
    for (int i = 0; i < 300; ++i) {
        auto model = loaded.newModel();
        tal4objs_test::fillModel(*model, i);
        std::string key;
        loaded.models().Add(model, key);
    }
    ASSERT_TRUE(loaded.run().Save(loaded.path(), TAL4objs::pwAll));
    loaded.run().Compact();
    loaded.run().Dispose(true);
    const auto size = fs::file_size(loaded.path());
    ASSERT_GT(size, 274432u * 2);
    constexpr std::uintmax_t kPage = 4096;
    for (const std::uintmax_t cut : {size - kPage, size / 2 / kPage * kPage, std::uintmax_t{274432}, 4 * kPage, kPage}) {
        SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(size));
        const std::string path = dir.file("cut.evx");
        fs::copy_file(loaded.path(), path, fs::copy_options::overwrite_existing);
        fs::resize_file(path, cut);
        const std::string before = qlmtest::readFile(path);
        {
            qlmtest::HangWatchdog guard(5s, "opening a run cut at " + std::to_string(cut) + " bytes");
            TAL4objs::Run run;
            std::string description;
            bool opened = true;
            const int error = qlmtest::errorNumber([&] { opened = run.Load(path, true); }, &description);
            // The file does not open: the run loads nothing from it.
            EXPECT_EQ(error, 0) << description;
            EXPECT_FALSE(opened);
            run.Dispose(true);
        }
        EXPECT_EQ(qlmtest::readFile(path), before);
    }
}

}  // namespace
