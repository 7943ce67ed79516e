/*
 * Runs the copy helpers against live Qt widgets and an in-memory data set, then reads back what
 * they left on the application clipboard. That clipboard is shared by the tests, so where a copy
 * must be proved to have happened, or not to have happened, a known text is put there first. In
 * the copied text, cells are joined by tabs and lines by CR LF, with no line end after the last
 * line. The edit commands are driven through an event filter, by direct calls and through the
 * focused widget. Expected failures are compared as error numbers through errorOf.
 */
#include "Fakes.h"
#include "TAL4BaseControl/shared/ClipBoardHelpers.h"

#include "TAL4UtilitiesUI/UserNumbers.h"
#include "TALInterfaces/DataSet.h"
#include "qlm/Component.h"
#include "qlm/Error.h"
#include "qlmtest/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <filesystem>

using namespace TAL4BaseControl;
using fakes::errorOf;

namespace {

// QClipboard gives an empty string when it holds no text, so an expected "" proves a copy only if
// other text was there before.
std::string clipboardText() { return QGuiApplication::clipboard()->text().toStdString(); }

// A grid of data rows x columns under a header row, with row headers.
std::unique_ptr<QTableWidget> makeGrid(int rows, int cols)
{
    // Both counts are data cells only. The headers lie outside the item grid, so makeGrid(2, 2) is
    // the 3 x 3 grid of the cases below.
    auto grid = std::make_unique<QTableWidget>(rows, cols);
    QStringList headers;
    for (int c = 0; c < cols; ++c) headers << QStringLiteral("H%1").arg(c);
    grid->setHorizontalHeaderLabels(headers);
    // The table takes ownership of each item handed to setItem, so nothing here has to free them.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) grid->setItem(r, c, new QTableWidgetItem(QStringLiteral("r%1c%2").arg(r).arg(c)));
    return grid;
}

std::shared_ptr<TALInterfaces::IDataSet> makeSet()
{
    return qlm::query<TALInterfaces::IDataSet>(qlm::createObject("TAL4DataManager.InMemorySet"));
}

}  // namespace

