/*
 * Runs an editable text grid: a QTableWidget holds the cells, and one QLineEdit is laid over the
 * current cell while it is being edited. A click or an accepted key opens the editor through
 * GridEdit, checkEditorText brings its text into the form the column's type asks for, and commit
 * writes it to the cell and hides the editor. Commits caused by moving to another cell, scrolling
 * or leaving the control can be vetoed by BeforeCommit; those caused by the editor's own keys or
 * by the grid taking the focus cannot. Editing needs gridState_ to be 2, which setCols sets.
 */
#include "TAL4BaseControl/code/JSGrid.h"

#include "TAL4BaseControl/shared/ClipBoardHelpers.h"
#include "TAL4BaseControl/shared/NumericValidationHelpers.h"
#include "qlm/Error.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

namespace TAL4BaseControl {

namespace {
constexpr const char* kSource = "JSGrid";
// Column widths cross the interface in twips but are kept in whole pixels, so a width can read
// back smaller than it was set: 1000 twips become 66 pixels, which read back as 990.
constexpr int kTwipsPerPixel = 15;

// QTableWidget returns null for a cell that was never given an item, so one is made on demand. The
// table owns it after setItem.
QTableWidgetItem* itemAt(QTableWidget& grid, int row, int col)
{
    QTableWidgetItem* item = grid.item(row, col);
    if (!item) {
        item = new QTableWidgetItem;
        grid.setItem(row, col, item);
    }
    return item;
}
}  // namespace

JSGrid::JSGrid(QWidget* parent) : QWidget(parent)
{
    suppressEvents_ = true;
    grid_ = new QTableWidget(this);
    grid_->setObjectName(QStringLiteral("flxGrid"));
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    // The table's own cell editing is off, so that editor_ is the one way to edit and its text
    // passes through checkEditorText and commit.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 8);
    editor_ = new QLineEdit(this);
    editor_->setObjectName(QStringLiteral("txtGrid"));
    editor_->setFont(grid_->font());
    editor_->setFrame(false);
    editor_->hide();
    editor_->installEventFilter(this);
    // Qt runs the filter installed last first, so EditKeysFilter sees the editor's keys before
    // this object's eventFilter does.
    editor_->installEventFilter(new EditKeysFilter(editor_));
    connect(editor_, &QLineEdit::textEdited, this, [this] { edited_ = true; });
    grid_->installEventFilter(this);
    grid_->viewport()->installEventFilter(this);

    // The current cell has already moved when this signal arrives, so the edit is committed to the
    // previous row and column and not to Row() and col().
    connect(grid_, &QTableWidget::currentCellChanged, this, [this](int, int, int previousRow, int previousCol) {
        if (gridState_ != 2) return;
        commit(true, previousRow, previousCol);
        raise(LeaveCell);
        raise(SelChange);
    });
    connect(grid_, &QTableWidget::cellClicked, this, [this](int row, int column) {
        // A click on a fixed cell or in a read-only column neither opens the editor nor raises
        // Click. The key code 0 passed to GridEdit opens the cell with its own text selected.
        if (gridState_ != 2 || row < fixedRows_ || column < fixedCols_ || !editable(column)) return;
        std::int16_t none = 0;
        GridEdit(none);
        raise(Click);
    });
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int, int) { raise(DblClick); });
    // The editor's place is worked out once, in GridEdit. Scrolling would move the cell away from
    // under it, so the edit is committed and the editor hidden.
    for (QScrollBar* bar : {grid_->verticalScrollBar(), grid_->horizontalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this, [this] {
            if (gridState_ != 2) return;
            commit(true, Row(), col());
            raise(LeaveCell);
        });
    // The focus leaving the whole control ends the edit.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Moves between the grid and its editor are passed over, since both ends lie inside the
        // control. A null `now`, as when the application loses the focus, counts as leaving.
        if (gridState_ != 2 || !old || !isAncestorOf(old) || (now && isAncestorOf(now))) return;
        FinishEditing();
    });
    suppressEvents_ = false;
}

JSGrid::~JSGrid()
{
    // The children go after this destructor: nothing of theirs reaches the grid's handlers.
    QObject::disconnect(focusWatch_);
    // State 0 makes the slots above return at their first test, and a set committing_ makes commit
    // return at once, so a signal sent during teardown calls no host callback.
    gridState_ = 0;
    committing_ = true;
    grid_->blockSignals(true);
}

void JSGrid::raise(const std::function<void()>& event) const
{
    if (!suppressEvents_ && event) event();
}

