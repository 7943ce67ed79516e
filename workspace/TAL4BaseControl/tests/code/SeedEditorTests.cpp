// The seed editors as a person uses them: the seed text edited and tested,
// neutral genes added, OK and Cancel, the toolbar's edit commands, and the
// random constants of a gene edited in the grid; the real engines test the
// seeds.
#include "CodeRuns.h"

#include "TAL4BaseControl/shared/ClipBoardHelpers.h"
#include "TAL4BaseControl/engine/EngineAccess.h"
#include "TAL4BaseControl/code/JSGrid.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/code/frmChangeSeed.h"

#include "CoreInterfaces/CoreInterfaces.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4objs/Types.h"
#include "qlm/Component.h"

#include <QApplication>
#include <QGuiApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using TAL4BaseControl::frmChangeSeed;
using TAL4BaseControl::frmChangeSeedRand;

namespace {

// Opens either seed editor on a run and types into it. The dialogs work on the run's current
// model, so the tests read results both from the widgets and from RunModels()->CurrentModel().
class SeedEditor : public coderuns::WithShippedServices {
protected:
    // Init fills the dialog from the run before it is shown, and the window is made active so that
    // focus and keys reach its widgets. The check is an EXPECT because GoogleTest's ASSERT macros
    // return without a value, which a function with a result cannot do. The caller owns the
    // dialog.
    template <class Dialog>
    std::unique_ptr<Dialog> open(const std::shared_ptr<TAL4objs::Run>& run)
    {
        auto dialog = std::make_unique<Dialog>();
        dialog->Init(run);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        dialog->activateWindow();
        QApplication::setActiveWindow(dialog.get());
        return dialog;
    }
    // Replaces the whole seed through key events. Return is pressed between lines but not after
    // the last, so a seed of two genes and a linking line takes two Returns and leaves no empty
    // line at the end. An empty text splits into one empty line, which types nothing, so the box
    // just stays cleared.
    static void setSeed(frmChangeSeed& d, const QString& text)
    {
        d.txtModel->setFocus();
        d.txtModel->selectAll();
        QTest::keyClick(d.txtModel, Qt::Key_Delete);
        // Typed as a person would: one line after another.
        const QStringList lines = text.split("\r\n");
        for (int i = 0; i < lines.size(); ++i) {
            QTest::keyClicks(d.txtModel, lines[i]);
            if (i + 1 < lines.size()) QTest::keyClick(d.txtModel, Qt::Key_Return);
        }
    }
};

// A model set directly (no engine test) on a run of the given shape.
std::shared_ptr<TAL4objs::Run> shapedRun(qlmtest::TempDir& dir, int head, int genes, int linking, int category = 0)
{
    auto f = coderuns::fixture(0, genes, head);
    f.set("set_gen#LinkingFunction", linking).set("set_gen#ProblemCategory", category);
    const std::string path = dir.file("shape.evx");
    f.write(path);
    auto run = std::make_shared<TAL4objs::Run>();
    // Throws because the function returns a run and cannot use ASSERT; GoogleTest reports the
    // exception as a failure of the calling test.
    if (!run->Load(path, true)) throw std::runtime_error("cannot load");
    auto model = run->RunModels()->CreateModel(run.get());
    // A gene takes 2 x head + 1 positions, so gene g starts at g times that length: with head 4
    // the genes start at 0, 9, 18. Those first positions get code 0 and the others keep -1.
    const int length = genes * (2 * head + 1);
    std::vector<std::int32_t> codes(static_cast<std::size_t>(length), -1);
    for (int g = 0; g < genes; ++g) codes[static_cast<std::size_t>(g * (2 * head + 1))] = 0;
    model->SetModel(codes);
    std::vector<std::int32_t> sizes(static_cast<std::size_t>(genes), 3);
    model->SetGeneSizes(sizes);
    // Must come before a dialog is opened on the run, since the dialog shows the current model.
    run->RunModels()->SetModelCurrent(model->Id());
    return run;
}

}  // namespace