TEST(ClipBoardGrid, CopiesRowsWithoutTheFixedColumn)
{
    struct Case {
        const char* name;
        int rows, cols;
        bool rowHeaders;
        // Counts lines from the header down: 2 takes the header and one data row, while zero or
        // less takes the whole grid.
        std::int32_t rowCount;
        std::string expected;
    };
    // With two data rows but no data columns, the header and both rows each give an empty line,
    // and joining three empty lines leaves two CR LF pairs.
    const Case cases[] = {
        // 3 x 3 with one fixed row and one fixed column: 3 lines of 2 cells.
        {"all", 2, 2, true, 0, "H0\tH1\r\nr0c0\tr0c1\r\nr1c0\tr1c1"},
        {"negative count copies all", 2, 2, true, -4, "H0\tH1\r\nr0c0\tr0c1\r\nr1c0\tr1c1"},
        {"first two rows, header counted", 2, 2, true, 2, "H0\tH1\r\nr0c0\tr0c1"},
        {"no fixed column", 1, 2, false, 0, "H0\tH1\r\nr0c0\tr0c1"},
        // A grid with nothing to copy gives an empty line, not an error.
        {"no rows", 0, 2, true, 0, "H0\tH1"},
        {"only fixed columns", 2, 0, true, 0, "\r\n\r\n"},
        {"empty", 0, 0, true, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto grid = makeGrid(c.rows, c.cols);
        // Hidden row headers mean that there is no fixed column. The first data column must still
        // be copied then, which is why r0c0 stays in the expected text.
        if (!c.rowHeaders) grid->verticalHeader()->hide();
        // Without this text, the case that expects "" would pass even if CopyGridText never wrote
        // to the clipboard.
        QGuiApplication::clipboard()->setText(QStringLiteral("old"));
        ClipBoardHelpers::CopyGridText(*grid, c.rowCount);
        EXPECT_EQ(clipboardText(), c.expected);
    }
    auto grid = makeGrid(2, 2);
    grid->resize(260, 120);
    qlmtest::screenshot(*grid, "ClipBoardGrid");
    // Two data rows and the header make 3 lines, so a count of 5 must raise an error rather than
    // be cut down to what exists.
    EXPECT_EQ(errorOf([&] { ClipBoardHelpers::CopyGridText(*grid, 5); }), 9);  // past the last row
}

TEST(ClipBoardListView, HeadersThenItemsWithSubItems)
{
    QTreeWidget list;
    list.setColumnCount(3);
    list.setHeaderLabels({"Model", "Fitness", "R-square"});
    list.setRootIsDecorated(false);
    // An item built with the tree as its parent is appended as a top-level item and belongs to the
    // tree.
    new QTreeWidgetItem(&list, QStringList{"1", "875.5", "0.93"});
    // The empty last sub-item still keeps its place, so the copied line ends in a tab.
    new QTreeWidgetItem(&list, QStringList{"2", "812", ""});
    list.resize(300, 100);
    qlmtest::screenshot(list, "ClipBoardListView");
    ClipBoardHelpers::CopyListViewText(list);
    EXPECT_EQ(clipboardText(), "Model\tFitness\tR-square\r\n1\t875.5\t0.93\r\n2\t812\t");

    // QTreeWidget::clear removes the items but keeps the header, so the header line is still
    // expected.
    list.clear();
    ClipBoardHelpers::CopyListViewText(list);
    EXPECT_EQ(clipboardText(), "Model\tFitness\tR-square");
    QTreeWidget none;
    none.setColumnCount(0);
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    ClipBoardHelpers::CopyListViewText(none);  // an empty list: an empty line
    EXPECT_EQ(clipboardText(), "");
}

TEST(ClipBoardDataSet, HeaderAndRowsWithAndWithoutLabels)
{
    // Fractions are expected in whatever form formatUserNumber gives, so the test does not fix a
    // decimal sign.
    const auto n = [](double v) { return TAL4UtilitiesUI::formatUserNumber(v); };
    auto set = makeSet();
    ASSERT_TRUE(set);
    std::string text = "1 2.5\n3 4\n";
    // The text has no label line, hence the false; the file in the next test has one and passes
    // true.
    set->ParseString(text, TALInterfaces::sepSpace, false, 1, 0);
    // Here the count leaves out the header, unlike in CopyGridText: 2 means both data rows, and 1
    // below still gives the header plus one row. Zero and negative counts take all rows.
    for (std::int32_t rowCount : {0, -1, 2}) {
        ClipBoardHelpers::CopyDataSetText(*set, "D.V.", rowCount);
        EXPECT_EQ(clipboardText(), "d0\tD.V.\r\n1\t" + n(2.5) + "\r\n3\t4") << rowCount;
    }
    ClipBoardHelpers::CopyDataSetText(*set, "D.V.", 1);
    EXPECT_EQ(clipboardText(), "d0\tD.V.\r\n1\t" + n(2.5));
    // Columns count from 0 and the last one takes the label passed in. Column 0 below is headed d0
    // although "D.V." is passed.
    ClipBoardHelpers::CopyColumnText(*set, 1, "Time Series", 0);
    EXPECT_EQ(clipboardText(), "Time Series\r\n" + n(2.5) + "\r\n4");
    ClipBoardHelpers::CopyColumnText(*set, 0, "D.V.", 1);
    EXPECT_EQ(clipboardText(), "d0\r\n1");
    // Rows past the set's end are the set's own error.
    EXPECT_NE(errorOf([&] { ClipBoardHelpers::CopyDataSetText(*set, "D.V.", 5); }), 0);
}

TEST(ClipBoardDataSet, RealDataFileWithLabels)
{
    const std::filesystem::path file = "/usr/lib/python3/dist-packages/sklearn/datasets/data/linnerud_exercise.csv";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "python3-sklearn's data files are not installed";
    auto set = makeSet();
    set->Parse(file.string(), TALInterfaces::sepSpace, true, 1, 0);
    // The checks below rely on 20 rows, so the test stops here if the file was read differently.
    ASSERT_EQ(set->Rows(), 20);
    ClipBoardHelpers::CopyDataSetText(*set, "D.V.", 2);
    EXPECT_EQ(clipboardText(), "Chins\tSitups\tJumps\r\n5\t162\t60\r\n2\t110\t60");
    ClipBoardHelpers::CopyColumnText(*set, 2, "D.V.", 0);  // labels win over the dependent-variable label
    const std::string column = clipboardText();
    EXPECT_EQ(column.substr(0, 11), "Jumps\r\n60\r\n");
    // The label and 20 values make 21 lines, and 21 joined lines hold 20 line breaks.
    EXPECT_EQ(std::count(column.begin(), column.end(), '\n'), 20);
}

TEST(ClipBoardBrowser, SelectionElseDocumentWithConstantsApart)
{
    struct Case {
        const char* name;
        QString document;
        std::string expected;
    };
    // The leading QLMT goes whatever its case, so qlmtA gives A. An empty line is put before the
    // constants heading only where there is none yet, so text that already has one does not gain a
    // second.
    const Case cases[] = {
        {"title dropped", "QLMTModel 1\nx = d0", "Model 1\r\nx = d0"},
        {"title in other case", "qlmtA", "A"},
        {"constants get an empty line", "y = c0\nNumerical Constants:\nc0 = 2",
         "y = c0\r\n\r\nNumerical Constants:\r\nc0 = 2"},
        {"already apart", "y\n\nNumerical Constants:\nc0", "y\r\n\r\nNumerical Constants:\r\nc0"},
        {"empty", "", ""},
    };
    QTextBrowser browser;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        browser.setPlainText(c.document);
        EXPECT_EQ(ClipBoardHelpers::GetBrowserText(browser), c.expected);
    }
    // GetBrowserText only returns its text, so this must still be on the clipboard at the end.
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    browser.setPlainText(QStringLiteral("QLMTabc def"));
    // textCursor returns a copy, so the selection takes effect only once setTextCursor hands it
    // back.
    QTextCursor cursor = browser.textCursor();
    // In "QLMTabc def" the d stands at position 8 and the text ends at 11, so the selection is
    // "def".
    cursor.setPosition(8);
    cursor.setPosition(11, QTextCursor::KeepAnchor);
    browser.setTextCursor(cursor);
    EXPECT_EQ(ClipBoardHelpers::GetBrowserText(browser), "def");
    EXPECT_EQ(clipboardText(), "untouched");
}