void JSGrid::requireState() const
{
    if (gridState_ != 2) qlm::raise(kErrInvalidState, kSource, "Invalid state.");
}

// Checking against columnTypes_ also covers columnReadOnly_, because setCols resizes both to the
// same length.
void JSGrid::requireColumn(std::int32_t column) const
{
    if (column < 0 || static_cast<std::size_t>(column) >= columnTypes_.size())
        qlm::raise(qlm::errc::SubscriptOutOfRange, kSource, "Subscript out of range");
}

// A column outside the list is simply not editable and raises nothing, so event handlers may ask
// with the -1 that col() gives when there is no current cell.
bool JSGrid::editable(std::int32_t column) const
{
    return column >= 0 && static_cast<std::size_t>(column) < columnReadOnly_.size() && !columnReadOnly_[static_cast<std::size_t>(column)];
}

// ---- properties --------------------------------------------------------------------

bool JSGrid::isGridEnabled() const { return grid_->isEnabled(); }

void JSGrid::setGridEnabled(bool RHS)
{
    grid_->setEnabled(RHS);
    editor_->setEnabled(RHS);
}

// The answer is read from row 0 alone: 4 for centred, 7 for right and 1 for everything else,
// including a grid without rows.
std::int32_t JSGrid::ColAlignment(std::int32_t index) const
{
    const QTableWidgetItem* item = grid_->item(0, index);
    const int a = item ? item->textAlignment() : 0;
    if (a & Qt::AlignHCenter) return 4;
    if (a & Qt::AlignRight) return 7;
    return 1;
}

void JSGrid::setColAlignment(std::int32_t index, std::int32_t alignment)
{
    const Qt::Alignment a = alignment == 4   ? Qt::AlignCenter
                            : alignment == 7 ? Qt::AlignRight | Qt::AlignVCenter
                                             : Qt::AlignLeft | Qt::AlignVCenter;
    for (int row = 0; row < grid_->rowCount(); ++row) itemAt(*grid_, row, index)->setTextAlignment(a);
    // Kept on the grid as well as on the items, so that styleFixed can give the alignment to rows
    // added later. Without it they would fall back to the default.
    grid_->setProperty(("alignment" + std::to_string(index)).c_str(), static_cast<int>(a));
}

std::int32_t JSGrid::Cols() const { return grid_->columnCount(); }

// New columns start with type 0 and are writable; columns cut off lose their settings. A negative
// count is taken as 0. Setting gridState_ to 2 is what opens the methods guarded by requireState.
void JSGrid::setCols(std::int32_t cols)
{
    grid_->setColumnCount(std::max(0, cols));
    columnTypes_.resize(static_cast<std::size_t>(std::max(0, cols)), 0);
    columnReadOnly_.resize(static_cast<std::size_t>(std::max(0, cols)), false);
    gridState_ = 2;
    styleFixed();
}

std::int32_t JSGrid::colWidth(std::int32_t index) const { return grid_->columnWidth(index) * kTwipsPerPixel; }
void JSGrid::setColWidth(std::int32_t index, std::int32_t twips) { grid_->setColumnWidth(index, twips / kTwipsPerPixel); }
std::int32_t JSGrid::Rows() const { return grid_->rowCount(); }

void JSGrid::setRows(std::int32_t rows)
{
    grid_->setRowCount(std::max(0, rows));
    styleFixed();
}

void JSGrid::setFixedRows(std::int32_t rows)
{
    fixedRows_ = std::max(0, rows);
    styleFixed();
}

void JSGrid::setFixedCols(std::int32_t cols)
{
    fixedCols_ = std::max(0, cols);
    styleFixed();
}

// Gives each cell an item, its column's stored alignment and the look and flags of its zone. It
// runs after a change of rows, columns or fixed counts, since the border between fixed and normal
// cells may have moved.
void JSGrid::styleFixed()
{
    const QBrush fixed = palette().brush(QPalette::Button);
    for (int row = 0; row < grid_->rowCount(); ++row)
        for (int column = 0; column < grid_->columnCount(); ++column) {
            QTableWidgetItem* item = itemAt(*grid_, row, column);
            const QVariant a = grid_->property(("alignment" + std::to_string(column)).c_str());
            if (a.isValid()) item->setTextAlignment(Qt::Alignment(a.toInt()));
            if (row < fixedRows_ || column < fixedCols_) {
                item->setBackground(fixed);
                item->setFlags(Qt::ItemIsEnabled);
            } else {
                item->setBackground(QBrush());
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            }
        }
    // currentRow() is -1 when there is no current cell, so this also picks the first normal cell
    // of a newly filled grid. It is skipped when the fixed rows or columns leave no such cell.
    if (grid_->currentRow() < fixedRows_ && grid_->rowCount() > fixedRows_ && grid_->columnCount() > fixedCols_) {
        // The old value is put back rather than false, because the caller may already have events
        // suppressed.
        const bool was = suppressEvents_;
        suppressEvents_ = true;
        grid_->setCurrentCell(fixedRows_, fixedCols_);
        suppressEvents_ = was;
    }
}

