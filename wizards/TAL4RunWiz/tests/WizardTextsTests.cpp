// The string table, the number-field checks and the two progress displays,
// each without a wizard.
#include "FormSupport.h"

#include "TAL4RunWiz/FieldChecks.h"
#include "TAL4RunWiz/WaitForm.h"
#include "TAL4RunWiz/frmWait.h"
#include "TAL4RunWiz/modWizard.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace TAL4RunWiz;

// One row: the id passed in, the text expected for it and the value the id must hold afterwards.
// An empty text stands for an id that yields nothing.
struct ResText {
    std::int16_t id;
    const char* text;
    std::int16_t next;
};

class LoadResTextCase : public ::testing::TestWithParam<ResText> {};

TEST_P(LoadResTextCase, JoinsContinuationsAndMovesPastThem)
{
    // LoadResText moves the id it is given, so it works on a local copy; the row itself is const
    // and keeps the starting value.
    std::int16_t id = GetParam().id;
    EXPECT_EQ(modWizard::LoadResText(id), GetParam().text);
    EXPECT_EQ(id, GetParam().next);
}

// 3001 must end at 3003, so its text takes up two ids, 3001 and 3002. The other rows move by one,
// even 4242, which gives an empty text.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadResTextCase,
    ::testing::Values(ResText{3001,
                              "The ??? Wizard is finished collecting information.\n\nTo build your ???, press Finish!",
                              3003},
                      ResText{103, "&Next >", 104}, ResText{1002, "&Skip this screen in the future.", 1003},
                      ResText{20000, "(None)", 20001}, ResText{4242, "", 4243}));

TEST(LoadFormTexts, NumericTagsAndTooltipsBecomeTableTexts)
{
    // The label and the button are children of the form, which deletes them when it leaves scope.
    QWidget form;
    form.setProperty("Tag", "10");
    auto* finished = new QLabel(QStringLiteral("designed"), &form);
    finished->setProperty("Tag", "3001");
    auto* cancel = new QPushButton(QStringLiteral("designed"), &form);
    cancel->setProperty("ToolTipText", "101");
    cancel->setProperty("Tag", "RunName");  // an element of a bound control: no number
    modWizard::LoadFormTexts(form);
    EXPECT_EQ(form.windowTitle(), "Wizard Template");
    EXPECT_EQ(finished->text().toStdString(),
              "The ??? Wizard is finished collecting information.\n\nTo build your ???, press Finish!");
    EXPECT_EQ(cancel->toolTip(), "Cancel");
    // A Tag that is not a number leaves the designed text alone, while the numeric ToolTipText of
    // the same button is still replaced.
    EXPECT_EQ(cancel->text(), "designed");
}

struct FieldCase {
    const char* check;  // "filled", "long" or "nonzero"
    const char* text;
    const char* message;  // empty: passes
};

class FieldChecksCase : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldChecksCase, NameTheFieldInTheirMessage)
{
    // Made before the check runs, because the message it shows is read back from env.shown.
    wiztest::Environment env;
    QLineEdit box;
    box.setText(QString::fromUtf8(GetParam().text));
    const std::string check = GetParam().check;
    // Any name other than "filled" and "long" runs IsNonZero, so a further check needs its own
    // branch here before a row can name it.
    const bool passed = check == "filled" ? RunWizHelper::IsFilledNumeric(box, "Delay Time")
                        : check == "long" ? RunWizHelper::IsValidLong(box, "Delay Time")
                                          : RunWizHelper::IsNonZero(box, "Delay Time");
    const std::string expected = GetParam().message;
    EXPECT_EQ(passed, expected.empty());
    if (expected.empty()) {
        EXPECT_TRUE(env.shown->texts.empty());
    } else {
        // ASSERT ends the test when the count is wrong, so index 0 below is not read from an empty
        // list.
        ASSERT_EQ(env.shown->texts.size(), 1u);
        EXPECT_EQ(env.shown->texts[0], expected);
        EXPECT_EQ(env.shown->styles[0], 64);
    }
}

// Blanks alone count as empty, not as non-numeric. 2147483647 is the largest signed 32-bit value
// and passes, while 99999999999 is numeric but too large. "x1" fails as non-numeric before zero is
// considered.
INSTANTIATE_TEST_SUITE_P(
    Table, FieldChecksCase,
    ::testing::Values(FieldCase{"filled", "", "The Delay Time is empty."},
                      FieldCase{"filled", "   ", "The Delay Time is empty."},
                      FieldCase{"filled", "abc", "The Delay Time must be a numeric value."},
                      FieldCase{"filled", "12", ""},
                      FieldCase{"long", "", "The Delay Time is empty."},
                      FieldCase{"long", "99999999999", "The Delay Time is not a valid value."},
                      FieldCase{"long", "2147483647", ""},
                      FieldCase{"nonzero", "0", "The Delay Time cannot be zero."},
                      FieldCase{"nonzero", "x1", "The Delay Time must be a numeric value."},
                      FieldCase{"nonzero", "3", ""}));

