// Print, Copy and Save act on the view in front: their menu entries, toolbar
// buttons and keys are on exactly when that view can do them, from the
// moment the view comes to the front (no menu need be opened first), and
// they do it: Ctrl+P and the toolbar's Print print the view to a PDF file
// through the print dialog, Ctrl+C and the toolbar's Copy fill the
// clipboard, Ctrl+S and the toolbar's Save save the run. A command the view
// cannot do, reached anyway, says why and opens no dialog.
#include "PrintingWorkbench.h"

#include "PrintHelpers/PrintHelpers.h"
#include "TAL4BaseControl/results/ctlResults.h"
#include "qlmtest/Printing.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QRadioButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace wb {
namespace {

constexpr std::int32_t kSave = 57603;
constexpr std::int32_t kPrint = 57607;
constexpr std::int32_t kCopy = 57634;

class ViewCommands : public PrintingWorkbench {
protected:

    // The command's entry in the menu bar's menus and its toolbar button.
    QAction* menuEntry(std::int32_t id)
    {
        auto* control = main().commandBars()->activeMenuBar()->findControl(id);
        return control ? control->action() : nullptr;
    }
    QToolButton* toolButton(std::int32_t id)
    {
        for (CommandBars::Control* control : main().commandBars()->findFirstInEachBar(id))
            if (auto* bar = qobject_cast<QToolBar*>(control->parent().widget()))
                if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(control->action()))) return button;
        return nullptr;
    }

    // A key pressed as a person presses it, the focus in the window but in
    // no control that takes the key for itself.
    void pressKey(int key)
    {
        main().window()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(main().window()));
        main().window()->setFocus();
        QTest::keyClick(main().window(), static_cast<Qt::Key>(key), Qt::ControlModifier);
        QApplication::processEvents();
    }

    // Prints through `act` to a PDF file answered in the real print dialog;
    // the file's pages (-1 when none was written).
    int printToPdf(const std::string& name, const std::function<void()>& act)
    {
        const fs::path pdf = docs_ / (name + ".pdf");
        qlmtest::PrintDialogDriver driver({.printer = {}, .file = pdf, .copies = 1, .cancel = false});
        act();
        EXPECT_EQ(driver.answered(), 1) << name << ": the print dialog showed once";
        EXPECT_EQ(driver.failure(), "") << name;
        EXPECT_TRUE(failures_.empty()) << name << ": " << (failures_.empty() ? "" : failures_.front());
        failures_.clear();
        if (fs::exists(pdf)) qlmtest::renderPdfPage(pdf, 1, shotName("view-commands-" + name));
        return fs::exists(pdf) ? qlmtest::pdfPages(pdf) : -1;
    }

    static bool copied()
    {
        const QMimeData* data = QApplication::clipboard()->mimeData();
        return data && (data->hasText() || data->hasImage());
    }
};

struct ViewCase {
    const char* name;
    int node;  // the run's node in the tree: 0 the report, 1 data ... 8 scoring
    bool prints;
    bool copies;
};