QString JSGrid::Text() const
{
    const QTableWidgetItem* item = grid_->item(Row(), col());
    return item ? item->text() : QString();
}

void JSGrid::setText(const QString& text)
{
    const bool was = suppressEvents_;
    suppressEvents_ = true;
    if (Row() >= 0 && col() >= 0) itemAt(*grid_, Row(), col())->setText(text);
    suppressEvents_ = was;
}

QString JSGrid::TextMatrix(std::int32_t row, std::int32_t col) const
{
    if (row < 0 || row >= grid_->rowCount() || col < 0 || col >= grid_->columnCount())
        qlm::raise(qlm::errc::SubscriptOutOfRange, kSource, "Subscript out of range");
    const QTableWidgetItem* item = grid_->item(row, col);
    return item ? item->text() : QString();
}

void JSGrid::setTextMatrix(std::int32_t row, std::int32_t col, const QString& text)
{
    if (row < 0 || row >= grid_->rowCount() || col < 0 || col >= grid_->columnCount())
        qlm::raise(qlm::errc::SubscriptOutOfRange, kSource, "Subscript out of range");
    itemAt(*grid_, row, col)->setText(text);
}

std::int32_t JSGrid::Row() const { return grid_->currentRow(); }

// Keeps the current column but lifts it to the first one that is not fixed; with no current cell,
// col() is -1 and fixedCols_ is used. The suppression holds back LeaveCell and SelChange, while an
// open editor is still committed by the currentCellChanged slot.
void JSGrid::setRow(std::int32_t row)
{
    const bool was = suppressEvents_;
    suppressEvents_ = true;
    grid_->setCurrentCell(row, std::max(col(), fixedCols_));
    suppressEvents_ = was;
}

std::int32_t JSGrid::col() const { return grid_->currentColumn(); }
// Unlike setRow this does not suppress events, so a real change of column raises LeaveCell and
// SelChange.
void JSGrid::setCol(std::int32_t column) { grid_->setCurrentCell(std::max(Row(), fixedRows_), column); }

std::int32_t JSGrid::ColumnType(std::int32_t column) const
{
    requireColumn(column);
    return columnTypes_[static_cast<std::size_t>(column)];
}

void JSGrid::setColumnType(std::int32_t column, std::int32_t type)
{
    requireColumn(column);
    columnTypes_[static_cast<std::size_t>(column)] = type;
}

bool JSGrid::ColumnReadOnly(std::int32_t column) const
{
    requireColumn(column);
    return columnReadOnly_[static_cast<std::size_t>(column)];
}

void JSGrid::setColumnReadOnly(std::int32_t column, bool readOnly)
{
    requireColumn(column);
    columnReadOnly_[static_cast<std::size_t>(column)] = readOnly;
}

// isHidden tells whether the editor itself was hidden. isVisible would also be false while a
// parent is not shown, and an open edit would then be missed.
QLineEdit* JSGrid::ActiveCell() const { return editor_->isHidden() ? nullptr : editor_; }

// ---- editing -----------------------------------------------------------------------

bool JSGrid::keyAccepted(std::int32_t column, std::int16_t key) const
{
    namespace N = NumericValidationHelpers;
    // A column outside the list is treated as type 0, which takes any key. The numeric types ask
    // their key filter, where 0 means the key is refused.
    const std::int32_t type = column >= 0 && static_cast<std::size_t>(column) < columnTypes_.size()
                                  ? columnTypes_[static_cast<std::size_t>(column)]
                                  : 0;
    switch (type) {
    case 1: return N::UnsignedIntegerKeyFilter(key) != 0;
    case 2: return N::UnsignedRealKeyFilter(key) != 0;
    case 3: return N::SignedRealKeyFilter(key) != 0;
    case 4: return N::SignedExponentKeyFilter(key) != 0;
    default: return true;
    }
}