TEST(ClipBoardPicture, ControlImageAtItsPixelSizeAndChartsCopyThemselves)
{
    QLabel label(QStringLiteral("x = d0 + d1"));
    label.resize(120, 40);
    // With the clipboard emptied first, the image found below can only come from CopyControlImage.
    QGuiApplication::clipboard()->clear();
    ClipBoardHelpers::CopyControlImage(label);
    const QImage image = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(image.isNull());
    // The division keeps the check independent of screen density: 240 x 80 pixels at ratio 2 also
    // come to 120 x 40.
    EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(120, 40));

    struct Chart : QWidget, IChartCopy {
        void EditCopy() override { ++copies; }
        int copies = 0;
    } chart;
    ClipBoardHelpers::CopyChart(chart);
    EXPECT_EQ(chart.copies, 1);
    QWidget plain;
    // A widget without IChartCopy gives an error at run time; it is not copied as a picture
    // instead.
    EXPECT_EQ(errorOf([&] { ClipBoardHelpers::CopyChart(plain); }), 438);
}

TEST(ClipBoardEditKeys, CtrlKeysOnATextBoxAsTheUserTypesThem)
{
    QLineEdit box;
    EditKeysFilter filter;
    box.installEventFilter(&filter);
    box.show();
    QTest::keyClicks(&box, "hello");
    QGuiApplication::clipboard()->setText(QStringLiteral("x"));

    QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(box.selectedText(), QStringLiteral("hello"));
    QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboardText(), "hello");
    // The text is still selected from Ctrl+A, so the cut empties the box.
    QTest::keyClick(&box, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(box.text(), QString());
    // This key press and the next must paste once each. A key handled by both the filter and the
    // line edit would leave more than two copies of the word.
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);  // only the Ctrl bit counts
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box.text(), QStringLiteral("hellohello"));
    // Each paste is an undo step of its own, so one undo leaves one "hello".
    QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(box.text(), QStringLiteral("hello"));
    qlmtest::screenshot(box, "ClipBoardEditKeys");

    // Without Ctrl, and for other keys, HandleEditKeys does nothing.
    std::int16_t key = 86, shift = 0;
    // The clipboard still holds "hello" from the cut, so a paste set off by mistake would lengthen
    // the text and fail the last check.
    ClipBoardHelpers::HandleEditKeys(key, shift, &box);
    key = 66, shift = ShiftMask::Ctrl;
    ClipBoardHelpers::HandleEditKeys(key, shift, &box);
    EXPECT_EQ(box.text(), QStringLiteral("hello"));
}

