// The editable grid as a person uses it: keys and clicks open the editor
// over the current cell, Enter, the arrows and Escape end it, each column
// filters its keys and checks its text; Sort, SaveState and Revert.
#include "TAL4BaseControl/code/JSGrid.h"

#include "qlmtest/Errors.h"
#include "qlmtest/TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using TAL4BaseControl::JSGrid;

namespace {

// Two columns below a fixed header row: names (read-only) and values.
class Grid : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid.resize(400, 300);
        // The rows and columns come first: setColumnType raises error 9 for a column the grid does
        // not have, as the GridState test below checks.
        grid.setCols(3);
        grid.setRows(5);
        grid.setColumnReadOnly(0, true);
        grid.setColumnType(2, 3);
        for (int r = 1; r < 5; ++r) {
            // Labels run one behind the row numbers, since row 0 is the header: row 1 is c0 and
            // row 4 is c3.
            grid.setTextMatrix(r, 0, QStringLiteral("c%1").arg(r - 1));
            grid.setTextMatrix(r, 1, QStringLiteral("old%1").arg(r));
            grid.setTextMatrix(r, 2, QStringLiteral("1.25"));
        }
        // The lambda reads refuse when the commit happens, so a test can switch the veto on after
        // typing. The count goes up for refused commits too.
        grid.BeforeCommit = [this](QString& text, bool& approved) {
            ++beforeCommits;
            approved = !refuse;
            (void)text;
        };
        grid.CommittedValue = [this](QString& text, std::int32_t col, std::int32_t row) {
            committed.push_back({text, col, row});
        };
        grid.Click = [this] { ++clicks; };
        grid.KeyPress = [this](std::int16_t&) { ++keyPresses; };
        grid.DblClick = [this] { ++doubleClicks; };
        grid.show();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no keys are sent to a
        // window that did not appear.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        grid.activateWindow();
        QApplication::setActiveWindow(&grid);
    }
    // Makes a cell current by program, with row 0 as the header, and gives the table the focus. No
    // editor is opened here; that is left to the key or click under test.
    void select(int row, int col)
    {
        grid.setRow(row);
        grid.setCol(col);
        grid.grid()->setFocus();
    }
    // Picks the receiver again after each key, because the first one may open the editor. For "75"
    // the table gets the 7, and the 5 then goes to the editor. On a read-only column the editor
    // stays closed and the table gets the keys throughout.
    void type(const QString& keys)
    {
        QWidget* target = grid.ActiveCell() ? static_cast<QWidget*>(grid.editor()) : grid.grid();
        for (const QChar c : keys) {
            QTest::keyClicks(target, QString(c));
            target = grid.ActiveCell() ? static_cast<QWidget*>(grid.editor()) : grid.grid();
        }
    }
    // Keeps its own copy of the text, since CommittedValue hands over a reference.
    struct Commit {
        QString text;
        int col, row;
    };
    JSGrid grid;
    std::vector<Commit> committed;
    int beforeCommits = 0, clicks = 0, keyPresses = 0, doubleClicks = 0;
    bool refuse = false;
};

}  // namespace

TEST_F(Grid, AKeyOpensTheEditorWithThatKeyAndEnterCommitsAndMovesDown)
{
    select(1, 1);
    type("7");
    ASSERT_TRUE(grid.ActiveCell());
    EXPECT_EQ(grid.editor()->text(), "7");
    EXPECT_EQ(keyPresses, 1);
    type("5");
    QTest::keyClick(grid.editor(), Qt::Key_Return);
    EXPECT_FALSE(grid.ActiveCell());
    EXPECT_EQ(grid.TextMatrix(1, 1), "75");
    EXPECT_EQ(beforeCommits, 0) << "Enter commits without the veto";
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_EQ(committed[0].text, "75");
    EXPECT_EQ(committed[0].col, 1);
    EXPECT_EQ(committed[0].row, 1);
    EXPECT_EQ(grid.Row(), 2);
    // Not past the last row; Up stops below the fixed row.
    select(4, 1);
    type("x");
    // Five rows end at index 4, so Down ends the edit without moving the current row.
    QTest::keyClick(grid.editor(), Qt::Key_Down);
    EXPECT_EQ(grid.Row(), 4);
    select(1, 1);
    type("y");
    QTest::keyClick(grid.editor(), Qt::Key_Up);
    EXPECT_EQ(grid.Row(), 1);
}

TEST_F(Grid, EveryKeyTheColumnTakesStartsTheEdit)
{
    // "0", "-", "+" and the decimal separator begin the text too, so that
    // -1.5 typed over a value keeps its sign.
    const QString separator = QLocale().decimalPoint();
    // The texts use the locale's own separator, so a comma locale types -1,5 and the column must
    // accept it.
    for (const QString& typed : {QStringLiteral("-1") + separator + "5", QStringLiteral("0") + separator + "25",
                                 QStringLiteral("+3")}) {
        SCOPED_TRACE(typed.toStdString());
        select(2, 2);
        type(typed);
        ASSERT_TRUE(grid.ActiveCell());
        EXPECT_EQ(grid.editor()->text(), typed);
        QTest::keyClick(grid.editor(), Qt::Key_Return);
        // The cell holds the text as typed, with no tidying: "+3" keeps its plus sign.
        EXPECT_EQ(grid.TextMatrix(2, 2), typed);
    }
    // Letters never enter a real-number column.
    select(3, 2);
    type("a");
    EXPECT_EQ(grid.editor()->text(), "1.25") << "a key the column refuses keeps the cell's text";
    EXPECT_EQ(grid.editor()->selectedText(), "1.25") << "all of it selected, so the next key replaces it";
    // The refused b must leave the selection alone. The 9 then replaces 1.25; had the selection
    // been lost, the 9 would have been added to the old text.
    type("b9");
    EXPECT_EQ(grid.editor()->text(), "9");
}