// Opens the editor over the current cell, and does nothing without one. In a type 0 column the key
// 97 replaces the text with "a", caret after it; 13 from Enter or 0 from a click lies below 32, so
// the cell's own text is loaded and selected.
void JSGrid::GridEdit(std::int16_t& keyAscii)
{
    requireState();
    const int row = Row(), column = col();
    if (row < 0 || column < 0) return;
    suppressEvents_ = true;
    // A printable key the column takes starts the text ("0", "-", "+" and
    // the decimal separator too); any other key keeps the cell's text.
    const bool typed = keyAscii >= 32 && keyAscii != 127 && keyAccepted(column, keyAscii);
    editor_->setText(typed ? QString(QChar(static_cast<char16_t>(keyAscii))) : Text());
    edited_ = typed;
    QTableWidgetItem* item = itemAt(*grid_, row, column);
    const QRect cell = grid_->visualItemRect(item);
    // visualItemRect gives viewport coordinates, while the editor is a child of the whole control,
    // so the corner has to be mapped.
    editor_->setGeometry(QRect(grid_->viewport()->mapTo(this, cell.topLeft()), cell.size()));
    editor_->show();
    editor_->raise();
    editor_->setFocus();
    if (typed)
        editor_->end(false);  // the typed key begins the text; the next ones follow it
    else
        editor_->selectAll();
    suppressEvents_ = false;
}

// Normalises the editor's text by the type of the current column, and is called before the text is
// committed from keys, focus changes or FinishEditing. Type 0 is left as typed; a hidden editor
// has nothing to check.
void JSGrid::checkEditorText()
{
    if (editor_->isHidden()) return;
    namespace N = NumericValidationHelpers;
    const std::int32_t column = col();
    const std::int32_t type = column >= 0 && static_cast<std::size_t>(column) < columnTypes_.size()
                                  ? columnTypes_[static_cast<std::size_t>(column)]
                                  : 0;
    if (type == 0) return;
    QString text = editor_->text().trimmed();
    switch (type) {
    case 1: {
        bool ok = false;
        const qlonglong value = text.toLongLong(&ok);
        // Text that is no whole number (pasted) becomes 0, as in the other numeric types.
        editor_->setText(!ok ? (text.isEmpty() ? QString() : QStringLiteral("0")) : QString::number(std::llabs(value)));
        break;
    }
    case 2: N::ValidatePositiveRealText(editor_, 0); break;
    case 3: N::ValidateRealText(editor_, 0); break;
    case 4: N::ValidateIntegerText(editor_, 0); break;
    default: break;
    }
    if (editor_->text().isEmpty()) editor_->setText(QStringLiteral("0"));
}

// Writes the editor's text to the given cell and closes the editor. If the cell is not editable or
// BeforeCommit refuses, the editor still closes and the cell keeps its old text. committing_ stops
// a second run from inside the first, since the host callbacks and the focus change caused by
// hiding can lead back here.
void JSGrid::commit(bool withVeto, std::int32_t row, std::int32_t column)
{
    if (committing_ || editor_->isHidden()) return;
    committing_ = true;
    if (grid_->rowCount() >= 1 && grid_->columnCount() >= 1 && editable(column) && row >= 0) {
        QString text = editor_->text();
        bool approved = true;
        if (withVeto && BeforeCommit) BeforeCommit(text, approved);
        if (approved) {
            itemAt(*grid_, row, column)->setText(editor_->text());
            QString committed = itemAt(*grid_, row, column)->text();
            if (CommittedValue) CommittedValue(committed, column, row);
        }
    }
    editor_->hide();
    committing_ = false;
}

void JSGrid::editorKeyDown(int key)
{
    requireState();
    // Taken before events are processed below, as those may change the current cell.
    const int row = Row(), column = col();
    // Handing the focus back commits the edit (without the host's veto).
    checkEditorText();
    commit(false, row, column);
    grid_->setFocus();
    QCoreApplication::processEvents();
    // Enter on the last row and Up on the first normal row stay where they are. The editor is
    // already hidden by now, so the cell change has nothing left to commit.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) && row < grid_->rowCount() - 1)
        grid_->setCurrentCell(row + 1, column);
    else if (key == Qt::Key_Up && row > fixedRows_)
        grid_->setCurrentCell(row - 1, column);
}

