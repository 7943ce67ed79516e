#pragma once
// The record grid the result and data panels share: a QTableWidget whose
// horizontal header is the fixed top row (row 0) and whose vertical header
// is the fixed column (column 0, the row numbers 1, 2, ...), addressed as
// the panels address a grid: rows and columns count the fixed ones, the
// current cell (Row, Col) carries the cell operations (text, background,
// alignment), TopRow is the first data row in view.
//
// Alignment codes: 0 left top, 1 left centre, 2 left bottom, 3 centre top,
// 4 centre, 5 centre bottom, 6 right top, 7 right centre, 8 right bottom,
// 9 general (texts left, numbers right).
//
// Widths are in twips (15 to a pixel). A row count beyond the grid's
// capacity raises 30006 "Unable to allocate memory for the grid" and leaves
// the rows as they were. Positions outside the grid raise 381 "Subscript out
// of range". Fills of many rows go through a FillScope: the view is not
// repainted until it ends (the grid's paint lock).

#include <QColor>
#include <QTableWidget>

#include <cstdint>
#include <string>
#include <vector>

namespace GridControl {

inline constexpr int kTwipsPerPixel = 15;
inline constexpr std::int32_t kErrNoMemory = 30006;
inline constexpr std::int32_t kErrBadPosition = 381;

namespace Align {
inline constexpr int LeftTop = 0;
inline constexpr int LeftCenter = 1;
inline constexpr int LeftBottom = 2;
inline constexpr int CenterTop = 3;
inline constexpr int CenterCenter = 4;
inline constexpr int CenterBottom = 5;
inline constexpr int RightTop = 6;
inline constexpr int RightCenter = 7;
inline constexpr int RightBottom = 8;
inline constexpr int General = 9;
}  // namespace Align

Qt::Alignment toQtAlignment(int code, bool numeric);

class RecordGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit RecordGrid(QWidget* parent = nullptr);

    // Rows and columns, the fixed ones counted.
    std::int32_t Rows() const { return rowCount() + 1; }
    void setRows(std::int32_t rows);
    std::int32_t Cols() const { return columnCount() + 1; }
    void setCols(std::int32_t cols);
    std::int32_t capacity() const { return capacity_; }
    void setCapacity(std::int32_t dataRows) { capacity_ = dataRows; }

    std::string TextMatrix(std::int32_t row, std::int32_t col) const;
    void setTextMatrix(std::int32_t row, std::int32_t col, const std::string& text);
    void setTextMatrix(std::int32_t row, std::int32_t col, const QString& text);

    // The current cell.
    std::int32_t Row() const { return row_; }
    void setRow(std::int32_t row);
    std::int32_t Col() const { return col_; }
    void setCol(std::int32_t col);
    std::string Text() const { return TextMatrix(row_, col_); }
    void setText(const std::string& text) { setTextMatrix(row_, col_, text); }
    // The cell's own colour, else the window background of the palette.
    QColor CellBackColor() const;
    // An invalid colour gives the cell the window background back.
    void setCellBackColor(const QColor& colour);
    int CellAlignment() const;
    void setCellAlignment(int code);

    // The first data row in view (1 when the grid has none).
    std::int32_t TopRow() const;
    void setTopRow(std::int32_t row);

    std::int32_t ColWidth(std::int32_t col) const;
    void setColWidth(std::int32_t col, std::int32_t twips);
    int ColAlignmentFixed(std::int32_t col) const;
    void setColAlignmentFixed(std::int32_t col, int code);
    // Every text of the grid empty, the header texts too; rows stay.
    void Clear();

    // Holds repaints and model signals while a grid is filled.
    class FillScope {
    public:
        explicit FillScope(RecordGrid& grid);
        ~FillScope();
        FillScope(const FillScope&) = delete;
        FillScope& operator=(const FillScope&) = delete;

    private:
        RecordGrid& grid_;
        bool updates_;
    };

signals:
    // The top visible row changed through scrolling.
    void topRowChanged(int row);
    // The right mouse button went down at a position of the viewport.
    void contextRequested(QPoint globalPosition);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void checkCell(std::int32_t row, std::int32_t col) const;
    QTableWidgetItem* itemAt(std::int32_t row, std::int32_t col);
    const QTableWidgetItem* itemAt(std::int32_t row, std::int32_t col) const;

    std::int32_t capacity_ = 1000000;
    std::int32_t row_ = 0;
    std::int32_t col_ = 0;
    std::vector<int> fixedAlignment_;
};

}  // namespace GridControl