TEST_F(Grid, EscapeReadOnlyColumnsAndClicks)
{
    select(2, 1);
    type("z");
    QTest::keyClick(grid.editor(), Qt::Key_Escape);
    EXPECT_FALSE(grid.ActiveCell());
    EXPECT_EQ(grid.TextMatrix(2, 1), "old2");
    EXPECT_TRUE(committed.empty());
    // A read-only column: no editor, no Click, no KeyPress; DblClick still arrives.
    keyPresses = 0;
    select(2, 0);
    type("5");
    EXPECT_FALSE(grid.ActiveCell());
    EXPECT_EQ(keyPresses, 0);
    // visualItemRect gives viewport coordinates, so the mouse events are sent to the viewport.
    // Table items share the grid's row numbers, header included: item (3, 1) below is the cell
    // that shows old3.
    const QRect cell = grid.grid()->visualItemRect(grid.grid()->item(2, 0));
    QTest::mouseClick(grid.grid()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_FALSE(grid.ActiveCell());
    EXPECT_EQ(clicks, 0);
    QTest::mouseDClick(grid.grid()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_GE(doubleClicks, 1);
    // A click on an editable cell opens the editor on its text, all of it selected.
    const QRect value = grid.grid()->visualItemRect(grid.grid()->item(3, 1));
    QTest::mouseClick(grid.grid()->viewport(), Qt::LeftButton, {}, value.center());
    ASSERT_TRUE(grid.ActiveCell());
    EXPECT_EQ(grid.editor()->text(), "old3");
    EXPECT_EQ(grid.editor()->selectedText(), "old3");
    EXPECT_EQ(clicks, 1);
}

TEST_F(Grid, ColumnChecksWhenTheEditorLosesTheFocus)
{
    // A column type, the text put into the editor and the text the cell must hold afterwards. Type
    // 0 keeps the text as it is. Types 1 and 2 drop a minus sign, so -12 becomes 12 and -2.5
    // becomes 2.5. In the numeric types, text that does not parse becomes 0.
    struct Case {
        int type;
        QString pasted, stored;
    };
    const Case cases[] = {
        {3, "letters", "0"}, {3, "", "0"}, {0, "letters", "letters"}, {1, "-12", "12"},
        {1, "1.5x", "0"},    {2, "-2.5", "2.5"}, {4, "abc", "0"},
    };
    // Pasted and kept in the user's form.
    const auto user = [](const QString& text) { return QString::fromStdString(qlmtest::local(text.toStdString())); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted.toStdString() + " type " + std::to_string(c.type));
        grid.setColumnType(1, c.type);
        select(1, 1);
        std::int16_t none = 0;
        // Opens the editor without a key press, so no typed character mixes with the text set
        // next. setText sends no key events either, which leaves the check at commit as the one to
        // deal with the bad text.
        grid.GridEdit(none);
        grid.editor()->setText(user(c.pasted));  // as pasted
        QTest::keyClick(grid.editor(), Qt::Key_Return);
        EXPECT_EQ(grid.TextMatrix(1, 1), user(c.stored));
    }
}

TEST_F(Grid, TheVetoAppliesWhenTheEditIsEndedFromOutside)
{
    select(1, 1);
    type("9");
    refuse = true;
    // Unlike Enter, FinishEditing asks BeforeCommit first. A refusal closes the editor, leaves
    // old1 in the cell and does not call CommittedValue.
    grid.FinishEditing();
    EXPECT_EQ(beforeCommits, 1);
    EXPECT_EQ(grid.TextMatrix(1, 1), "old1") << "a refused value is dropped";
    EXPECT_FALSE(grid.ActiveCell());
    EXPECT_TRUE(committed.empty());
    refuse = false;
    select(1, 1);
    type("8");
    grid.FinishEditing();
    EXPECT_EQ(grid.TextMatrix(1, 1), "8");
    // One entry, for the 8: the refused 9 left none.
    EXPECT_EQ(committed.size(), 1u);
}

TEST_F(Grid, SortSaveStateAndRevert)
{
    grid.setTextMatrix(0, 1, "head");
    grid.setTextMatrix(1, 1, "b");
    grid.setTextMatrix(2, 1, "");
    grid.setTextMatrix(3, 1, "a");
    grid.setTextMatrix(4, 1, "");
    // Rows 1 to 4 hold b, empty, a, empty and become a, b, empty, empty. Empty cells go to the
    // end, where a plain text sort would put them first. The a comes from row 3, yet row 1 keeps
    // its label c0, because the sort moves the cells of one column and not whole rows.
    grid.Sort(1, false);
    EXPECT_EQ(grid.TextMatrix(0, 1), "head");
    EXPECT_EQ(grid.TextMatrix(1, 1), "a");
    EXPECT_EQ(grid.TextMatrix(2, 1), "b");
    EXPECT_EQ(grid.TextMatrix(3, 1), "");
    EXPECT_EQ(grid.TextMatrix(1, 0), "c0") << "the other columns stay";

    // The snapshot is taken at 5 rows by 3 columns. Cell (1, 1) lies inside it and gets its a
    // back; cell (6, 3) lies outside, so Revert clears "new".
    grid.SaveState();
    grid.setTextMatrix(1, 1, "changed");
    // The grid grows by two rows and a column: the overlap comes back, the rest is empty.
    grid.setRows(7);
    grid.setCols(4);
    grid.setTextMatrix(6, 3, "new");
    grid.Revert();
    EXPECT_EQ(grid.TextMatrix(1, 1), "a");
    EXPECT_EQ(grid.TextMatrix(6, 3), "");
    EXPECT_EQ(grid.TextMatrix(5, 1), "");
}

// Uses a bare grid instead of the fixture, whose SetUp already calls setCols.
TEST(GridState, OperationsBeforeColsRaise1034)
{
    JSGrid grid;
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { grid.ClearColumn(0, true); }, [&] { grid.Sort(0, false); }, [&] { grid.FinishEditing(); },
             [&] { grid.SaveState(); }, [&] { grid.Revert(); }}) {
        std::string description;
        EXPECT_EQ(qlmtest::errorNumber(call, &description), JSGrid::kErrInvalidState);
        EXPECT_EQ(description, "Invalid state.");
    }
    EXPECT_EQ(qlmtest::errorNumber([&] { grid.setColumnType(0, 1); }), 9);
    grid.setCols(2);
    // With two columns the valid indexes are 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(qlmtest::errorNumber([&] { grid.setColumnType(2, 1); }), 9);
    // Once columns exist, ending an edit when none is open does nothing and raises no error;
    // errorNumber then returns 0.
    EXPECT_EQ(qlmtest::errorNumber([&] { grid.FinishEditing(); }), 0);
}
