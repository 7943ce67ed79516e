// The system's one message box (CoreInterfaces/MessageBox.h): the style bits
// as buttons, icon and default button, and the answers, on a real box.
#include "CoreInterfaces/MessageBox.h"
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace {

namespace mbx = CoreInterfaces::messagebox;
using Std = QMessageBox::StandardButton;

// One style and all that follows from it. withoutDisplay is the answer code of defaultButton,
// which lets the same row serve with a box and without one.
struct StyleCase {
    int style;
    std::vector<Std> buttons;
    Std defaultButton;
    int withoutDisplay;
    Std escape;
    QMessageBox::Icon icon;
};

// A style is a sum: 3 + 32 + 256 asks for Yes, No and Cancel, the question icon and the second
// button as default, so No with code 7. 512 asks for the third button, which gives Ignore in 2 +
// 512; in 4 + 512 there is no third button and the default falls back to the first, Yes.
const StyleCase kStyles[] = {
    {0, {QMessageBox::Ok}, QMessageBox::Ok, 1, QMessageBox::Ok, QMessageBox::NoIcon},
    {1 + 16, {QMessageBox::Ok, QMessageBox::Cancel}, QMessageBox::Ok, 1, QMessageBox::Cancel, QMessageBox::Critical},
    {2 + 48, {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore}, QMessageBox::Abort, 3, QMessageBox::Abort,
     QMessageBox::Warning},
    {3 + 32 + 256, {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}, QMessageBox::No, 7, QMessageBox::Cancel,
     QMessageBox::Question},
    {4 + 32, {QMessageBox::Yes, QMessageBox::No}, QMessageBox::Yes, 6, QMessageBox::No, QMessageBox::Question},
    {4 + 512, {QMessageBox::Yes, QMessageBox::No}, QMessageBox::Yes, 6, QMessageBox::No, QMessageBox::NoIcon},
    {5 + 64 + 256, {QMessageBox::Retry, QMessageBox::Cancel}, QMessageBox::Cancel, 2, QMessageBox::Cancel,
     QMessageBox::Information},
    {2 + 512, {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore}, QMessageBox::Ignore, 5, QMessageBox::Abort,
     QMessageBox::NoIcon},
    {9, {QMessageBox::Ok}, QMessageBox::Ok, 1, QMessageBox::Ok, QMessageBox::NoIcon},  // not a set: OK
};

TEST(MessageBoxStyle, StyleBitsGiveButtonsIconDefaultAndTheAnswerWithoutADisplay)
{
    for (const StyleCase& c : kStyles) {
        std::vector<Std> buttons;
        // Only the buttons are compared here, in their order; the answer codes that go with them
        // are checked by pressing below.
        for (const auto& b : mbx::buttonsOf(c.style)) buttons.push_back(b.button);
        EXPECT_EQ(buttons, c.buttons) << c.style;
        EXPECT_EQ(mbx::defaultButtonOf(c.style).button, c.defaultButton) << c.style;
        EXPECT_EQ(mbx::answerWithoutDisplay(c.style), c.withoutDisplay) << c.style;
        EXPECT_EQ(mbx::escapeButtonOf(c.style).button, c.escape) << c.style;
        EXPECT_EQ(mbx::iconOf(c.style), c.icon) << c.style;
    }
}

// Shows the box and acts on it as a person would once it is on the screen.
int showAndAct(int style, const std::string& shot, const std::function<void(QMessageBox&)>& act)
{
    // mbx::show blocks until the box is answered, so the action must be queued before the call and
    // run from the box's event loop.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        // Stopped first, because the action usually closes the box and must not run twice.
        timer.stop();
        qlmtest::screenshot(*box, shot);
        act(*box);
    });
    timer.start(10);
    return mbx::show("Keep the changes to the run?", style, "Quillmar");
}

TEST(MessageBoxStyle, TheBoxOffersTheSetWithItsDefaultAndAnswersTheButtonPressed)
{
    for (const StyleCase& c : kStyles) {
        // Enter takes the default button.
        const int answer = showAndAct(c.style, "MessageBox_style_" + std::to_string(c.style), [&](QMessageBox& box) {
            // The box reports its buttons as one set of flags, so the expected ones are joined
            // with "or"; their order plays no part.
            EXPECT_EQ(box.standardButtons(), [&] {
                QMessageBox::StandardButtons all;
                for (Std b : c.buttons) all |= b;
                return all;
            }()) << c.style;
            EXPECT_EQ(box.icon(), c.icon) << c.style;
            ASSERT_NE(box.defaultButton(), nullptr);
            EXPECT_EQ(box.standardButton(box.defaultButton()), c.defaultButton) << c.style;
            // The key goes to the box and not to a button, so it is the default setting that
            // decides which button answers.
            QTest::keyClick(&box, Qt::Key_Return);
        });
        // A person who just presses Enter gets the same answer as a run without a display.
        EXPECT_EQ(answer, c.withoutDisplay) << c.style;
    }
    // Each button of the fullest sets answers its own code.
    const struct {
        // Pressed with the mouse, so these codes do not depend on the default button. Retry gives
        // 4 from set 2 and from set 5 alike: the code belongs to the button and not to its place
        // in the set.
        int style;
        Std press;
        int answer;
    } presses[] = {{2, QMessageBox::Abort, 3}, {2, QMessageBox::Retry, 4}, {2, QMessageBox::Ignore, 5},
                   {3, QMessageBox::Yes, 6},   {3, QMessageBox::No, 7},    {3, QMessageBox::Cancel, 2},
                   {1, QMessageBox::Ok, 1},    {5, QMessageBox::Retry, 4}};
    for (const auto& p : presses)
        EXPECT_EQ(showAndAct(p.style, "MessageBox_press",
                             [&](QMessageBox& box) { QTest::mouseClick(box.button(p.press), Qt::LeftButton); }),
                  p.answer)
            << p.style;
}

TEST(MessageBoxStyle, EscapeAnswersCancelWhereOfferedElseTheSetsSafeButton)
{
    for (const StyleCase& c : kStyles) {
        const int answer = showAndAct(c.style, "MessageBox_escape_" + std::to_string(c.style),
                                      [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
        // Where the set has a Cancel button the code is 2. Without one it is No with 7, Abort with
        // 3, or OK with 1 when that is the only button.
        EXPECT_EQ(answer, mbx::escapeButtonOf(c.style).answer) << c.style;
    }
    // A question box shows its question, its icon and Yes and No.
    showAndAct(4 + 32 + 256, "MessageBox_question_default_no", [](QMessageBox& box) {
        // Clicking No closes the box, so the text and title are read before that.
        EXPECT_EQ(box.text(), QStringLiteral("Keep the changes to the run?"));
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Quillmar"));
        box.button(QMessageBox::No)->click();
    });
}

}  // namespace