TEST_F(SeedEditor, TestShowsTheParsedModelAndItsFitness)
{
    coderuns::CodeRun r(0);
    auto d = open<frmChangeSeed>(r.run);
    EXPECT_EQ(d->windowTitle(), "Change Seed");
    EXPECT_EQ(d->lblGenes->text(), "2");
    EXPECT_EQ(d->lblHead->text(), "4");
    EXPECT_EQ(d->lblLinkingFunction->text(), "+");
    EXPECT_EQ(d->txtModel->toPlainText().toStdString() + "\n",
              QString::fromStdString(coderuns::seedOf(0)).replace("\r\n", "\n").toStdString() + "\n");
    qlmtest::screenshot(*d, "seed-editor-loaded");

    // A short first gene: the missing symbols become d0.
    setSeed(*d, "*.d5.d5\r\n+\r\n-.d5.d12.d0.d0.d0.d0.d0.d0");
    // With head 4 a gene has 9 symbols. The first gene has 3, so Test adds six d0 and writes the
    // completed seed back into the box; the second already has its 9.
    QTest::mouseClick(d->cmdTest, Qt::LeftButton);
    ASSERT_FALSE(d->messageIsError()) << d->message().toStdString();
    EXPECT_TRUE(d->message().startsWith("Seed is correct. Fitness: ")) << d->message().toStdString();
    EXPECT_TRUE(d->txtModel->toPlainText().startsWith("*.d5.d5.d0.d0.d0.d0.d0.d0"));
    EXPECT_EQ(d->lblProgramSize->text(), QString::number(r.run->RunModels()->CurrentModel()->ProgramSize()));
    // The text before the number, "Seed is correct. Fitness: ", is 26 characters long. The rest is
    // parsed with the locale because the message shows the number in the user's form.
    const QString fitness = d->message().mid(26);
    bool ok = false;
    EXPECT_NEAR(QLocale().toDouble(fitness, &ok), r.run->RunModels()->CurrentModel()->TrainingFitness(), 1e-9);
    EXPECT_TRUE(ok);
    qlmtest::screenshot(*d, "seed-editor-tested-" + QGuiApplication::platformName().toStdString());

    // Empty: red, and OK says "Invalid seed." and stays.
    setSeed(*d, "");
    QTest::mouseClick(d->cmdTest, Qt::LeftButton);
    EXPECT_EQ(d->message(), "Seed is empty.");
    EXPECT_TRUE(d->messageIsError());
    // OK checks the seed itself: a bad one brings up the prompt and leaves the dialog open with
    // OKPressed still false.
    QTest::mouseClick(d->OKButton, Qt::LeftButton);
    EXPECT_EQ(prompt->shown, std::vector<std::string>{"Invalid seed."});
    EXPECT_EQ(prompt->styles, std::vector<std::int32_t>{48});
    EXPECT_FALSE(d->OKPressed());
    EXPECT_TRUE(d->isVisible());
    qlmtest::screenshot(*d, "seed-editor-empty");

    // A valid seed and OK: accepted.
    setSeed(*d, QString::fromStdString(coderuns::seedOf(0)));
    // No Test is clicked after the new text is typed. The last Test failed on the empty seed, so
    // OK has to judge the text as it now stands.
    QTest::mouseClick(d->OKButton, Qt::LeftButton);
    EXPECT_TRUE(d->OKPressed());
    EXPECT_FALSE(d->isVisible());
}

TEST_F(SeedEditor, AddNeutralGeneNeedsAViableSeedAndIsReported)
{
    coderuns::CodeRun r(0);
    auto d = open<frmChangeSeed>(r.run);
    EXPECT_EQ(d->cmdAddGene->text(), "Add Neutral Gene");
    // The q is no symbol of this run, so the seed cannot be parsed. The click then reports an
    // error and the model keeps its 2 genes.
    setSeed(*d, "+.q.d1");
    QTest::mouseClick(d->cmdAddGene, Qt::LeftButton);
    EXPECT_EQ(d->message(), "Create a viable seed before adding a neutral gene.");
    EXPECT_TRUE(d->messageIsError());
    EXPECT_EQ(r.run->RunModels()->CurrentModel()->Genes(), 2);
    setSeed(*d, QString::fromStdString(coderuns::seedOf(0)));
    QTest::mouseClick(d->cmdAddGene, Qt::LeftButton);
    EXPECT_EQ(d->lblGenes->text(), "3");
    // Three genes are joined by two linking lines, each a + on its own.
    EXPECT_EQ(d->txtModel->toPlainText().count("\n+\n"), 2);
    EXPECT_EQ(d->message(), "Create a viable seed before adding a neutral gene.") << "the message line keeps its text";
}

