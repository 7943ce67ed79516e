// A run of the older format opens through the converter into a new working
// copy, starts changed, and is only written over the older file when the
// user agrees to both questions.

#include "WorkbenchFixture.h"

#include "OlderRunFile.h"

#include "TAL4BaseControl/navigator/RunLoadHelper.h"
#include "TAL4BaseControl/run/ctlRun.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "qlm/Component.h"
#include "qlmt4Converter/Converter.h"
#include "qlm/NativeLibrary.h"
#include "TAL3FF.h"

#include <array>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace wb {
namespace {

// Stands in for the run-file converter: the "older" file names the run it
// converts to on its first line.
class FakeConverter : public qlm::Object, public TAL4BaseControl::IRunConverter {
public:
    bool Convert(const std::string& oldPath, const std::string& newPath, std::string& error) override
    {
        const std::string from = qlmtest::readFile(oldPath);
        const std::string source = from.substr(0, from.find('\n'));
        if (!fs::exists(source)) {
            error = "no run inside";
            return false;
        }
        fs::copy_file(source, newPath, fs::copy_options::overwrite_existing);
        return true;
    }
};

class ConvertedRun : public Workbench {
protected:
    void SetUp() override
    {
        Workbench::SetUp();
        qlm::Registry::instance().add<FakeConverter>("qlmt4Converter.Converter");
        fs::copy_file(data_ / "templates" / "Empty.evx", data_ / "templates" / "ConversionTemplate.db",
                      fs::copy_options::overwrite_existing);
        older_ = (docs_ / "Orbits.evr").string();
        qlmtest::writeFile(older_, sampleRun() + "\nolder run file\n");
        olderBytes_ = qlmtest::readFile(older_);
    }
    std::string older_, olderBytes_;
};

TEST_F(ConvertedRun, OpensChangedAndClosingAsksBothQuestions)
{
    start();
    ASSERT_GT(openThroughMenu(older_), 0);
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(run->IsConverted());
    EXPECT_TRUE(run->IsDirty());
    EXPECT_EQ(run->OriginalPath(), older_);
    EXPECT_EQ(qlmtest::readFile(older_), olderBytes_) << "the older file is not touched by opening";

    // Save: the converted question first; No leaves it unsaved.
    prompt_->answers = {7};
    chooseMenu(57603);
    ASSERT_EQ(prompt_->shown.size(), 1u);
    EXPECT_EQ(prompt_->shown[0].style, 35);
    EXPECT_NE(prompt_->shown[0].text.find("converted from the older file format"), std::string::npos);
    EXPECT_TRUE(run->IsDirty());
    EXPECT_EQ(qlmtest::readFile(older_), olderBytes_);

    // Close: Yes to saving, then No to replacing the older file.
    prompt_->shown.clear();
    prompt_->answers = {6, 7};
    prompt_->shots = {shotName("close-prompt-converted-1"), shotName("close-prompt-converted-2")};
    chooseMenu(57602);
    ASSERT_EQ(prompt_->shown.size(), 2u);
    EXPECT_EQ(prompt_->shown[1].style, 36);
    EXPECT_EQ(main().documents().Documents().Count(), 0);
    EXPECT_EQ(qlmtest::readFile(older_), olderBytes_) << "No kept the older file";
    EXPECT_TRUE(workingFiles().empty());
}

TEST_F(ConvertedRun, AConverterThatRefusesSaysWhyAndLeavesNothing)
{
    qlmtest::writeFile(older_, "/nowhere.evx\n");
    start();
    EXPECT_EQ(openThroughMenu(older_), 0);
    EXPECT_TRUE(prompt_->showed("It wasn't possible to convert this run.\r\nno run inside"));
    EXPECT_TRUE(workingFiles().empty());
}

}  // namespace
}  // namespace wb