bool JSGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editor_) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            switch (key->key()) {
            case Qt::Key_Escape:
                // Hidden before the focus goes back: the grid's FocusIn branch and commit both
                // pass over a hidden editor, so Escape leaves the cell's text as it was.
                editor_->hide();
                editor_->clear();
                grid_->setFocus();
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Down:
            case Qt::Key_Up:
                editorKeyDown(key->key());
                return true;
            default:
                break;
            }
            // Shortcuts such as Ctrl+V go past the column's key filter. What they put in is
            // checked later as a whole by checkEditorText.
            if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
            const QString text = key->text();
            if (!text.isEmpty() && text.at(0).isPrint() &&
                !keyAccepted(col(), static_cast<std::int16_t>(text.at(0).unicode())))
                return true;  // the column's key filter
        } else if (event->type() == QEvent::FocusOut) {
            checkEditorText();
        }
        return false;
    }
    if (watched == grid_ && event->type() == QEvent::FocusIn) {
        // The editor handed the focus back: commit without the veto.
        if (gridState_ == 2 && !editor_->isHidden() && editable(col())) {
            checkEditorText();
            commit(false, Row(), col());
        }
        return false;
    }
    if (watched == grid_ && event->type() == QEvent::KeyPress && gridState_ == 2) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
        if (text.isEmpty() || !(text.at(0).isPrint() || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter))
            return false;  // arrows and the like move the current cell
        // The key is swallowed, so that the table does not use it for its own keyboard search.
        if (!editable(col()) || Row() < fixedRows_) return true;
        std::int16_t code = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter
                                ? std::int16_t(13)
                                : static_cast<std::int16_t>(text.at(0).unicode());
        // The host sees the code before the editor opens and can set it to 0, in which case
        // GridEdit is not called.
        if (!suppressEvents_ && KeyPress) KeyPress(code);
        if (code != 0) GridEdit(code);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void JSGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    grid_->setGeometry(0, 0, std::max(0, width() - 4), std::max(0, height() - 4));
}

void JSGrid::focusOutEvent(QFocusEvent* event) { QWidget::focusOutEvent(event); }

void JSGrid::ClearColumn(std::int32_t column, bool preserveFixed)
{
    requireState();
    for (int row = preserveFixed ? fixedRows_ : 0; row < grid_->rowCount(); ++row) itemAt(*grid_, row, column)->setText({});
}

// Sorts the texts of one column only; cells in other columns stay in place. Blanks end up last:
// "b", "", "a" becomes "a", "b", "". The comparison is by characters, so "10" comes before "9".
void JSGrid::Sort(std::int32_t column, bool sortFixed)
{
    requireState();
    const int start = sortFixed ? 0 : fixedRows_;
    std::vector<QString> texts;
    for (int row = start; row < grid_->rowCount(); ++row)
        if (const QString t = TextMatrix(row, column); !t.isEmpty()) texts.push_back(t);
    std::stable_sort(texts.begin(), texts.end());
    // Cleared after the texts were copied out. The sorted list may be shorter than the column, and
    // the rows it does not reach must not keep old text.
    ClearColumn(column, !sortFixed);
    int row = start;
    for (const QString& t : texts) itemAt(*grid_, row++, column)->setText(t);
}

// Ends an open edit with the host's veto. The text is normalised first, so BeforeCommit is shown
// the value that would be stored.
void JSGrid::FinishEditing()
{
    requireState();
    checkEditorText();
    commit(true, Row(), col());
    raise(LeaveCell);
    QCoreApplication::processEvents();
}

void JSGrid::SaveState()
{
    // An open edit is finished first, so that its text is part of the snapshot.
    FinishEditing();
    savedCells_.assign(static_cast<std::size_t>(grid_->rowCount() + 1),
                       std::vector<QString>(static_cast<std::size_t>(grid_->columnCount() + 1)));
    for (int row = 0; row < grid_->rowCount(); ++row)
        for (int column = 0; column < grid_->columnCount(); ++column)
            savedCells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = TextMatrix(row, column);
    hasSavedState_ = true;
}

// Puts back texts only, not the number of rows or columns: cells added since SaveState become
// empty. Without a saved state the call just finishes the edit.
void JSGrid::Revert()
{
    FinishEditing();
    if (!hasSavedState_) return;
    for (int row = 0; row < grid_->rowCount(); ++row)
        for (int column = 0; column < grid_->columnCount(); ++column) {
            const auto r = static_cast<std::size_t>(row), c = static_cast<std::size_t>(column);
            const bool saved = r < savedCells_.size() && c < savedCells_[r].size();
            itemAt(*grid_, row, column)->setText(saved ? savedCells_[r][c] : QString());
        }
}

}  // namespace TAL4BaseControl