TEST(ClipBoardEditKeys, EditCommandsOnBothKindsOfTextBox)
{
    QLineEdit line;
    QPlainTextEdit plain;
    // The casts give both list elements the same type, without which the braced list could not be
    // deduced.
    for (QWidget* box : {static_cast<QWidget*>(&line), static_cast<QWidget*>(&plain)}) {
        SCOPED_TRACE(box->metaObject()->className());
        const auto text = [&] { return box == &line ? line.text() : plain.toPlainText(); };
        if (box == &line) line.setText(QStringLiteral("abc def"));
        else plain.setPlainText(QStringLiteral("abc def"));
        GenericUIHelpers::SelectAllText(box);
        // The whole text is selected at this point, so an id wrongly carried out as a cut would
        // show as lost text.
        for (std::int32_t id : {1020, 1024, 1026, 1028}) ClipBoardHelpers::DoEditCommand(id, box);
        EXPECT_EQ(text(), QStringLiteral("abc def"));
        // Paste with an empty clipboard removes the selected text.
        QGuiApplication::clipboard()->clear();
        ClipBoardHelpers::DoEditCommand(EditCommand::Paste, box);
        EXPECT_EQ(text(), QString());
        // The paste has to go through the box's own editing. Replacing the text with setText would
        // clear the undo history and leave nothing to restore.
        EXPECT_TRUE(GenericUIHelpers::CanUndo(box));
        ClipBoardHelpers::DoEditCommand(EditCommand::Undo, box);
        EXPECT_EQ(text(), QStringLiteral("abc def"));
        ClipBoardHelpers::DoEditCommand(EditCommand::SelectAll, box);
        ClipBoardHelpers::DoEditCommand(EditCommand::Cut, box);
        EXPECT_EQ(clipboardText(), "abc def");
        EXPECT_EQ(text(), QString());
        // Copy and cut with nothing selected leave the clipboard alone.
        QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
        // The cut above emptied the box, so there is no selection for either command.
        ClipBoardHelpers::DoEditCommand(EditCommand::Copy, box);
        ClipBoardHelpers::DoEditCommand(EditCommand::Cut, box);
        EXPECT_EQ(clipboardText(), "kept");
    }
    QPushButton button;
    ClipBoardHelpers::DoEditCommand(EditCommand::Paste, &button);  // no text box: nothing
    ClipBoardHelpers::DoEditCommand(EditCommand::Paste, nullptr);
}

TEST(ClipBoardEditKeys, EditActiveControlActsOnTheFocusedTextBoxOnly)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* box = new QLineEdit(QStringLiteral("seed"));
    auto* button = new QPushButton(QStringLiteral("OK"));
    layout->addWidget(box);
    layout->addWidget(button);
    window.show();
    window.activateWindow();
    // A widget gets the application's focus only in an active window, so setFocus would not be
    // enough before this wait succeeds.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    box->setFocus();
    ClipBoardHelpers::EditActiveControl(EditCommand::SelectAll);
    EXPECT_EQ(box->selectedText(), QStringLiteral("seed"));
    // Clears the first selection, so that one found at the end could only come from the second
    // call.
    box->deselect();
    button->setFocus();
    ClipBoardHelpers::EditActiveControl(EditCommand::SelectAll);
    EXPECT_FALSE(box->hasSelectedText());
}
