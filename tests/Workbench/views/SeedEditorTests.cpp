// The seed editor through the navigator's Change Seed: a gene edited, Test,
// OK; the open run's current model is the edited one and is saved. Cancel
// leaves the run as it was.

#include "WorkbenchFixture.h"

#include "TAL4BaseControl/code/frmChangeSeed.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"

#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace wb {
namespace {

// y = x^2 + x exactly: gene 1 x * x, gene 2 x.
const QString kSeed = QStringLiteral("*.d0.d0.d0.d0.d0.d0.d0.d0\n+\nd0.d0.d0.d0.d0.d0.d0.d0.d0");

// One gene a line, so the text can be compared with kSeed once the line ends agree.
std::string karva(TAL4objs::Run& run) { return run.RunModels()->CurrentModel()->ToKarva(TAL4objs::BreakGenes); }

class SeedEditing : public Workbench {
protected:
    void SetUp() override
    {
        Workbench::SetUp();
        // With the editors installed, Change Seed opens a real frmChangeSeed, which the tests
        // drive through whenModalShows.
        TAL4BaseControl::InstallSeedEditors();
    }
};

TEST_F(SeedEditing, EditTestAndOKChangeTheOpenRunsModelAndSaveIt)
{
    start(fixtureRun("seed.evx", true));
    auto run = onlyRun();
    ASSERT_TRUE(run->HasModels());
    QString shown;
    bool plainEditor = false;
    // Registered before the menu command because that command does not return until the dialog has
    // closed. The locals captured by reference are therefore still alive when the handler runs.
    whenModalShows([&](QWidget& w) {
        auto* dialog = qobject_cast<TAL4BaseControl::frmChangeSeed*>(&w);
        ASSERT_NE(dialog, nullptr);
        // The cast above accepts the dialog as a frmChangeSeed; a null result here adds that it is
        // not the Rand editor.
        plainEditor = qobject_cast<TAL4BaseControl::frmChangeSeedRand*>(&w) == nullptr;
        dialog->txtModel->setFocus();
        dialog->txtModel->selectAll();
        QTest::keyClick(dialog->txtModel, Qt::Key_Delete);
        for (const QString& line : kSeed.split('\n')) {
            // Return goes in front of every line but the first: kSeed's three lines take two
            // Returns, and the text gets no blank line at either end.
            if (!dialog->txtModel->toPlainText().isEmpty()) QTest::keyClick(dialog->txtModel, Qt::Key_Return);
            QTest::keyClicks(dialog->txtModel, line);
        }
        QTest::mouseClick(dialog->cmdTest, Qt::LeftButton);
        // The message is copied out before OK closes the dialog.
        shown = dialog->message();
        qlmtest::screenshot(*dialog, shotName("seed-editor-from-navigator"));
        QTest::mouseClick(dialog->OKButton, Qt::LeftButton);
    });
    chooseMenu(1022);
    EXPECT_TRUE(plainEditor) << "algorithm 0 gets the plain editor";
    ASSERT_TRUE(shown.startsWith("Seed is correct. Fitness: ")) << shown.toStdString();
    EXPECT_TRUE(prompt_->shown.empty()) << prompt_->shown.front().text;
    EXPECT_EQ(QString::fromStdString(karva(*run)).replace("\r\n", "\n"), kSeed);
    auto model = run->RunModels()->CurrentModel();
    bool ok = false;
    EXPECT_NEAR(model->TrainingFitness(), QLocale().toDouble(shown.mid(26), &ok), 1e-6)
        << "the model carries the fitness of its own test";
    EXPECT_TRUE(ok);
    // The run still counts as changed although its working copy has been written, as the reload
    // below shows.
    EXPECT_TRUE(run->IsDirty());
    EXPECT_FALSE(fs::exists(run->Path() + ".clone"));
    // The working copy on disk holds the edited model.
    TAL4objs::Run reread;
    ASSERT_TRUE(reread.Load(run->Path(), false));
    EXPECT_EQ(karva(reread), karva(*run));
}

TEST_F(SeedEditing, CancelLeavesTheModelAsItWas)
{
    start(fixtureRun("seed.evx", true));
    auto run = onlyRun();
    // Text and fitness are kept as values, so a later change to the model cannot alter what it is
    // compared with.
    const std::string before = karva(*run);
    const double fitness = run->RunModels()->CurrentModel()->TrainingFitness();
    whenModalShows([&](QWidget& w) {
        auto* dialog = qobject_cast<TAL4BaseControl::frmChangeSeed*>(&w);
        ASSERT_NE(dialog, nullptr);
        dialog->txtModel->setPlainText(kSeed);
        // Test runs before Cancel to show that evaluating the edited seed does not by itself reach
        // the open run.
        QTest::mouseClick(dialog->cmdTest, Qt::LeftButton);
        QTest::mouseClick(dialog->CancelButton, Qt::LeftButton);
    });
    chooseMenu(1022);
    EXPECT_EQ(karva(*run), before);
    EXPECT_DOUBLE_EQ(run->RunModels()->CurrentModel()->TrainingFitness(), fitness);
    EXPECT_FALSE(fs::exists(run->Path() + ".clone"));
}

}  // namespace
}  // namespace wb
