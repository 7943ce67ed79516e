/*
 * Checks the Utility helpers behind the data-source controls: separator detection, the numeric
 * test, the source history, row limits, error reporting and message display. Most cases are tables
 * of inputs with the expected result. The dialog and message tests instead arm a timer or install
 * a recorder before the call, because the answer must be ready when the window or message appears.
 * The message display and the error service are shared by the whole process, so the tests that
 * touch them set the state they need first and clear it afterwards.
 */
#include "DataParts/Utility.h"
#include "DataParts/frmTop.h"
#include "DataPartsLib/ConnectionInfo.h"
#include "Support.h"
#include "TAL4Utilities/RegistryShared.h"
#include "TAL4Utilities/LocalShared.h"
#include "qlmtest/TestSupport.h"

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <filesystem>

using namespace DataParts;

TEST(Utility, SeparatorTextOfEveryCode)
{
    // Codes 0 to 4 have a text; anything outside, on either side, gives an empty string.
    // DetectSeparator returns the same codes, with -1 for no separator.
    const std::pair<int, const char*> cases[] = {{-1, ""}, {0, " "}, {1, "\t"}, {2, ","}, {3, ";"}, {4, "|"}, {5, ""}, {-7, ""}};
    for (const auto& [code, text] : cases) EXPECT_EQ(Utility::SeparatorText(code), text) << code;
}

TEST(Utility, DetectSeparatorUnderBothDecimalSeparators)
{
    struct Case {
        const char* line;
        int point;  // decimal separator "."
        int comma;  // decimal separator ","
    };
    // Semicolon outranks blank, blank outranks tab, and bar outranks comma, wherever they stand in
    // the line: "a b;c|d\te,f" holds all five and gives 3. A comma is doubtful only under a
    // decimal comma: "1,5" gives -1 there, while "7, .01138" still gives 2 because a blank follows
    // its comma.
    const Case cases[] = {
        {"1;2 3", 3, 3},        // semicolon before blank
        {"1 2\t3", 0, 0},       // blank before tab
        {"1|2,3", 4, 4},
        {"1\t2\t3", 1, 1},
        {"1,2,3", 2, 2},        // commas between values, whatever the decimal separator
        {"1,5", 2, -1},         // under a decimal comma maybe a number of one column
        {"123", -1, -1},
        {"", -1, -1},
        {"a b;c|d\te,f", 3, 3},
        // Quoted names and texts hold no separator (R's write.csv).
        {"\"Mazda RX4\",21,6,160", 2, 2},
        {"\"1\",5.1,3.5,\"setosa\"", 2, 2},
        {"\"1\",5,1", 2, 2},
        {"Aruba,ABW,\"Fertility rate, total (births per woman)\",4.82", 2, 2},
        // Blanks that pad the line or a comma are no separator.
        {"   5.100,   3.500", 2, 2},
        {"7, .01138", 2, 2},
        {"  5.1  3.5 ", 0, 0},
        {"1,5 2,25", 0, 0},
    };
    // Passing the decimal separator explicitly lets both columns be checked under whichever locale
    // the program runs.
    for (const auto& c : cases) {
        EXPECT_EQ(Utility::DetectSeparator(c.line, "."), c.point) << c.line;
        EXPECT_EQ(Utility::DetectSeparator(c.line, ","), c.comma) << c.line;
    }
    // The one-argument form follows the user's locale.
    EXPECT_EQ(Utility::DetectSeparator("1,5"), dptest::underCommaLocale() ? -1 : 2);
    // Confirms that the locale the environment variable announces is really in force; otherwise
    // the expectation above would be testing the wrong case.
    EXPECT_EQ(TAL4Utilities::LocalShared().DecimalSeparator(), dptest::underCommaLocale() ? "," : ".");
}

TEST(Utility, IsNumericText)
{
    // Empty text counts as numeric, and so do separators, the colon, line ends, signs and
    // exponents between digits. NaN is rejected as a word.
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"1.5,2.5,-3E+4\r\n", true},
        {"1;2|3\t4 5:6", true},
        {"1e-3 2E3", true},
        {"sepal length,width", false},
        {"1,2,x", false},
        {"1,2,NaN", false},
        {"1.5\xc2\xb0", false},  // a degree sign is no number
    };
    for (const auto& [text, numeric] : cases) EXPECT_EQ(Utility::IsNumericText(text), numeric) << text;
}

TEST(Utility, HistoryKeepsFourValuesPerKind)
{
    // Six different paths overrun the limit of four. The kind, 7, becomes the end of the list's
    // name in the registry.
    for (int i = 0; i < 6; ++i) Utility::AddToDataSourceHistory("/data/file" + std::to_string(i) + ".csv", 7);
    Utility::AddToDataSourceHistory("", 7);
    const auto list = TAL4Utilities::RegistryShared().GetList("x", "DS History_7");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 4u);
    // A kind that was never written has no list at all, not an empty one.
    EXPECT_EQ(TAL4Utilities::RegistryShared().GetList("x", "DS History_8"), nullptr);
}