TEST(frmWait, MaxValueZeroGivesOneAndIncrementCounts)
{
    frmWait wait;
    // A Qt progress bar whose minimum and maximum are both 0 shows a busy indicator, not a
    // position; a maximum of 1 avoids that.
    wait.MaxValue(0);
    EXPECT_EQ(wait.pBar()->maximum(), 1);
    wait.MaxValue(3);
    wait.CaptionText("Saving Training Record ");
    EXPECT_EQ(wait.property("Tag").toString(), "Saving Training Record ");
    wait.Init();
    EXPECT_FALSE(wait.Increment());
    EXPECT_FALSE(wait.Increment());
    EXPECT_FALSE(wait.Increment());  // at the maximum: nothing moves
    EXPECT_EQ(wait.Value(), 3);
    EXPECT_EQ(wait.pBar()->value(), 3);
    // The value follows the caption directly, so the caption brings its own trailing space.
    EXPECT_EQ(wait.lblValue()->text(), "Saving Training Record 3");
}

TEST(frmWait, StopClickAndEscapeOnStop)
{
    frmWait clicked;
    clicked.show();
    QTest::mouseClick(clicked.cmdStop(), Qt::LeftButton);
    EXPECT_TRUE(clicked.Cancelled);
    EXPECT_EQ(clicked.ContinueState, 0);
    // After a stop, Increment answers true, which is how a stepping loop learns to end.
    EXPECT_TRUE(clicked.Increment());

    // A second form is needed because Cancelled is already set on the first. Escape also cancels,
    // but leaves ContinueState at 1 where the click left 0.
    frmWait escaped;
    escaped.show();
    escaped.cmdStop()->setFocus();
    QTest::keyClick(escaped.cmdStop(), Qt::Key_Escape);
    EXPECT_TRUE(escaped.Cancelled);
    EXPECT_EQ(escaped.ContinueState, 1);
    EXPECT_TRUE(escaped.isVisible());
}

TEST(frmWait, WithoutCancelTheStopButtonIsHiddenAndIncrementAnswersFalse)
{
    frmWait wait;
    wait.CanCancel(false);
    wait.MaxValue(5);
    wait.show();
    // Checked after show(), since a child of a hidden window is never visible and the test would
    // pass for any button.
    EXPECT_FALSE(wait.cmdStop()->isVisible());
    QTest::keyClick(&wait, Qt::Key_Escape);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(wait.Increment());
    EXPECT_FALSE(wait.Cancelled);
}

TEST(WaitForm, ThePanelCentresStepsStopsAndHidesBackToZeroOfHundred)
{
    QWidget form;
    form.resize(800, 600);
    // The form owns the panel. WaitForm is declared after the form and so is destroyed first,
    // before the panel goes.
    auto* panel = new ProgressPanel(&form);
    WaitForm wait;
    wait.InitProgress(form, *panel);
    form.show();
    // Showing a parent also shows its children unless they were hidden explicitly, so the panel
    // must have been hidden before this point.
    EXPECT_FALSE(panel->isVisible());
    wait.ShowProgress(2, "Loading Record ");
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->x(), (800 - panel->width()) / 2);
    wait.StepProgress();
    wait.StepProgress();
    wait.StepProgress();  // past the maximum: stays at it
    EXPECT_EQ(wait.Value(), 2);
    EXPECT_EQ(panel->lblProgress()->text(), "Loading Record 2");
    QTest::mouseClick(panel->cmdStop(), Qt::LeftButton);  // the form connects Stop; here by hand
    wait.StopProgress();
    EXPECT_TRUE(wait.IsProgressStopped());
    wait.HideProgress();
    EXPECT_FALSE(panel->isVisible());
    // The maximum of 2 from the finished run must not linger; the bar returns to 0 of 100.
    EXPECT_EQ(panel->pBar()->maximum(), 100);
    EXPECT_EQ(panel->pBar()->value(), 0);
    wait.ShowProgress(10, "Loading Record ");
    // The stop belongs to one run only; if it carried over, the next loop would end at its first
    // check.
    EXPECT_FALSE(wait.IsProgressStopped());
}

}  // namespace
