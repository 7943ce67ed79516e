// Saves of a run killed at every step, and saves on a full disk: the file
// is always either the run before the save or the run after it, complete
// and sound; a save that cannot finish says so and leaves the file as it
// was.
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"

#include "ModelRuns.h"
#include "TestRuns.h"
#include "qlm/Component.h"
#include "qlm/Error.h"
#include "qlmtest/CrashTesting.h"
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include <unistd.h>

using namespace TAL4objs;
using TAL4objs::Run;  // not testing::Test::Run
namespace crash = qlmtest::crash;

namespace {

// A run with both data sets, five models with constants, labels on the
// training set and a function set of four.
qlm::RunFixture richRun()
{
    qlm::RunFixture f = tal4objs_test::modelRun(3, 2, true);
    f.set("data#UseTestSet", 1).testingSet({{5, 5, 5, 10}, {6, 1, 1, 7}});
    std::vector<std::vector<double>> rows;
    for (int i = 0; i < 60; ++i) rows.push_back({i * 0.5, i * 1.5, i % 7 * 1.0, i * 2.5});
    f.trainingSet(rows);
    return f;
}

void fillModels(Run& run, int n, int generationBase)
{
    for (int i = 0; i < n; ++i) {
        auto model = run.RunModels()->CreateModel(&run);
        tal4objs_test::fillModel(*model, i);
        model->setGenerations(generationBase + 10 * i + 1);
        model->setSelected(i == n - 1);
    }
}

std::string memoryText(int rows, int offset)
{
    std::string text;
    for (int i = 0; i < rows; ++i)
        text += std::to_string(i + offset) + " " + std::to_string(2 * i) + " " + std::to_string(i % 3) + " " +
                std::to_string(i * 7 + offset) + "\n";
    return text;
}

// Enciphered model items differ from save to save (a random salt); their
// length does not. Whether they still decipher is checked by loading the run.
std::string cellOf(const std::string& table, const std::string& column, const std::string& value)
{
    if (table == "Models" && column == "Items") return "items of " + std::to_string(value.size()) + " bytes";
    return value;
}

// One save to test: what is changed in memory before it (unmeasured), and
// the save itself (measured: killed, or limited).
struct SaveCase {
    const char* name;
    std::function<void(Run&)> change;
    std::function<void(Run&)> save;
};

std::vector<SaveCase> saveCases(const std::string& dataFile)
{
    auto item = [](std::int32_t index, const char* symbol, std::int32_t arity) {
        FunctionItem f;
        f.Index = index;
        f.Name = symbol;
        f.symbol = symbol;
        f.Arity = arity;
        f.Checked = true;
        return f;
    };
    auto parameters = [](Run& run) {
        run.Parameters()->SetValueEx("set_gop#Mutation", 5, 0.05);
        run.Parameters()->SetValueEx("run_gen#Author", 8, std::string(3000, 'a') + " O'Neil");
        run.Parameters()->SetValueEx("run_gen#Comments", 8, std::string(9000, 'c'));
        run.setHashCode("changed");
    };
    auto functions = [item](Run& run) {
        run.FunctionSet()->AddFunction(item(4, "Sqrt", 1), ftNative);
        run.FunctionSet()->AddFunction(item(5, "Exp", 1), ftNative);
    };
    auto models = [](Run& run) {
        run.RunModels()->Clear();
        fillModels(run, 12, 100);
    };
    auto setData = [](std::int32_t setType, int rows) {
        return [=](Run& run) {
            auto memory = qlm::createObject("TAL4DataManager.InMemorySet");
            std::string text = memoryText(rows, 3);
            qlm::require<TALInterfaces::IDataSet>(memory, "IDataSet")->ParseString(text, 0, false, setType, 0);
            run.SetDataSet(memory, setType);
        };
    };
    return {
        {"parameters", parameters, [](Run& run) { run.Save(run.Path(), pwParameters); }},
        {"function set", functions, [](Run& run) { run.Save(run.Path(), pwFunctionSet); }},
        {"models", models, [](Run& run) { run.Save(run.Path(), pwModels); }},
        {"selection", [](Run& run) { run.RunModels()->Item(qlm::Variant(1))->setSelected(true); },
         [](Run& run) { run.Save(run.Path(), pwModelsUpdateSelected); }},
        {"everything",
         [=](Run& run) {
             parameters(run);
             functions(run);
             run.RunModels()->Clear();
             fillModels(run, 6, 100);
         },
         [](Run& run) { run.Save(run.Path(), pwAll); }},
        {"training set copied in", [](Run&) {}, setData(1, 900)},
        {"testing set copied in", [](Run&) {}, setData(2, 300)},
        {"data set replaced from a file", [](Run&) {},
         [dataFile](Run& run) {
             qlm::require<TALInterfaces::IDataSet>(run.GetDataSet(1), "IDataSet")->Replace(dataFile, 2, true);
         }},
        {"data set parsed from a file with labels", [](Run&) {},
         [dataFile](Run& run) {
             qlm::require<TALInterfaces::IDataSet>(run.GetDataSet(1), "IDataSet")->Parse(dataFile, 2, true, 1, 0);
         }},
    };
}

std::shared_ptr<Run> loadedRun(const std::string& path)
{
    auto run = std::make_shared<Run>();
    if (!run->Load(path, true)) throw std::runtime_error("the run does not load: " + path);
    return run;
}

// One test per save, so that each stays short (also under the sanitizers).
class CrashSafety : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        original = dir.file("original.evx");
        richRun().write(original);
        // Five stored models and labels, as a real run has them.
        auto run = loadedRun(original);
        fillModels(*run, 5, 0);
        std::string labels = "x y z target";
        qlm::require<TALInterfaces::IDataSet>(run->GetDataSet(1), "IDataSet")->SetLabels(labels);
        if (!run->Save(original, pwAll)) throw std::runtime_error("cannot save the original run");
        run->Dispose(true);
        std::string data = "alpha,beta,gamma,delta\n";
        data += memoryText(400, 11);
        for (char& c : data)
            if (c == ' ') c = ',';
        dataFile = dir.file("replacement.csv");
        qlmtest::writeFile(dataFile, data);
    }

    // A fresh copy of the original run under a new name (a killed save may
    // leave a journal beside its own copy; it must never meet another).
    std::string freshCopy(const std::string& name)
    {
        const std::string path = dir.file(name);
        std::filesystem::copy_file(original, path, std::filesystem::copy_options::overwrite_existing);
        return path;
    }

    // In a child: loads the run, changes it, then saves it measured; a kill
    // armed at the step after the last one comes as the save returns.
    static void runSave(const std::string& path, const SaveCase& c, const std::function<void()>& measured,
                        long killAt = -1)
    {
        crash::installCountingVfs();
        auto run = loadedRun(path);
        c.change(*run);
        measured();
        try {
            c.save(*run);
        } catch (const qlm::Error& e) {
            throw std::runtime_error("error " + std::to_string(e.number()) + ": " + e.description());
        }
        if (killAt >= 0 && crash::stepsCounted() == killAt) ::kill(::getpid(), SIGKILL);
    }

    // The save this test is about.
    SaveCase save() const
    {
        for (const SaveCase& c : saveCases(dataFile))
            if (c.name == GetParam()) return c;
        throw std::runtime_error("no save named " + GetParam());
    }

    // The save with little room, then more, until it fits: placed(room)
    // puts a copy of the original where it will be saved, limit(room) runs
    // in the child before the save. A save that fails must say so and leave
    // the file as it was; one that succeeds must leave the new run.
    void fullDiskSweep(std::uint64_t fineStep, const std::function<std::string(std::uint64_t)>& placed,
                       const std::function<void(std::uint64_t)>& limit)
    {
        const std::string before = crash::fingerprint(freshCopy("before.evx"), cellOf);
        const auto size = static_cast<std::uint64_t>(std::filesystem::file_size(original));
        int failures = 0;
        {
            const SaveCase c = save();
            const std::string whole = freshCopy("whole.evx");
            ASSERT_EQ(crash::inChild([&] { runSave(whole, c, [] {}); }).exitCode, 0);
            const std::string after = crash::fingerprint(whole, cellOf);
            bool succeeded = false;
            for (std::uint64_t room = 0; room <= size + (1u << 20) && !succeeded;
                 room += room < size ? fineStep : 65536) {
                SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
                const std::string path = placed(room);
                const crash::ChildResult r = crash::inChild([&] { runSave(path, c, [&] { limit(room); }); });
                const std::string found = crash::fingerprint(path, cellOf);
                ASSERT_EQ(crash::integrityOf(found), "ok");
                if (r.exitCode == 0) {
                    EXPECT_EQ(found, after) << "the save said it succeeded";
                    succeeded = true;
                } else {
                    // The child hands a failed save's error over as its report.
                    ASSERT_EQ(r.exitCode, 1) << r.report;
                    EXPECT_NE(r.report.find("error "), std::string::npos) << r.report;
                    EXPECT_EQ(found, before) << "a failed save changed the file: " << r.report;
                    ++failures;
                }
            }
            EXPECT_TRUE(succeeded) << "the save never fitted";
        }
        EXPECT_GT(failures, 0);
    }

    qlmtest::TempDir dir;
    std::string original;
    std::string dataFile;
};

}  // namespace