TEST(Utility, DeleteSchemaIniKeepsTheUsersFile)
{
    qlmtest::TempDir dir;
    // This schema.ini lies beside the data file the connection names, and was written by the test,
    // not by Utility, so it must survive the call.
    qlmtest::writeFile(dir.path() / "schema.ini", "[data.csv]\nFormat=CSVDelimited\n");
    qlmtest::writeFile(dir.path() / "data.csv", "1,2\n");
    DataPartsLib::ConnectionInfo info;
    info.setDriver(0);
    info.setConnection(dir.file("data.csv"));
    Utility::DeleteSchemaIni(info);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "schema.ini"));
}

TEST(Utility, DataTypeFromFormatList)
{
    // The list index is not the data type itself: -1 and 0 both give 0, while 1 gives 2.
    EXPECT_EQ(Utility::DataTypeFromFormatList(-1), 0);
    EXPECT_EQ(Utility::DataTypeFromFormatList(0), 0);
    EXPECT_EQ(Utility::DataTypeFromFormatList(1), 2);
}

// Answers the modal dialog that is about to open with a text and OK.
static void answerRowCount(const QString& text, bool* seen)
{
    // The timer fires only once an event loop runs, which here is the dialog's own loop inside
    // RowLimit. So this must be called before RowLimit, and seen must outlive the dialog. If the
    // active window is not a frmTop, seen stays false.
    QTimer::singleShot(0, [text, seen] {
        auto* dialog = qobject_cast<frmTop*>(QApplication::activeModalWidget());
        if (!dialog) return;
        *seen = true;
        dialog->txtNumber()->setText(text);
        QTest::mouseClick(dialog->cmdOK(), Qt::LeftButton);
    });
}

TEST(Utility, RowLimit)
{
    EXPECT_EQ(Utility::RowLimit(DataPartsLib::rtTop100), 100);

    bool seen = false;
    // Should a dialog open after all, this notes it and closes it, so that the test fails instead
    // of hanging.
    QTimer::singleShot(0, [&seen] { seen = QApplication::activeModalWidget() != nullptr; if (seen) QApplication::activeModalWidget()->close(); });
    EXPECT_EQ(Utility::RowLimit(DataPartsLib::rtAll), -1);
    // Without a dialog no event loop has run, so the timer is still pending. It has to fire here;
    // left over, it would close the dialog of the next step.
    QCoreApplication::processEvents();
    EXPECT_FALSE(seen) << "rtAll shows no dialog";

    seen = false;
    answerRowCount("250", &seen);
    EXPECT_EQ(Utility::RowLimit(DataPartsLib::rtTopAny), 250);
    EXPECT_TRUE(seen);
}

TEST(Utility, ErrorsAreNotReportedBeforeAHandlerIsSet)
{
    dptest::RecordedMessages messages;
    // An earlier test in the same process may have set a service.
    Utility::ResetErrorService();
    EXPECT_FALSE(Utility::HasErrorService());
    EXPECT_FALSE(Utility::HandleError(qlm::Error(5, "x", "y"), "DataSelector_Clear"));
    try {
        throw std::runtime_error("boom");
    } catch (...) {
        // Only the context is passed, so the call must stand inside the catch block, where the
        // exception is still the current one.
        Utility::ReportCaught("DataSelector_Clear");
    }
    EXPECT_TRUE(messages.recorder->shown.empty());
}

TEST(Utility, EachSetErrorHandlerMakesANewService)
{
    dptest::RecordedMessages messages;
    // Even a null handler creates a service.
    Utility::SetErrorHandler(nullptr);
    ASSERT_TRUE(Utility::HasErrorService());
    try {
        throw qlm::Error(13, "DataParts", "Type mismatch");
    } catch (...) {
        Utility::ReportCaught("DataSelector_ISimpleSerializable_FromString");
    }
    // A context and number the document knows are shown with its message.
    ASSERT_EQ(messages.recorder->shown.size(), 1u);
    // The text comes from the message document, looked up by context and number 13, and replaces
    // the exception's own "Type mismatch".
    EXPECT_EQ(messages.recorder->shown[0], "The saved state of the text data selector could not be read.");
    // One it does not know goes to the log, unreported, and leaves nothing behind.
    EXPECT_FALSE(Utility::HandleError(qlm::Error(12345, "DataParts", "Something broke."), "DataSelector_Clear"));
    Utility::ResetErrorService();
}

TEST(Utility, MessagesShowTheNormalCursorInsideAWait)
{
    // Notes the cursor while the message is up, since it has changed back by the time ShowMessage
    // returns.
    struct CursorRecorder : CoreInterfaces::IPrompt {
        std::int32_t Show(const std::string&, std::int32_t, const std::string& title) override
        {
            const QCursor* c = QApplication::overrideCursor();
            shape = c ? int(c->shape()) : -1;
            seenTitle = title;
            return 1;
        }
        // -2 means Show was never called, -1 that it was called with no override cursor set.
        int shape = -2;
        std::string seenTitle;
    };
    auto recorder = std::make_shared<CursorRecorder>();
    TAL4Utilities::setMessageDisplay(recorder);
    {
        Utility::Hourglass wait;
        ASSERT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // Qt stacks override cursors, so the arrow lies over the wait cursor during the message
        // and the wait cursor reappears afterwards.
        Utility::ShowMessage("File not found.", 48);
        EXPECT_EQ(recorder->shape, int(Qt::ArrowCursor));
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    // The end of the block destroyed the Hourglass, which must leave no override cursor on the
    // stack.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(recorder->seenTitle, "Quillmar");
    TAL4Utilities::setMessageDisplay(nullptr);
}