// The real converter behind the navigator.
namespace wb {
namespace {

// Older files in these tests are snapshots of the older tables (SQLite
// files), which the navigator would take for current runs by their
// signature. So the file the user opens names the snapshot on its first
// line, and the converter under test converts that.
class SnapshotConverter : public qlm::Object, public TAL4BaseControl::IRunConverter {
public:
    bool Convert(const std::string& oldPath, const std::string& newPath, std::string& error) override
    {
        const std::string from = qlmtest::readFile(oldPath);
        return real_.Convert(from.substr(0, from.find('\n')), newPath, error);
    }
    std::string Warning() const override { return real_.Warning(); }

private:
    qlmt4Converter::Converter real_;
};

class RealConversion : public Workbench {
protected:
    void SetUp() override
    {
        Workbench::SetUp();
        qlm::Registry::instance().add<qlmt4Converter::Converter>("qlmt4Converter.Converter");
        snapshot_ = (docs_ / "Orbits.snapshot").string();
        older_ = (docs_ / "Orbits.evr").string();
    }
    void useSnapshots()
    {
        qlm::Registry::instance().add<SnapshotConverter>("qlmt4Converter.Converter");
        qlmtest::writeFile(older_, snapshot_ + "\nolder run file\n");
    }
    std::string snapshot_, older_;
};

TEST_F(RealConversion, AnOlderRunOpensLikeACurrentRunAndEvolvesOn)
{
    useSnapshots();
    olderrun::write(snapshot_, olderrun::functionFindingRun(20, true));
    start();
    ASSERT_GT(openThroughMenu(older_), 0);
    EXPECT_FALSE(prompt_->showed("It wasn't possible to convert this run."));
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(run->IsConverted());
    EXPECT_TRUE(run->IsDirty());
    EXPECT_EQ(run->Name(), "Orbits");
    ASSERT_EQ(run->RunModels()->count(), 2);
    const auto best = run->RunModels()->CurrentModel();
    ASSERT_NE(best, nullptr);
    std::vector<std::int32_t> sizes;
    best->GetModelGeneSize(sizes);
    EXPECT_EQ(sizes, (std::vector<std::int32_t>{3, 3, 1})) << "gene sizes computed";
    EXPECT_TRUE(best->IsTested(2)) << "the model with a testing fitness is tested on the testing set";
    EXPECT_NE(run->GetDataSet(1), nullptr);
    EXPECT_NE(run->GetDataSet(2), nullptr);
    // The converted model tests on both sets through the engine, from the
    // working copy the workbench uses.
    {
        const qlm::NativeLibrary engine(qlm::NativeLibrary::inLibraryFolder("TAL3FF"), "test");
        decltype(&TestingMainFF) testing = nullptr;
        engine.bind(testing, "TestingMainFF");
        std::vector<std::int32_t> codes;
        best->GetModel(codes);
        for (const std::int32_t set : {1, 2}) {
            SCOPED_TRACE(set);
            std::array<double, TAL3FF_RESULT_COUNT> results{};
            std::int32_t programSize = 0;
            ASSERT_EQ(testing(nullptr, set, 0, run->Path().c_str(), &programSize, results.data(), codes.data()), 0);
            EXPECT_GT(results[TAL3FF_RESULT_FITNESS], 0.0);
            EXPECT_EQ(programSize, 7);
        }
    }
    clickNode(runNode(run, 0));
    qlmtest::screenshot(*main().window(), shotName("converted-run-report"));

    // Evolution goes on from the Run panel, 40 generations.
    auto base = workspaceOf(run);
    ASSERT_NE(base, nullptr);
    auto runner = std::dynamic_pointer_cast<TAL4BaseControl::ctlRun>(base->panel("Run"));
    ASSERT_NE(runner, nullptr);
    clickNode(runNode(run, 4));
    auto* panel = runner->panel();
    ASSERT_TRUE(panel->isVisible());
    panel->cmbStopCondition->setFocus();
    QTest::keyClick(panel->cmbStopCondition, Qt::Key_Home);
    panel->txtStopValue->selectAll();
    QTest::keyClicks(panel->txtStopValue, "40");
    prompt_->answers = {6, 6, 6};
    QTest::mouseClick(panel->cmdEvolve, Qt::LeftButton);
    ASSERT_TRUE(run->HasModels());
    EXPECT_EQ(runner->controller().charts.best.size(), 41u)
        << (prompt_->shown.empty() ? std::string("no message") : prompt_->shown.back().text);
    qlmtest::screenshot(*main().window(), shotName("converted-run-evolved"));

    // Saving asks before the older file is replaced; then it is a current run.
    prompt_->shown.clear();
    prompt_->answers = {6};
    chooseMenu(57603);
    ASSERT_EQ(prompt_->shown.size(), 1u);
    EXPECT_EQ(prompt_->shown[0].style, 35);
    EXPECT_FALSE(run->IsConverted());
    EXPECT_FALSE(run->IsDirty());
    EXPECT_EQ(TAL4BaseControl::RunLoadHelper::GetRunFileVersion(older_), 4);
}

TEST_F(RealConversion, SaveAllAsksBeforeItReplacesAnOlderFile)
{
    useSnapshots();
    olderrun::write(snapshot_, olderrun::functionFindingRun(10));
    const std::string olderBytes = qlmtest::readFile(older_);
    start();
    ASSERT_GT(openThroughMenu(older_), 0);
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    prompt_->shown.clear();
    prompt_->answers = {7};
    chooseMenu(1097);
    ASSERT_EQ(prompt_->shown.size(), 1u);
    EXPECT_NE(prompt_->shown[0].text.find("converted from the older file format"), std::string::npos);
    EXPECT_TRUE(qlmtest::readFile(older_) == olderBytes) << "No kept the older file";
    EXPECT_TRUE(run->IsConverted());
    prompt_->answers = {6};
    chooseMenu(1097);
    EXPECT_EQ(TAL4BaseControl::RunLoadHelper::GetRunFileVersion(older_), 4);
    EXPECT_FALSE(run->IsDirty());
}

TEST_F(RealConversion, WhatCouldNotBeRecomputedIsToldAndTheRunOpens)
{
    useSnapshots();
    // Model 1's chromosome names a function the set does not have.
    std::vector<std::int32_t> broken(27, -1);
    broken[0] = 77;
    olderrun::write(snapshot_, olderrun::functionFindingRun(10) + "UPDATE Models SET Items = " +
                                   olderrun::q(olderrun::items(broken, 4, 5, 3)) + " WHERE Id = 1;");
    start();
    prompt_->shots = {shotName("converted-run-warning")};
    ASSERT_GT(openThroughMenu(older_), 0);
    EXPECT_TRUE(prompt_->showed("The statistics of model 1 could not be recomputed; test it again before relying on them."));
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->RunModels()->count(), 2);
}

TEST_F(RealConversion, FilesThatCannotBeConvertedSayWhy)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"Cut.mdb", std::string("\0\1\0\0Standard Jet DB\0\1\0\0\0", 24) + std::string(200, 'x'),
         "It wasn't possible to convert this run.\r\nThe run file of the older format is truncated: its first page is "
         "incomplete."},
        {"Later.accdb", std::string("\0\1\0\0Standard ACE DB\0\2\0\0\0", 24) + std::string(4096, '\0'),
         "It wasn't possible to convert this run.\r\nThe file is a database of a later Access format, not a run file "
         "of the older format."},
        // Files of no run format: nothing was asked to be converted. They are
        // told with the words of a run that does not open, and what the file is.
        {"Notes.evx", "some notes\n", "Invalid evx file.\r\nThe file is not a run file."},
        {"Iris.evx", qlmtest::readFile("/usr/lib/python3/dist-packages/sklearn/datasets/data/iris.csv"),
         "Invalid evx file.\r\nThe file is not a run file."},
        {"Nothing.evx", "", "Invalid evx file.\r\nThe file is empty: it is not a run file."},
        {"Second.xml", "<?xml version=\"1.0\"?>\n<Tarnwik><TAL><VERSION>2.0</VERSION></TAL></Tarnwik>\n",
         "This run file is of an older XML format that cannot be converted."},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (docs_ / c.name).string();
        qlmtest::writeFile(path, c.bytes);
        prompt_->shown.clear();
        EXPECT_EQ(openThroughMenu(path), 0);
        ASSERT_EQ(prompt_->shown.size(), 1u);
        EXPECT_EQ(prompt_->shown[0].text, c.message);
        EXPECT_TRUE(qlmtest::readFile(path) == c.bytes);
        EXPECT_TRUE(workingFiles().empty());
    }
    EXPECT_EQ(main().documents().Documents().Count(), 0);
}

}  // namespace
}  // namespace wb