TEST_F(SeedEditor, TheLengthBoundCountsTheGenesAClickAdds)
{
    struct Case {
        const char* name;
        int head, genes, linking;
        bool enabled;
        const char* caption;
    };
    // Gene length 2 x head + 1; at most 2048 positions.
    const Case cases[] = {
        {"one more gene fits", 256, 2, TAL4objs::Addition, true, "Add Neutral Gene"},
        {"one more gene is too long", 256, 3, TAL4objs::Addition, false, "Add Neutral Gene"},
        {"Nand adds two: too long", 256, 2, TAL4objs::LS_NAND, false, "Add Neutral Genes"},
        {"Nor adds two: they fit", 200, 2, TAL4objs::LS_NOR, true, "Add Neutral Genes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qlmtest::TempDir dir;
        // The Nand and Nor runs use problem category 3, as the Nand test below does; the Addition
        // runs use 0.
        auto run = shapedRun(dir, c.head, c.genes, c.linking, c.linking == TAL4objs::Addition ? 0 : 3);
        auto d = open<frmChangeSeed>(run);
        // The bound is applied when the dialog opens: no click comes before this check. The plural
        // caption follows the linking function, even where the button is disabled.
        EXPECT_EQ(d->cmdAddGene->isEnabled(), c.enabled);
        EXPECT_EQ(d->cmdAddGene->text(), c.caption);
    }
}

TEST_F(SeedEditor, NandAddsAPairOfGenes)
{
    qlmtest::TempDir dir;
    auto f = coderuns::fixture(0, 2, 4);
    f.set("set_gen#ProblemCategory", 3).set("set_gen#LinkingFunction", TAL4objs::LS_NAND);
    qlm::RunFixture::Rows bits;
    // The 16 rows go four times through the four input pairs. The last column is the Nand of the
    // first two: i = 0 gives 0, 0, 1 and i = 3 gives 1, 1, 0.
    for (int i = 0; i < 16; ++i) bits.push_back({double(i & 1), double((i >> 1) & 1), double(((i & 1) & ((i >> 1) & 1)) ^ 1)});
    f.trainingSet(bits);
    const std::string path = dir.file("nand.evx");
    f.write(path);
    auto run = std::make_shared<TAL4objs::Run>();
    ASSERT_TRUE(run->Load(path, true));
    auto model = run->RunModels()->CreateModel(run.get());
    std::string error;
    double fitness = 0;
    std::int32_t size = 0;
    // A gene can be added only to a viable seed, so this model is parsed from text instead of
    // being set as codes the way shapedRun does it.
    ASSERT_TRUE(model->FromString("*.d0.d1.d0.d0.d0.d0.d0.d0\r\nNand\r\n*.d0.d0.d0.d0.d0.d0.d0.d0", error, fitness, size)) << error;
    run->RunModels()->SetModelCurrent(model->Id());
    auto d = open<frmChangeSeed>(run);
    EXPECT_EQ(d->cmdAddGene->text(), "Add Neutral Genes");
    // One more gene linked by Nand cannot leave a result unchanged: 0 Nand g is 1 whatever g is.
    // Two can, as (x Nand 1) Nand 1 is x again, so 2 genes become 4.
    QTest::mouseClick(d->cmdAddGene, Qt::LeftButton);
    EXPECT_FALSE(d->messageIsError()) << d->message().toStdString();
    EXPECT_EQ(d->lblGenes->text(), "4") << "one click, two genes";
}

TEST_F(SeedEditor, ToolbarFollowsTheTextAndIsOffDuringATest)
{
    coderuns::CodeRun r(0);
    auto d = open<frmChangeSeed>(r.run);
    using namespace TAL4BaseControl::EditCommand;
    // Paste depends on what the clipboard holds, so anything left by another test or program has
    // to go first. Moving the cursor to the end leaves no selection, which is what turns Cut and
    // Copy off.
    QApplication::clipboard()->clear();
    d->txtModel->moveCursor(QTextCursor::End);
    EXPECT_FALSE(d->commands[Cut]->isEnabled());
    EXPECT_FALSE(d->commands[Copy]->isEnabled());
    EXPECT_FALSE(d->commands[Paste]->isEnabled());
    EXPECT_TRUE(d->commands[SelectAll]->isEnabled());
    d->commands[SelectAll]->trigger();
    EXPECT_TRUE(d->txtModel->textCursor().hasSelection());
    EXPECT_TRUE(d->commands[Copy]->isEnabled());
    d->commands[Copy]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), d->txtModel->toPlainText());
    EXPECT_TRUE(d->commands[Paste]->isEnabled());
    // The seed is still selected from the step before, so the x replaces it and gives Undo
    // something to bring back.
    QTest::keyClicks(d->txtModel, "x");
    EXPECT_TRUE(d->commands[Undo]->isEnabled());
    d->commands[Undo]->trigger();
    EXPECT_FALSE(d->txtModel->toPlainText().isEmpty());
    // During a test every edit command is off.
    bool allOff = false;
    // The commands are off only while the click on Test is being handled; once mouseClick returns
    // they are on again. The state is therefore sampled from inside, each time one of the actions
    // changes.
    for (const auto& [id, action] : d->commands)
        QObject::connect(action, &QAction::changed, d.get(), [&] {
            // Actions are switched off one by one, so the early samples still find some enabled.
            // The sample that counts comes with the last one, and by then the text box and the
            // Test button must be off too.
            bool off = !d->txtModel->isEnabled() && !d->cmdTest->isEnabled();
            for (const auto& [other, a] : d->commands) off = off && !a->isEnabled();
            // Once true it stays true, or the signals sent while the commands come back on would
            // wipe out the result.
            allOff = allOff || off;
        });
    QTest::mouseClick(d->cmdTest, Qt::LeftButton);
    EXPECT_TRUE(allOff);
    EXPECT_TRUE(d->txtModel->isEnabled());
}

TEST_F(SeedEditor, CancelLeavesOKPressedFalse)
{
    coderuns::CodeRun r(0);
    auto d = open<frmChangeSeed>(r.run);
    // A test that ran must not count as acceptance: after Cancel, OKPressed is still false.
    QTest::mouseClick(d->cmdTest, Qt::LeftButton);
    QTest::mouseClick(d->CancelButton, Qt::LeftButton);
    EXPECT_FALSE(d->OKPressed());
    EXPECT_FALSE(d->isVisible());
}

TEST_F(SeedEditor, RandomConstantsAreEditedInTheGrid)
{
    coderuns::CodeRun r(2);
    auto d = open<frmChangeSeedRand>(r.run);
    auto model = r.run->RunModels()->CurrentModel();
    EXPECT_EQ(d->lblLinkingFunction->text(), "Addition") << "the name, where the plain editor shows the symbol";
    EXPECT_EQ(d->lblContsPerGene->text(), "3");
    EXPECT_EQ(d->Frame1->title(), " Numerical Constants ");
    ASSERT_EQ(d->cmbGene->count(), 2);
    EXPECT_EQ(d->cmbGene->itemText(1), "Gene 2");
    auto* grid = d->flxConstants;
    // One header row and three constants. Row r holds constant r - 1, so c1 is in row 2.
    ASSERT_EQ(grid->Rows(), 4);
    EXPECT_EQ(grid->TextMatrix(0, 0), "");
    EXPECT_EQ(grid->TextMatrix(1, 0), "c0");
    EXPECT_EQ(grid->TextMatrix(2, 0), "c1");
    EXPECT_EQ(grid->TextMatrix(3, 0), "c2");
    EXPECT_EQ(grid->TextMatrix(2, 1), "-2");
    // The second gene.
    d->cmbGene->setFocus();
    // Down moves the list from Gene 1 to Gene 2, and the grid must reload: c1 changes from -2 to
    // 5.
    QTest::keyClick(d->cmbGene, Qt::Key_Down);
    EXPECT_EQ(grid->TextMatrix(1, 1), "1");
    EXPECT_EQ(grid->TextMatrix(2, 1), "5");
    qlmtest::screenshot(*d, "seed-editor-rand-loaded-" + QGuiApplication::platformName().toStdString());

    // The first key goes to the table and opens the editor, the rest go to the editor, and Return
    // commits. For "-1.5" the minus sign is the key that opens it, so it must not be lost.
    const auto edit = [&](int row, const QString& keys) {
        grid->setRow(row);
        grid->setCol(1);
        grid->grid()->setFocus();
        QTest::keyClicks(grid->grid(), keys.left(1));
        ASSERT_TRUE(grid->ActiveCell());
        QTest::keyClicks(grid->editor(), keys.mid(1));
        QTest::keyClick(grid->editor(), Qt::Key_Return);
    };
    const QString sep = QLocale().decimalPoint();
    // 2.5 into c1 of gene 2 is constant 1 of gene index 1.
    edit(2, "2" + sep + "5");
    // Constant codes count down from kDcCodeBase: c0 is the base itself, c1 one less and c2 two
    // less. Genes count from 0 here, so the list's Gene 2 is index 1.
    EXPECT_DOUBLE_EQ(model->GetRandomConstantValue(1, TAL4objs::kDcCodeBase - 1), 2.5);
    // -1.5 keeps its sign.
    edit(1, "-1" + sep + "5");
    EXPECT_DOUBLE_EQ(model->GetRandomConstantValue(1, TAL4objs::kDcCodeBase), -1.5);
    // Letters pasted: the cell and the model get 0.
    grid->setRow(3);
    grid->setCol(1);
    grid->grid()->setFocus();
    std::int16_t none = 0;
    grid->GridEdit(none);
    QApplication::clipboard()->setText("abc");
    grid->editor()->selectAll();
    // Pasting gets letters past the filter that stops typed ones, so the check at commit has to
    // turn them into 0. Selecting the text first makes the paste replace the old constant.
    grid->editor()->paste();
    QTest::keyClick(grid->editor(), Qt::Key_Return);
    EXPECT_EQ(grid->TextMatrix(3, 1), "0");
    EXPECT_DOUBLE_EQ(model->GetRandomConstantValue(1, TAL4objs::kDcCodeBase - 2), 0.0);
    qlmtest::screenshot(*d, "seed-editor-rand-edited-" + QGuiApplication::platformName().toStdString());

    // Test uses the edited constants: gene 2 is - d5 c2, and c2 is now 0.
    const double before = model->TrainingFitness();
    // The old fitness was read after the three edits, so the difference found below comes from the
    // test and not from committing the constants.
    QTest::mouseClick(d->cmdTest, Qt::LeftButton);
    ASSERT_FALSE(d->messageIsError()) << d->message().toStdString();
    EXPECT_TRUE(d->message().startsWith("Seed is correct. Fitness: "));
    EXPECT_NE(model->TrainingFitness(), before);
    EXPECT_EQ(d->cmbGene->currentIndex(), 0) << "the gene list starts again at the first gene";
}

