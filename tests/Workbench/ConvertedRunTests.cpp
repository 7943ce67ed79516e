// A run of the older format opens through the converter into a new working
// copy, starts changed, and is only written over the older file when the
// user agrees to both questions.

#include "WorkbenchFixture.h"

#include "TAL4BaseControl/RunLoadHelper.h"
#include "TAL4objs/Run.h"
#include "qlm/Component.h"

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