// Each view in turn, through the tree, so that no menu is opened between
// the views: a printing view next to one that does not print, and so on.
TEST_F(ViewCommands, PrintCopyAndSaveFollowTheViewInFrontThroughKeysAndToolbar)
{
    start(sampleRun());
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    ASSERT_NE(evolveFromRunPanel(run, "20"), nullptr);
    ASSERT_TRUE(run->HasModels());
    auto base = workspaceOf(run);
    ASSERT_NE(base, nullptr);

    const ViewCase views[] = {
        {"report", 0, true, true},    {"data", 1, false, true},     {"history", 5, true, true},
        {"run", 4, false, false},     {"model", 7, true, true},     {"functions", 3, false, false},
        {"results-grid", 6, false, true}, {"scoring", 8, false, false}, {"settings", 2, false, false},
    };
    QAction* print = menuEntry(kPrint);
    QAction* copy = menuEntry(kCopy);
    QAction* save = menuEntry(kSave);
    QToolButton* printButton = toolButton(kPrint);
    QToolButton* copyButton = toolButton(kCopy);
    QToolButton* saveButton = toolButton(kSave);
    ASSERT_TRUE(print && copy && save && printButton && copyButton && saveButton);

    bool savedByKey = false;
    for (const ViewCase& view : views) {
        SCOPED_TRACE(view.name);
        clickNode(runNode(run, view.node));
        EXPECT_EQ(print->isEnabled(), view.prints) << "File > Print";
        EXPECT_EQ(printButton->isEnabled(), view.prints) << "the toolbar's Print";
        EXPECT_EQ(copy->isEnabled(), view.copies) << "Edit > Copy";
        EXPECT_EQ(copyButton->isEnabled(), view.copies) << "the toolbar's Copy";
        EXPECT_TRUE(save->isEnabled() && saveButton->isEnabled()) << "Save, with a run open";

        if (view.prints) {
            EXPECT_GE(printToPdf(std::string(view.name) + "-key", [&] { pressKey(Qt::Key_P); }), 1) << "Ctrl+P";
            EXPECT_GE(printToPdf(std::string(view.name) + "-toolbar", [&] { QTest::mouseClick(printButton, Qt::LeftButton); }),
                      1)
                << "the toolbar's Print";
        } else {
            // The key does nothing; reached anyway, the command says why
            // and no print dialog opens.
            qlmtest::PrintDialogDriver driver({.printer = {}, .file = docs_ / "never.pdf", .copies = 1, .cancel = true});
            pressKey(Qt::Key_P);
            const std::size_t before = prompt_->shown.size();
            main().commands().Execute(kPrint);
            EXPECT_EQ(driver.answered(), 0) << "no print dialog";
            ASSERT_EQ(prompt_->shown.size(), before + 1) << "reached anyway, Print says why";
            EXPECT_NE(prompt_->shown.back().text.find("nothing to print"), std::string::npos) << prompt_->shown.back().text;
            EXPECT_FALSE(fs::exists(docs_ / "never.pdf"));
        }

        if (view.copies) {
            QApplication::clipboard()->clear();
            pressKey(Qt::Key_C);
            EXPECT_TRUE(copied())
                << "Ctrl+C copies";
            QApplication::clipboard()->clear();
            QTest::mouseClick(copyButton, Qt::LeftButton);
            QApplication::processEvents();
            EXPECT_TRUE(copied())
                << "the toolbar's Copy copies";
        } else {
            const std::size_t before = prompt_->shown.size();
            main().commands().Execute(kCopy);
            ASSERT_EQ(prompt_->shown.size(), before + 1) << "reached anyway, Copy says why";
            EXPECT_NE(prompt_->shown.back().text.find("nothing to copy"), std::string::npos) << prompt_->shown.back().text;
        }

        // Save saves the run from any view: by the key in the first, by the
        // toolbar in the others (after a change, so that there is one to save).
        if (!savedByKey) {
            ASSERT_TRUE(run->IsDirty()) << "the evolved run has changes";
            pressKey(Qt::Key_S);
            savedByKey = true;
        } else {
            run->setIsDirty(true);
            QTest::mouseClick(saveButton, Qt::LeftButton);
            QApplication::processEvents();
        }
        EXPECT_FALSE(run->IsDirty()) << "saved";
    }

    // In the Results view the chart prints and the grid does not: the state
    // follows the switch between them at once.
    clickNode(runNode(run, 6));
    auto results = std::dynamic_pointer_cast<TAL4BaseControl::ctlResults>(base->panel("Results"));
    ASSERT_NE(results, nullptr);
    QTest::mouseClick(results->panel()->optMode.at(1), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(print->isEnabled() && printButton->isEnabled()) << "the results chart prints";
    EXPECT_GE(printToPdf("results-chart-key", [&] { pressKey(Qt::Key_P); }), 1);
    QTest::mouseClick(results->panel()->optMode.at(0), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(print->isEnabled() || printButton->isEnabled()) << "the results grid does not print";
}

}  // namespace
}  // namespace wb