// Cells clicked through without typing keep their constants exactly: the
// grid shows 15 digits, and committing that text would round the constant.
TEST_F(SeedEditor, ConstantsClickedThroughWithoutTypingKeepTheirValues)
{
    coderuns::CodeRun r(2);
    auto model = r.run->RunModels()->CurrentModel();
    const double exact = 0.1 + 0.2;  // 0.30000000000000004
    // Set before the dialog opens, so that the grid loads these values and shows them rounded.
    model->SetRandomConstantValue(0, TAL4objs::kDcCodeBase, exact);
    model->SetRandomConstantValue(0, TAL4objs::kDcCodeBase - 1, exact);
    auto d = open<frmChangeSeedRand>(r.run);
    auto* grid = d->flxConstants;
    ASSERT_EQ(grid->TextMatrix(1, 1), "0" + QString(QLocale().decimalPoint()) + "3");
    const auto click = [&](int row) {
        QTableWidget* table = grid->grid();
        const QRect cell = table->visualItemRect(table->item(row, 1));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    };
    click(1);
    ASSERT_TRUE(grid->ActiveCell());
    // Clicking another cell takes the focus from the open editor and ends that edit with its text
    // untouched. Rows 1 and 2 are left this way; row 3 ends with Return.
    click(2);
    click(3);
    QTest::keyClick(grid->editor(), Qt::Key_Return);
    d->cmbGene->setFocus();
    // Compared with EXPECT_EQ, because EXPECT_DOUBLE_EQ accepts values up to 4 units in the last
    // place apart. 0.1 + 0.2 and 0.3 are neighbouring doubles, so it would miss the very rounding
    // this test looks for.
    EXPECT_EQ(model->GetRandomConstantValue(0, TAL4objs::kDcCodeBase), exact);
    EXPECT_EQ(model->GetRandomConstantValue(0, TAL4objs::kDcCodeBase - 1), exact);
    // A constant typed is set, even as the text shown.
    click(1);
    ASSERT_TRUE(grid->ActiveCell());
    grid->editor()->selectAll();
    // Types the same text the cell already shows. Comparing old and new text would find no change,
    // so the grid and dialog have to go by whether something was typed; the constant becomes
    // exactly 0.3.
    QTest::keyClicks(grid->editor(), "0" + QString(QLocale().decimalPoint()) + "3");
    QTest::keyClick(grid->editor(), Qt::Key_Return);
    EXPECT_EQ(model->GetRandomConstantValue(0, TAL4objs::kDcCodeBase), 0.3);
    EXPECT_EQ(model->GetRandomConstantValue(0, TAL4objs::kDcCodeBase - 1), exact);
}

TEST(SeedEditors, TheEditorWithConstantsIsForAlgorithmsTwoAndThreeOnly)
{
    for (int algorithm = 0; algorithm <= 3; ++algorithm) {
        auto editor = TAL4BaseControl::MakeSeedEditor(algorithm);
        // The factory's result does not name the concrete dialog, so the cast finds it out: null
        // is expected for 0 and 1, and the editor with constants for 2 and 3.
        EXPECT_EQ(dynamic_cast<frmChangeSeedRand*>(editor.get()) != nullptr, algorithm >= 2) << algorithm;
    }
}