TEST_P(CrashSafety, KilledAtAnyStepTheFileIsTheOldRunOrTheNew)
{
    const std::string before = crash::fingerprint(freshCopy("before.evx"), cellOf);
    ASSERT_EQ(crash::integrityOf(before), "ok");
    int kills = 0;
    {
        const SaveCase c = save();
        // The complete save, counting its steps.
        const std::string whole = freshCopy("whole.evx");
        const crash::ChildResult done = crash::inChild([&] { runSave(whole, c, [] { crash::killAtStep(-1); }); });
        ASSERT_EQ(done.exitCode, 0) << done.report;
        ASSERT_GT(done.steps, 3);
        const std::string after = crash::fingerprint(whole, cellOf);
        ASSERT_EQ(crash::integrityOf(after), "ok");
        ASSERT_NE(after, before) << "the save changes nothing";
        const std::int32_t newModels = [&] {
            auto run = loadedRun(whole);
            const std::int32_t n = run->RunModels()->count();
            run->Dispose(true);
            return n;
        }();

        int old = 0, fresh = 0;
        for (long step = 0; step <= done.steps; ++step) {
            SCOPED_TRACE("killed at step " + std::to_string(step) + " of " + std::to_string(done.steps));
            const std::string path = freshCopy("killed" + std::to_string(kills) + ".evx");
            const crash::ChildResult killed =
                crash::inChild([&] { runSave(path, c, [step] { crash::killAtStep(step); }, step); });
            ASSERT_TRUE(killed.killed) << "exit " << killed.exitCode << ": " << killed.report;
            ++kills;
            const std::string found = crash::fingerprint(path, cellOf);
            ASSERT_EQ(crash::integrityOf(found), "ok");
            const bool isOld = found == before, isNew = found == after;
            ASSERT_TRUE(isOld || isNew) << "neither the old run nor the new one:\n" << found;
            (isOld ? old : fresh) += 1;
            // And it opens as a run, its models deciphering (the old run's
            // rows are the original's, so once is enough for it).
            if (isNew || old == 1) {
                auto reopened = loadedRun(path);
                EXPECT_EQ(reopened->RunModels()->count(), isOld ? 5 : newModels);
                reopened->Dispose(true);
            }
            std::filesystem::remove(path);
        }
        // The kills before the journal goes find the old run, the one after
        // the save the new.
        EXPECT_GT(old, 0);
        EXPECT_GT(fresh, 0);
        std::filesystem::remove(whole);
    }
    RecordProperty("kills", kills);
    std::printf("[ CRASH    ] %s: %d kills\n", GetParam().c_str(), kills);
}

TEST_P(CrashSafety, OnAFullDiskTheSaveFailsWithANumberAndTheFileStaysAsItWas)
{
    // Files may grow to `room` bytes, the journal as much as the run file.
    fullDiskSweep(2048, [&](std::uint64_t) { return freshCopy("limited.evx"); },
                  [](std::uint64_t room) { crash::limitFileSize(room); });
}

TEST_P(CrashSafety, OnAFullTmpfsTheSaveFailsWithANumberAndTheFileStaysAsItWas)
{
    crash::SmallDisk disk(16u << 20);
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (the file-size limit test covers the full disk)";
    // `room` bytes are free on the disk beside the run file.
    fullDiskSweep(
        4096,
        [&](std::uint64_t room) {
            disk.clear();
            std::filesystem::copy_file(original, disk.file("run.evx"));
            disk.leaveFree(room);
            return disk.file("run.evx");
        },
        [](std::uint64_t) {});
    disk.clear();
}

INSTANTIATE_TEST_SUITE_P(Saves, CrashSafety,
                         ::testing::Values("parameters", "function set", "models", "selection", "everything",
                                           "training set copied in", "testing set copied in",
                                           "data set replaced from a file", "data set parsed from a file with labels"),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                             std::string name = param.param;
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });
