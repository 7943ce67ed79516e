// The seed change works on a copy of the run that the dialog edits; the copy
// is gone afterwards whatever the dialog answered.

#include "WorkbenchFixture.h"

#include "TAL4BaseControl/navigator/AboutDialogs.h"
#include "TAL4BaseControl/run/RunController.h"
#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4BaseControl/run/ctlRun.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace wb {
namespace {

// A dialog that edits the copy as the test says and answers OK or Cancel.
class ScriptedSeedDialog : public TAL4BaseControl::ISeedDialog {
public:
    ScriptedSeedDialog(bool ok, std::function<void(TAL4objs::Run&)> edit) : ok_(ok), edit_(std::move(edit)) {}
    // The dialog shares ownership of the run it is handed, so the edit in ShowModal changes the
    // very object the caller goes on to read.
    void Init(const std::shared_ptr<TAL4objs::Run>& run) override { run_ = run; }
    // Opens no window: the edit runs at once and the call returns. The path and the file's
    // existence are noted here because this is the moment the copy must be on disk; the tests look
    // for its absence only after the command has ended.
    void ShowModal(QWidget*) override
    {
        copyPath = run_->Path();
        copyExisted = fs::exists(copyPath);
        // An empty edit stands for a user who presses OK without touching anything; calling an
        // empty std::function would throw.
        if (edit_) edit_(*run_);
    }
    bool OKPressed() const override { return ok_; }
    // Static because the factory makes the dialog inside the command and the test holds no pointer
    // to it. The values outlive a test, so they mean something only after a dialog has been shown.
    static inline std::string copyPath;
    static inline bool copyExisted = false;

private:
    bool ok_;
    std::function<void(TAL4objs::Run&)> edit_;
    std::shared_ptr<TAL4objs::Run> run_;
};

class SeedChange : public Workbench {
protected:
    void TearDown() override
    {
        // The factory is set through a free function and not held by the fixture, so it is taken
        // out here before the workbench goes down.
        TAL4BaseControl::SetSeedDialogFactory(nullptr);
        Workbench::TearDown();
    }
    // Evolves the open run for a few generations from its panel.
    void evolve(const std::shared_ptr<TAL4objs::Run>& run)
    {
        auto runner = std::dynamic_pointer_cast<TAL4BaseControl::ctlRun>(workspaceOf(run)->panel("Run"));
        // ASSERT macros return from the function they stand in, so this helper has to be void, and
        // a failure ends evolve but not the calling test.
        ASSERT_NE(runner, nullptr);
        clickNode(runNode(run, 4));
        auto* panel = runner->panel();
        panel->cmbStopCondition->setFocus();
        // Home moves to the first stop condition, whatever was chosen before; selecting the old
        // value first makes the typed 30 replace it instead of being added to it.
        QTest::keyClick(panel->cmbStopCondition, Qt::Key_Home);
        panel->txtStopValue->selectAll();
        QTest::keyClicks(panel->txtStopValue, "30");
        QTest::mouseClick(panel->cmdEvolve, Qt::LeftButton);
        ASSERT_TRUE(run->HasModels());
    }
};

TEST_F(SeedChange, CancelLeavesTheRunAsItWasAndTheCopyIsGone)
{
    start(sampleRun());
    auto run = onlyRun();
    evolve(run);
    // evolve has made sure there are models, so clearing the copy would show up as a changed count
    // if the edit reached the open run.
    const auto models = run->RunModels()->count();
    TAL4BaseControl::SetSeedDialogFactory([](std::int32_t) {
        return std::make_shared<ScriptedSeedDialog>(false, [](TAL4objs::Run& copy) { copy.RunModels()->Clear(); });
    });
    chooseMenu(1022);
    EXPECT_TRUE(ScriptedSeedDialog::copyExisted);
    EXPECT_EQ(ScriptedSeedDialog::copyPath, run->Path() + ".clone");
    EXPECT_FALSE(fs::exists(ScriptedSeedDialog::copyPath));
    EXPECT_EQ(run->RunModels()->count(), models);
    EXPECT_TRUE(prompt_->shown.empty());
}

TEST_F(SeedChange, AnEditedModelWithAnotherGeneCountReplacesTheModels)
{
    start(sampleRun());
    auto run = onlyRun();
    evolve(run);
    // Both figures are taken by value before the command, since afterwards the current model may
    // be another object.
    const std::int32_t genes = run->RunModels()->CurrentModel()->Genes();
    const double fitness = run->RunModels()->CurrentModel()->TrainingFitness();
    TAL4BaseControl::SetSeedDialogFactory([](std::int32_t algorithm) {
        EXPECT_EQ(algorithm, 0);
        return std::make_shared<ScriptedSeedDialog>(true, [](TAL4objs::Run& copy) {
            ASSERT_TRUE(copy.RunModels()->CurrentModel()->AddNeutralGene());
        });
    });
    chooseMenu(1022);
    EXPECT_FALSE(fs::exists(ScriptedSeedDialog::copyPath));
    ASSERT_EQ(run->RunModels()->count(), 1);
    auto model = run->RunModels()->CurrentModel();
    EXPECT_EQ(model->Id(), 1);
    EXPECT_EQ(model->Genes(), genes + 1);
    EXPECT_TRUE(model->Selected());
    EXPECT_DOUBLE_EQ(model->TrainingFitness(), fitness) << "a neutral gene leaves the figures as they were";
    // The run's gene setting has to follow the model: with 3 genes before, both the model and the
    // parameter must say 4.
    EXPECT_EQ(TAL4BaseControl::RunHelper::GetRunParameterLong("set_gen#Genes", *run), genes + 1);
    EXPECT_TRUE(run->IsDirty());
}

TEST_F(SeedChange, AFailingEditIsReportedAndTheCopyIsStillRemoved)
{
    start(sampleRun());
    auto run = onlyRun();
    // No model in the run: an OK has nothing to take over.
    TAL4BaseControl::SetSeedDialogFactory(
        [](std::int32_t) { return std::make_shared<ScriptedSeedDialog>(true, nullptr); });
    chooseMenu(1022);
    EXPECT_TRUE(prompt_->showed("The seed model could not be changed."));
    EXPECT_FALSE(fs::exists(run->Path() + ".clone"));
    // The run's own file must be the sole working file left, which also rules out leftovers under
    // a name other than .clone.
    EXPECT_EQ(workingFiles(), std::vector<std::string>{run->Path()});
}

TEST_F(SeedChange, ANeutralGeneKeepsOnlyTheCurrentModelWithOneGeneMore)
{
    start(sampleRun());
    auto run = onlyRun();
    evolve(run);
    auto current = run->RunModels()->CurrentModel();
    const std::int32_t genes = current->Genes();
    chooseMenu(1087);
    // The streamed text is evaluated only when the expectation fails, and then the list is not
    // empty, so front() is valid.
    EXPECT_TRUE(prompt_->shown.empty()) << prompt_->shown.front().text;
    ASSERT_EQ(run->RunModels()->count(), 1);
    // Compares pointers: the model held since before the command is still the current one, and it
    // gained the gene in place.
    EXPECT_EQ(run->RunModels()->CurrentModel(), current);
    EXPECT_EQ(current->Genes(), genes + 1);
    EXPECT_EQ(TAL4BaseControl::RunHelper::GetRunParameterLong("set_gen#Genes", *run), genes + 1);
    EXPECT_TRUE(run->IsDirty());
}

}  // namespace
}  // namespace wb
