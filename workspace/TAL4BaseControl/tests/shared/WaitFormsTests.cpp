/*
 * Drives the wait dialogs with simulated clicks and keys and checks the flags and label a working
 * loop would read. The caller's unique_ptr owns the dialog: ShowWaitForm fills it, ResetWaitForm
 * reuses it for another pass, and CloseWaitForm empties it. Stopping only changes flags; the
 * dialog stays open until its owner closes it.
 */
#include "TAL4BaseControl/shared/WaitForms.h"

#include "TAL4BaseControl/shared/Services.h"
#include "qlmtest/TestSupport.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace TAL4BaseControl;

TEST(WaitForms, StopButtonEndsThePassAndResetStartsAgain)
{
    std::unique_ptr<frmWait> dialog;
    WaitHelpers::ShowWaitForm(dialog, 0, 3, "Evaluating Testing Performance...", " processed samples.", nullptr);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Evaluating Testing Performance..."));
    EXPECT_FALSE(dialog->Stopped());
    EXPECT_EQ(dialog->ContinueFlag(), 1);
    dialog->Increment();
    EXPECT_EQ(dialog->lblValue()->text(), QStringLiteral("1 processed samples."));
    dialog->Increment();
    qlmtest::screenshot(*dialog, "frmWait");

    QTest::mouseClick(dialog->cmdStop(), Qt::LeftButton);
    EXPECT_TRUE(dialog->Stopped());
    EXPECT_EQ(dialog->ContinueFlag(), 0);
    // A second click must not toggle the flag back to 1.
    QTest::mouseClick(dialog->cmdStop(), Qt::LeftButton);
    EXPECT_EQ(dialog->ContinueFlag(), 0);

    // Past the maximum the count stays but the loop still runs.
    dialog->Increment();
    // The count was 2 before the stop, so the previous call reaches the maximum of 3 and this one
    // leaves it there.
    dialog->Increment();
    EXPECT_EQ(dialog->lblValue()->text(), QStringLiteral("3 processed samples."));

    WaitHelpers::ResetWaitForm(*dialog, 0, 10, "Processing the results...", " processed samples.");
    EXPECT_FALSE(dialog->Stopped());
    EXPECT_EQ(dialog->ContinueFlag(), 1);
    dialog->Increment();
    // The first increment after a reset reads 2, whereas on a newly shown dialog it reads 1.
    EXPECT_EQ(dialog->lblValue()->text(), QStringLiteral("2 processed samples."));

    WaitHelpers::CloseWaitForm(dialog);
    EXPECT_FALSE(dialog);
    // Closing an already empty pointer is allowed.
    WaitHelpers::CloseWaitForm(dialog);
}

TEST(WaitForms, EscapeStopsLikeTheButton)
{
    std::unique_ptr<frmWait> dialog;
    WaitHelpers::ShowWaitForm(dialog, 0, 0, "t", "", nullptr);
    // The empty range 0 to 0 is widened to a maximum of 1, since Qt draws a bar with both ends at
    // 0 as a busy indicator.
    EXPECT_EQ(dialog->xpBar()->maximum(), 1);
    dialog->cmdStop()->setFocus();
    QTest::keyClick(dialog->cmdStop(), Qt::Key_Escape);
    EXPECT_TRUE(dialog->Stopped());
    EXPECT_EQ(dialog->ContinueFlag(), 0);
    EXPECT_TRUE(dialog->isVisible());  // the caller closes it
    WaitHelpers::CloseWaitForm(dialog);
}

TEST(WaitForms, NoStopDialogShowsTheBusyPointerWhileLoaded)
{
    frmWaitNoStop dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Quillmar 4.0"));
    dialog.lblMessage()->setText(QStringLiteral("Converting run. Please wait..."));
    dialog.Load();
    // The pointer belongs to the static Screen, not the dialog, so Unload has to put it back to 0.
    EXPECT_EQ(Screen::mousePointer(), 11);
    qlmtest::screenshot(dialog, "frmWaitNoStop");
    dialog.Unload();
    EXPECT_EQ(Screen::mousePointer(), 0);
}
