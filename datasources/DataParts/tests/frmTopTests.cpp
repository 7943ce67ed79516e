/*
 * Drives the row-count dialog through real key and mouse events and checks what it shows and what
 * it answers. The tests type into the number field, press OK or leave another way, then read
 * visibility, result and NumberOfRows. Refused input is judged by the one message caught in the
 * recorder.
 */
#include "DataParts/frmTop.h"
#include "Support.h"
#include "qlmtest/TestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using DataParts::frmTop;

namespace {

// Types the text over the selected initial one, as a user does, and presses OK.
void typeAndOk(frmTop& dialog, const QString& text)
{
    dialog.txtNumber()->selectAll();
    QTest::keyClick(dialog.txtNumber(), Qt::Key_Delete);
    QTest::keyClicks(dialog.txtNumber(), text);
    QTest::mouseClick(dialog.cmdOK(), Qt::LeftButton);
}

// Gives the number the locale's own decimal sign, so "12.6" is typed as "12,6" where a comma is
// used.
QString decimal(const char* point) { return QString::fromLatin1(point).replace('.', QLocale().decimalPoint()); }

}  // namespace

TEST(frmTop, ShowsItsTextsAndSelectsTheNumber)
{
    frmTop dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), "Number of Rows");
    EXPECT_EQ(dialog.findChild<QLabel*>("Label1")->text(), "Maximum number of rows to fetch:");
    EXPECT_EQ(dialog.txtNumber()->text(), "100");
    EXPECT_EQ(dialog.txtNumber()->selectedText(), "100");
    EXPECT_EQ(dialog.cmdOK()->text(), "OK");
    qlmtest::screenshot(dialog, dptest::shotName("DataParts_frmTop"));
}

TEST(frmTop, AcceptsOnlyCountsThatCanBeAnswered)
{
    struct Case {
        QString typed;
        int answer;  // 0: refused, the dialog stays open with the message
    };
    // The cases sit on the edges of the range: 1 and 32767 pass, 0 and 40000 do not. A fraction is
    // rounded, so 12.6 answers 13, while digits followed by letters are refused whole.
    const Case cases[] = {
        {"250", 250},        {decimal("12.6"), 13}, {"32767", 32767}, {"1", 1},
        {"abc", 0},          {"0", 0},              {"-5", 0},        {"40000", 0},
        {"", 0},             {"12abc", 0},
    };
    for (const auto& c : cases) {
        // A new recorder for each case keeps the message count from carrying over to the next.
        dptest::RecordedMessages messages;
        frmTop dialog;
        dialog.show();
        typeAndOk(dialog, c.typed);
        if (c.answer) {
            EXPECT_FALSE(dialog.isVisible()) << c.typed.toStdString();
            EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.typed.toStdString();
            EXPECT_EQ(dialog.NumberOfRows(), c.answer) << c.typed.toStdString();
            EXPECT_TRUE(messages.recorder->shown.empty()) << c.typed.toStdString();
        } else {
            EXPECT_TRUE(dialog.isVisible()) << "[" << c.typed.toStdString() << "]";
            EXPECT_TRUE(dialog.isVisible()) << c.typed.toStdString();
            // ASSERT, not EXPECT: with no message recorded, reading element 0 below would run past
            // the end.
            ASSERT_EQ(messages.recorder->shown.size(), 1u) << c.typed.toStdString();
            EXPECT_EQ(messages.recorder->shown[0], "Invalid number of rows. Must be a number.");
            EXPECT_EQ(messages.recorder->styles[0], 16);
            EXPECT_EQ(messages.recorder->titles[0], "Quillmar");
        }
    }
}

TEST(frmTop, ClosingWithoutOkAnswersTheInitialHundred)
{
    frmTop dialog;
    dialog.show();
    dialog.txtNumber()->selectAll();
    QTest::keyClicks(dialog.txtNumber(), "250");
    dialog.close();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // The typed 250 must not leak into the answer when OK was not pressed.
    EXPECT_EQ(dialog.NumberOfRows(), 100);

    frmTop escaped;
    escaped.show();
    QTest::keyClicks(escaped.txtNumber(), "7");
    // Escape goes to the dialog itself, a second way out beside close().
    QTest::keyClick(&escaped, Qt::Key_Escape);
    EXPECT_EQ(escaped.NumberOfRows(), 100);
}
