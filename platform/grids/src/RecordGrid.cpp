/*
 * Translates grid positions that count a fixed row and column into the zero-based items and header
 * items of a QTableWidget, so data cell (r, c) is item(r - 1, c - 1). Writes check the position,
 * fetch or create the item through itemAt and then change it; reads create nothing. The current
 * cell is kept in row_ and col_, which resizing pulls back inside the grid. A cell's alignment
 * code is stored on its item, so a later text change can tell whether to align it afresh.
 */
#include "GridControl/RecordGrid.h"

#include "qlm/Error.h"

#include <QApplication>
#include <QHeaderView>
#include <QLocale>
#include <QMouseEvent>
#include <QPalette>
#include <QScrollBar>

namespace GridControl {

namespace {

constexpr const char* Source = "RecordGrid";
// The code is kept beside Qt's own alignment flags because those cannot be turned back into it: a
// number under General and a cell with code 7 both end up right and vertically centred.
constexpr int AlignmentCodeRole = Qt::UserRole + 7;

// Parses by the system locale, so the decimal sign that counts follows the machine's settings.
// Empty text does not parse and is treated as text.
bool isNumber(const QString& text)
{
    bool ok = false;
    QLocale::system().toDouble(text.trimmed(), &ok);
    return ok;
}

}  // namespace

Qt::Alignment toQtAlignment(int code, bool numeric)
{
    switch (code) {
    case Align::LeftTop: return Qt::AlignLeft | Qt::AlignTop;
    case Align::LeftCenter: return Qt::AlignLeft | Qt::AlignVCenter;
    case Align::LeftBottom: return Qt::AlignLeft | Qt::AlignBottom;
    case Align::CenterTop: return Qt::AlignHCenter | Qt::AlignTop;
    case Align::CenterCenter: return Qt::AlignCenter;
    case Align::CenterBottom: return Qt::AlignHCenter | Qt::AlignBottom;
    case Align::RightTop: return Qt::AlignRight | Qt::AlignTop;
    case Align::RightCenter: return Qt::AlignRight | Qt::AlignVCenter;
    case Align::RightBottom: return Qt::AlignRight | Qt::AlignBottom;
    // General lands here, as does a code outside 0 to 9; numeric has no effect on the other codes.
    default: return (numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    }
}

RecordGrid::RecordGrid(QWidget* parent) : QTableWidget(parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    // Nothing here is edited: the arrow keys walk the cells, and Tab moves
    // on to the next control as everywhere else.
    setTabKeyNavigation(false);
    setWordWrap(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // One data row and one data column, so Rows() and Cols() start at 2 and the current cell (1,
    // 1) exists.
    setColumnCount(1);
    setRowCount(1);
    row_ = 1;
    col_ = 1;
    // The bar's value is ignored and the row is read back from the view, so listeners get the same
    // number that TopRow() returns.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { emit topRowChanged(TopRow()); });
}

void RecordGrid::setRows(std::int32_t rows)
{
    if (rows < 1) qlm::raise(kErrBadPosition, Source, "Invalid row count");
    // Tested before anything changes, which is what leaves the rows intact on failure. The fixed
    // row is not charged: a capacity of 20000 admits setRows(20001) and refuses 20002.
    if (rows - 1 > capacity_) qlm::raise(kErrNoMemory, Source, "Unable to allocate memory for the grid");
    setRowCount(rows - 1);
    // With rows = 1 only the fixed row is left and the current row becomes 0.
    if (row_ >= rows) row_ = rows - 1;
}

void RecordGrid::setCols(std::int32_t cols)
{
    if (cols < 1) qlm::raise(kErrBadPosition, Source, "Invalid column count");
    setColumnCount(cols - 1);
    // Keeps one code per column, the fixed one included; codes of removed columns are lost, and
    // columns added later start as General.
    fixedAlignment_.resize(static_cast<std::size_t>(cols), Align::General);
    if (col_ >= cols) col_ = cols - 1;
}

void RecordGrid::checkCell(std::int32_t row, std::int32_t col) const
{
    if (row < 0 || col < 0 || row >= Rows() || col >= Cols())
        qlm::raise(kErrBadPosition, Source, "Subscript out of range");
}

const QTableWidgetItem* RecordGrid::itemAt(std::int32_t row, std::int32_t col) const
{
    // The corner has no item in a QTableWidget. Callers must expect null here, and setters simply
    // do nothing for it.
    if (row == 0 && col == 0) return nullptr;
    if (row == 0) return horizontalHeaderItem(col - 1);
    if (col == 0) return verticalHeaderItem(row - 1);
    return item(row - 1, col - 1);
}

// Creates the item on first use, and the table takes ownership of it. Null comes back for the
// corner alone, provided the position was checked first.
QTableWidgetItem* RecordGrid::itemAt(std::int32_t row, std::int32_t col)
{
    if (row == 0 && col == 0) return nullptr;
    QTableWidgetItem* existing = const_cast<QTableWidgetItem*>(std::as_const(*this).itemAt(row, col));
    if (existing) return existing;
    auto* made = new QTableWidgetItem;
    if (row == 0) setHorizontalHeaderItem(col - 1, made);
    else if (col == 0) setVerticalHeaderItem(row - 1, made);
    else setItem(row - 1, col - 1, made);
    return made;
}

std::string RecordGrid::TextMatrix(std::int32_t row, std::int32_t col) const
{
    checkCell(row, col);
    if (row == 0 && col == 0) return {};
    // Asked through the model rather than the header item, since a header without an item still
    // has a default text, its section number.
    if (row == 0) return model()->headerData(col - 1, Qt::Horizontal, Qt::DisplayRole).toString().toStdString();
    if (col == 0) return model()->headerData(row - 1, Qt::Vertical, Qt::DisplayRole).toString().toStdString();
    const QTableWidgetItem* cell = item(row - 1, col - 1);
    return cell ? cell->text().toStdString() : std::string();
}

void RecordGrid::setTextMatrix(std::int32_t row, std::int32_t col, const std::string& text)
{
    setTextMatrix(row, col, QString::fromStdString(text));
}

void RecordGrid::setTextMatrix(std::int32_t row, std::int32_t col, const QString& text)
{
    checkCell(row, col);
    QTableWidgetItem* cell = itemAt(row, col);
    if (!cell) return;
    cell->setText(text);
    if (row > 0 && col > 0) {
        const QVariant code = cell->data(AlignmentCodeRole);
        const int c = code.isValid() ? code.toInt() : Align::General;
        // Only General follows the content: a cell going from "12" to "ERROR" moves from right to
        // left, while a cell with an explicit code stays put.
        if (c == Align::General) cell->setTextAlignment(toQtAlignment(c, isNumber(text)));
    }
}

void RecordGrid::setRow(std::int32_t row)
{
    checkCell(row, 0);
    row_ = row;
}

void RecordGrid::setCol(std::int32_t col)
{
    checkCell(0, col);
    col_ = col;
}

QColor RecordGrid::CellBackColor() const
{
    checkCell(row_, col_);
    // This method is const, so the const itemAt is chosen and asking for a colour leaves no empty
    // item behind.
    if (const QTableWidgetItem* cell = itemAt(row_, col_)) {
        const QVariant brush = cell->data(Qt::BackgroundRole);
        if (brush.isValid()) return brush.value<QBrush>().color();
    }
    return palette().color(QPalette::Base);
}

void RecordGrid::setCellBackColor(const QColor& colour)
{
    checkCell(row_, col_);
    QTableWidgetItem* cell = itemAt(row_, col_);
    if (!cell) return;
    if (colour.isValid()) cell->setBackground(colour);
    else cell->setData(Qt::BackgroundRole, QVariant());
}

int RecordGrid::CellAlignment() const
{
    checkCell(row_, col_);
    if (const QTableWidgetItem* cell = itemAt(row_, col_)) {
        const QVariant code = cell->data(AlignmentCodeRole);
        if (code.isValid()) return code.toInt();
    }
    return Align::General;
}

void RecordGrid::setCellAlignment(int code)
{
    checkCell(row_, col_);
    if (code < Align::LeftTop || code > Align::General) qlm::raise(380, Source, "Invalid property value");
    QTableWidgetItem* cell = itemAt(row_, col_);
    if (!cell) return;
    cell->setData(AlignmentCodeRole, code);
    // Applied at once to the text already there; for General, setTextMatrix repeats this at each
    // new text.
    cell->setTextAlignment(toQtAlignment(code, isNumber(cell->text())));
}

std::int32_t RecordGrid::TopRow() const
{
    // rowAt(0) is the row at the top edge of the viewport, or -1 when there is none.
    const int first = rowAt(0);
    return first < 0 ? 1 : first + 1;
}

void RecordGrid::setTopRow(std::int32_t row)
{
    // Comes before the position check, so with no data rows a call with whatever row number is
    // ignored instead of raising.
    if (rowCount() == 0) return;
    checkCell(row, 0);
    if (row < 1) row = 1;
    // Brings the scroll bar's range up to date with rows added just before; setValue would
    // otherwise clamp to the old range.
    updateGeometries();
    // The view scrolls by whole rows, so the bar's value is a zero-based row: row 120 is value
    // 119.
    verticalScrollBar()->setValue(row - 1);
}

std::int32_t RecordGrid::ColWidth(std::int32_t col) const
{
    checkCell(0, col);
    const int pixels = col == 0 ? verticalHeader()->width() : columnWidth(col - 1);
    return pixels * kTwipsPerPixel;
}

void RecordGrid::setColWidth(std::int32_t col, std::int32_t twips)
{
    checkCell(0, col);
    // The division drops part pixels: 550 twips give 36 pixels, which ColWidth reports as 540.
    // Negative widths become 0.
    const int pixels = std::max(0, twips / kTwipsPerPixel);
    if (col == 0) verticalHeader()->setFixedWidth(pixels);
    else setColumnWidth(col - 1, pixels);
}

int RecordGrid::ColAlignmentFixed(std::int32_t col) const
{
    checkCell(0, col);
    const auto c = static_cast<std::size_t>(col);
    return c < fixedAlignment_.size() ? fixedAlignment_[c] : Align::General;
}

void RecordGrid::setColAlignmentFixed(std::int32_t col, int code)
{
    checkCell(0, col);
    if (code < Align::LeftTop || code > Align::General) qlm::raise(380, Source, "Invalid property value");
    const auto c = static_cast<std::size_t>(col);
    // The list is empty until setCols first runs, although the grid already has two columns by
    // then.
    if (fixedAlignment_.size() <= c) fixedAlignment_.resize(c + 1, Align::General);
    fixedAlignment_[c] = code;
    // For column 0 the code is only remembered, because the corner has no item to align. General
    // in a header means left, whatever its text.
    if (col > 0) itemAt(0, col)->setTextAlignment(toQtAlignment(code, false));
}

void RecordGrid::Clear()
{
    // Deletes the cell items, so their colours and alignment codes go along with the texts.
    clearContents();
    for (int c = 0; c < columnCount(); ++c)
        if (QTableWidgetItem* header = horizontalHeaderItem(c)) header->setText(QString());
    // Removing the row header items, rather than emptying them, lets the automatic row numbers
    // show again. Taking an item hands its ownership over, hence the delete.
    for (int r = 0; r < rowCount(); ++r)
        if (verticalHeaderItem(r)) delete takeVerticalHeaderItem(r);
}

void RecordGrid::mousePressEvent(QMouseEvent* event)
{
    // The base class goes first, so its handling of the press is done before listeners open a
    // menu.
    QTableWidget::mousePressEvent(event);
    if (event->button() == Qt::RightButton) emit contextRequested(event->globalPosition().toPoint());
}

RecordGrid::FillScope::FillScope(RecordGrid& grid)
    : grid_(grid), updates_(grid.updatesEnabled())
{
    // The former state was saved first, so an inner scope restores "off" and only the outermost
    // one turns painting back on.
    grid_.setUpdatesEnabled(false);
}

RecordGrid::FillScope::~FillScope()
{
    grid_.setUpdatesEnabled(updates_);
    if (updates_) grid_.viewport()->update();
}

}  // namespace GridControl
