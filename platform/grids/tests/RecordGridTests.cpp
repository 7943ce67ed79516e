/*
 * Checks the grid through its public calls on real widgets: addressing, capacity, the current
 * cell, scrolling and widths. Each test builds its own grid, so no state passes between them.
 * Several tests also look at the underlying items, where row and column are one lower than in the
 * grid's own addressing.
 */
#include "GridControl/RecordGrid.h"

#include "qlmtest/Errors.h"

#include <QHeaderView>
#include <QPalette>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using GridControl::RecordGrid;

TEST(RecordGrid, AddressesFixedRowAndColumnLikeTheCells)
{
    RecordGrid grid;
    // Four columns with the fixed one make three data columns, so 3 is the last valid index; the
    // same holds for the rows.
    grid.setCols(4);
    grid.setRows(4);
    EXPECT_EQ(grid.Rows(), 4);
    EXPECT_EQ(grid.Cols(), 4);
    grid.setTextMatrix(0, 1, std::string("Target"));
    grid.setTextMatrix(2, 3, std::string("ERROR"));
    EXPECT_EQ(grid.TextMatrix(0, 1), "Target");
    EXPECT_EQ(grid.TextMatrix(2, 3), "ERROR");
    // The fixed column numbers the rows by itself.
    EXPECT_EQ(grid.TextMatrix(3, 0), "3");
    EXPECT_EQ(grid.TextMatrix(0, 0), "");
    // Nothing was written to this cell, so it has no item and must still read as empty.
    EXPECT_EQ(grid.TextMatrix(1, 1), "");
    // One step past the end and one before the start, for rows and columns in turn.
    for (const auto& [row, col] : {std::pair{4, 1}, {1, 4}, {-1, 0}, {0, -1}}) {
        const int r = row, c = col;  // clang before 16 cannot capture a structured binding
        EXPECT_EQ(qlmtest::errorNumber([&] { grid.TextMatrix(r, c); }), GridControl::kErrBadPosition) << r << "," << c;
    }
    grid.Clear();
    EXPECT_EQ(grid.TextMatrix(0, 1), "");
    EXPECT_EQ(grid.TextMatrix(2, 3), "");
    EXPECT_EQ(grid.Rows(), 4);
}

TEST(RecordGrid, RowsBeyondTheCapacityAreRefusedAndTheGridKeepsItsRows)
{
    RecordGrid grid;
    grid.setCols(4);
    grid.setCapacity(20000);
    // 20001 rows are 20000 data rows, exactly the capacity; one more must fail and change nothing.
    grid.setRows(20001);
    EXPECT_EQ(grid.Rows(), 20001);
    EXPECT_EQ(qlmtest::errorNumber([&] { grid.setRows(20002); }), GridControl::kErrNoMemory);
    EXPECT_EQ(grid.Rows(), 20001);
    grid.setRows(1);
    EXPECT_EQ(grid.Rows(), 1);
    // The current row started at 1 and has to fall back to the fixed row when the data rows go.
    EXPECT_EQ(grid.Row(), 0);
}

TEST(RecordGrid, CurrentCellCarriesBackgroundAndAlignment)
{
    RecordGrid grid;
    grid.setCols(4);
    grid.setRows(3);
    grid.setRow(1);
    grid.setCol(2);
    // Read before the cell has an item, so both getters must supply their defaults.
    EXPECT_EQ(grid.CellBackColor(), grid.palette().color(QPalette::Base));
    EXPECT_EQ(grid.CellAlignment(), GridControl::Align::General);
    grid.setCellBackColor(QColor(255, 0, 0));
    grid.setCellAlignment(GridControl::Align::RightBottom);
    EXPECT_EQ(grid.CellBackColor(), QColor(255, 0, 0));
    EXPECT_EQ(grid.CellAlignment(), GridControl::Align::RightBottom);
    // Cell (1, 2) is item (0, 1).
    EXPECT_EQ(grid.item(0, 1)->textAlignment(), int(Qt::AlignRight | Qt::AlignBottom));
    // Back to the window background.
    grid.setCellBackColor(QColor());
    EXPECT_EQ(grid.CellBackColor(), grid.palette().color(QPalette::Base));
    // 10 is the first code past General.
    EXPECT_EQ(qlmtest::errorNumber([&] { grid.setCellAlignment(10); }), 380);
    // General alignment: numbers right, texts left.
    grid.setTextMatrix(2, 1, std::string("12"));
    // These two cells were given no code, so writing the text alone must align them.
    grid.setTextMatrix(2, 2, std::string("ERROR"));
    EXPECT_TRUE(grid.item(1, 0)->textAlignment() & Qt::AlignRight);
    EXPECT_TRUE(grid.item(1, 1)->textAlignment() & Qt::AlignLeft);
}

TEST(RecordGrid, TopRowFollowsTheScrollBarAndAnnouncesIt)
{
    RecordGrid grid;
    grid.resize(300, 200);
    grid.setCols(2);
    grid.setRows(501);
    // Shown so that the view is laid out; 500 data rows are far more than 200 pixels hold, which
    // leaves room to scroll.
    grid.show();
    EXPECT_EQ(grid.TopRow(), 1);
    QSignalSpy moved(&grid, &RecordGrid::topRowChanged);
    grid.setTopRow(120);
    EXPECT_EQ(grid.TopRow(), 120);
    // Stops the test here when nothing was announced, since last() on an empty list is invalid.
    ASSERT_FALSE(moved.isEmpty());
    EXPECT_EQ(moved.last().at(0).toInt(), 120);
}

TEST(RecordGrid, WidthsAreInTwips)
{
    RecordGrid grid;
    grid.setCols(4);
    grid.setColWidth(0, 550);
    grid.setColWidth(2, 1500);
    // 550 / 15 is 36 whole pixels, and 36 * 15 is 540.
    EXPECT_EQ(grid.ColWidth(0), 540);  // whole pixels
    EXPECT_EQ(grid.ColWidth(2), 1500);
    grid.setColAlignmentFixed(1, GridControl::Align::CenterCenter);
    EXPECT_EQ(grid.ColAlignmentFixed(1), GridControl::Align::CenterCenter);
    // Column 1 is header section 0, whose item was created by setting the alignment.
    EXPECT_EQ(grid.horizontalHeaderItem(0)->textAlignment(), int(Qt::AlignCenter));
}

}  // namespace
