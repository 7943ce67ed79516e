/*
 * Copies grids, lists, data sets, charts and browser text to the clipboard, and performs cut,
 * copy, paste, select all and undo on Qt text boxes. The table copiers share one path: cells are
 * gathered as strings, joined with tabs, then joined with line breaks and put on the clipboard as
 * one text. Edit commands arrive through a key filter or for the focused control, and both routes
 * end in DoEditCommand. That function works through a small adapter, which hides the difference
 * between single-line and multi-line editors and ignores other widgets.
 */
#include "TAL4BaseControl/shared/ClipBoardHelpers.h"
#include "ChartControl/DataChart.h"

#include "TAL4UtilitiesUI/UserNumbers.h"
#include "TALInterfaces/DataSet.h"
#include "qlm/Error.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTreeWidget>

#include <vector>

namespace TAL4BaseControl {

namespace {

constexpr const char* Source = "ClipBoardHelpers";

// Cells each followed by a tab, the last tab dropped; no cells, no text.
std::string joinCells(const std::vector<std::string>& cells)
{
    std::string line;
    for (const auto& cell : cells) line += cell + '\t';
    // Only the tab added last is removed, so empty cells keep their columns: "a" and "" give "a"
    // plus one tab. A single empty cell gives an empty line.
    if (!line.empty()) line.pop_back();
    return line;
}

std::string joinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The break goes before every line but the first, so the text does not end with one: "a"
        // and "b" give "a\r\nb".
        if (i) text += "\r\n";
        text += lines[i];
    }
    return text;
}

void putText(const std::string& text) { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); }

QString clipboardText() { return QGuiApplication::clipboard()->text(); }

// The text-box operations the edit commands need, for the two Qt editors.
struct TextBox {
    // At most one of the two pointers is set, since no widget is both editor types; a null or
    // different widget leaves both null. The other methods assume the bool test has succeeded,
    // because they use the plain editor whenever line is null.
    QLineEdit* line = nullptr;
    QPlainTextEdit* plain = nullptr;

    explicit TextBox(QWidget* w) : line(qobject_cast<QLineEdit*>(w)), plain(qobject_cast<QPlainTextEdit*>(w)) {}
    explicit operator bool() const { return line || plain; }

    QString selected() const
    {
        if (line) return line->selectedText();
        // A Qt text cursor separates paragraphs with U+2029 in its selected text, which other
        // programs would not show as a line break.
        return plain->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    }
    // Also serves as delete: Cut passes an empty string, which removes the selection and inserts
    // nothing. Without a selection the text goes in at the cursor.
    void replaceSelection(const QString& text) const
    {
        if (line) {
            if (line->hasSelectedText()) line->del();
            line->insert(text);
        } else {
            plain->insertPlainText(text);
        }
    }
    void selectAll() const
    {
        if (line) line->setSelection(0, static_cast<int>(line->text().size()));
        else plain->selectAll();
    }
    bool canUndo() const { return line ? line->isUndoAvailable() : plain->document()->isUndoAvailable(); }
    void undo() const
    {
        if (line) line->undo();
        else plain->undo();
    }
};

std::string dataRowLabel(TALInterfaces::IDataSet& set, std::int32_t column, std::int32_t columns,
                         const std::string& dvLabel)
{
    // Labels from the data set take precedence. Without them the last column gets dvLabel and the
    // others are numbered from zero, so four columns become d0, d1, d2 and dvLabel.
    if (set.HasLabels()) return set.GetLabel(column);
    return column == columns - 1 ? dvLabel : "d" + std::to_string(column);
}

std::int32_t rowsToCopy(TALInterfaces::IDataSet& set, std::int32_t rowCount)
{
    // Zero or a negative count means all rows. A positive count is used as given and is not
    // compared with the size of the set.
    return rowCount >= 1 ? rowCount : set.Rows();
}

}  // namespace

std::int16_t ShiftMask::of(Qt::KeyboardModifiers modifiers)
{
    // Translates Qt's modifier flags into the mask that HandleEditKeys tests. Other modifiers,
    // such as Meta or the keypad flag, are dropped.
    std::int16_t mask = 0;
    if (modifiers & Qt::ShiftModifier) mask |= Shift;
    if (modifiers & Qt::ControlModifier) mask |= Ctrl;
    if (modifiers & Qt::AltModifier) mask |= Alt;
    return mask;
}

namespace Grid {

// Headers count as fixed rows and columns, so the functions here number cells with the header as
// row 0 or column 0. isHidden reports only an explicit hide, so the count stays the same while the
// window itself is not yet shown.
int FixedRows(const QTableWidget& grid) { return grid.horizontalHeader()->isHidden() ? 0 : 1; }
int FixedCols(const QTableWidget& grid) { return grid.verticalHeader()->isHidden() ? 0 : 1; }
int Rows(const QTableWidget& grid) { return grid.rowCount() + FixedRows(grid); }
int Cols(const QTableWidget& grid) { return grid.columnCount() + FixedCols(grid); }

std::string TextMatrix(const QTableWidget& grid, int row, int col)
{
    if (row < 0 || col < 0 || row >= Rows(grid) || col >= Cols(grid))
        qlm::raise(qlm::errc::SubscriptOutOfRange, Source, "Subscript out of range");
    // Subtracting the headers leaves -1 for a header cell. With a visible column header, row 0
    // becomes -1 and reads the header, while row 3 reads item row 2. The corner where both headers
    // meet has no text, and a cell without an item gives an empty string.
    const int r = row - FixedRows(grid);
    const int c = col - FixedCols(grid);
    QString text;
    if (r < 0 && c < 0) return {};
    if (r < 0) text = grid.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    else if (c < 0) text = grid.model()->headerData(r, Qt::Vertical, Qt::DisplayRole).toString();
    else if (const QTableWidgetItem* item = grid.item(r, c)) text = item->text();
    return text.toStdString();
}

}  // namespace Grid

namespace ClipBoardHelpers {

void CopyControlImage(QWidget& control)
{
    const QPixmap picture = control.grab();
    if (picture.isNull()) return;
    QGuiApplication::clipboard()->setPixmap(picture);
}

// Returns the selection, or the whole document if nothing is selected. An exception ends the
// processing quietly, and the text as far as it was prepared is returned.
std::string GetBrowserText(QTextBrowser& browser)
{
    QString text;
    try {
        text = browser.textCursor().selectedText();
        if (text.isEmpty()) {
            text = browser.document()->toPlainText();
            // The leading marker is removed only from the whole document, not from a selection,
            // and is matched without regard to case.
            if (text.left(4).compare(QLatin1String("QLMT"), Qt::CaseInsensitive) == 0) text = text.mid(4);
        }
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        text.replace(QChar::LineSeparator, QLatin1Char('\n'));
        // Existing CRLF pairs are first reduced to a single LF, so that the next step does not
        // turn them into CR CR LF.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        const QString one = QStringLiteral("\r\nNumerical Constants:");
        const QString two = QStringLiteral("\r\n\r\nNumerical Constants:");
        // Puts a blank line before the constants heading. The longer pattern contains the shorter
        // one, so without the second test a heading that already has its blank line would get
        // another.
        if (text.contains(one) && !text.contains(two)) text.replace(one, two);
    } catch (...) {
    }
    return text.toStdString();
}

void CopyGridText(const QTableWidget& grid, std::int32_t rowCount)
{
    QGuiApplication::clipboard()->clear();
    // The count includes the header row if the header is visible: a count of 3 then copies the
    // header and two data rows. CopyDataSetText differs, as it writes its header in addition to
    // the count.
    const int lastRow = rowCount > 0 ? rowCount - 1 : Grid::Rows(grid) - 1;
    const int cols = Grid::Cols(grid);
    std::vector<std::string> lines;
    for (int row = 0; row <= lastRow; ++row) {
        std::vector<std::string> cells;
        // Starting after the fixed columns leaves the row headers out of the copy, while the
        // column headers are included as row 0.
        for (int col = Grid::FixedCols(grid); col < cols; ++col) cells.push_back(Grid::TextMatrix(grid, row, col));
        lines.push_back(joinCells(cells));
    }
    putText(joinLines(lines));
}

void CopyChart(QWidget& chart)
{
    if (auto* dataChart = qobject_cast<ChartControl::DataChart*>(&chart)) return dataChart->EditCopy();
    // The interface is looked up on the same object by a run-time cast, so any widget class that
    // also derives from IChartCopy can be copied. One that does not raises error 438.
    auto* copyable = dynamic_cast<IChartCopy*>(&chart);
    if (!copyable) qlm::raise(438, Source, "Object doesn't support this property or method");
    copyable->EditCopy();
}

void CopyListViewText(const QTreeWidget& listView)
{
    QGuiApplication::clipboard()->clear();
    const int columns = listView.columnCount();
    std::vector<std::string> lines;
    std::vector<std::string> headers;
    for (int c = 0; c < columns; ++c) headers.push_back(listView.headerItem()->text(c).toStdString());
    lines.push_back(joinCells(headers));
    // Only top-level items are copied; child items are not visited. The header line is always
    // written, even for an empty list.
    for (int i = 0; i < listView.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = listView.topLevelItem(i);
        std::vector<std::string> cells;
        for (int c = 0; c < columns; ++c) cells.push_back(item->text(c).toStdString());
        lines.push_back(joinCells(cells));
    }
    putText(joinLines(lines));
}

void CopyDataSetText(TALInterfaces::IDataSet& dataSet, const std::string& dvLabel, std::int32_t rowCount)
{
    // The text is built completely before the clipboard is cleared, so an exception while reading
    // the set leaves the previous clipboard content in place. GetItem takes the column first, then
    // the row.
    const std::int32_t rows = rowsToCopy(dataSet, rowCount);
    const std::int32_t columns = dataSet.Columns();
    std::vector<std::string> lines;
    std::vector<std::string> header;
    for (std::int32_t c = 0; c < columns; ++c) header.push_back(dataRowLabel(dataSet, c, columns, dvLabel));
    lines.push_back(joinCells(header));
    for (std::int32_t r = 0; r < rows; ++r) {
        std::vector<std::string> cells;
        for (std::int32_t c = 0; c < columns; ++c)
            cells.push_back(TAL4UtilitiesUI::formatUserNumber(dataSet.GetItem(c, r)));
        lines.push_back(joinCells(cells));
    }
    QGuiApplication::clipboard()->clear();
    putText(joinLines(lines));
}

void CopyColumnText(TALInterfaces::IDataSet& dataSet, std::int32_t column, const std::string& dvLabel,
                    std::int32_t rowCount)
{
    const std::int32_t rows = rowsToCopy(dataSet, rowCount);
    std::vector<std::string> lines;
    // Without labels, a column past the terminals is headed with dvLabel: with 3 terminals that is
    // column 3 and up. In all other cases the data set supplies the heading.
    lines.push_back(column > dataSet.TerminalCount() - 1 && !dataSet.HasLabels() ? dvLabel
                                                                                 : dataSet.GetLabel(column));
    for (std::int32_t r = 0; r < rows; ++r) lines.push_back(TAL4UtilitiesUI::formatUserNumber(dataSet.GetItem(column, r)));
    QGuiApplication::clipboard()->clear();
    putText(joinLines(lines));
}

void HandleEditKeys(std::int16_t& keyCode, std::int16_t& shift, QWidget* textBox)
{
    if (!(shift & ShiftMask::Ctrl)) return;
    std::int32_t command = 0;
    // The codes are the capital letters X, C, V, A and Z, which equal the Qt key values that
    // EditKeysFilter passes in. Only Ctrl is tested, so further modifiers do not prevent the
    // command.
    switch (keyCode) {
    case 88: command = EditCommand::Cut; break;
    case 67: command = EditCommand::Copy; break;
    case 86: command = EditCommand::Paste; break;
    case 65: command = EditCommand::SelectAll; break;
    case 90: command = EditCommand::Undo; break;
    default: return;
    }
    DoEditCommand(command, textBox);
}

void EditActiveControl(std::int32_t commandId)
{
    QWidget* window = QApplication::activeWindow();
    if (!window) return;
    QWidget* focused = window->focusWidget();
    // The adapter doubles as a type test, so a command does nothing if the focus is nowhere or on
    // a control that is not a text box.
    if (TextBox(focused)) DoEditCommand(commandId, focused);
}

void DoEditCommand(std::int32_t commandId, QWidget* textBox)
{
    const TextBox box(textBox);
    if (!box) return;
    switch (commandId) {
    case EditCommand::Cut:
        // The text reaches the clipboard before it is deleted from the box. With an empty
        // selection neither happens, and the clipboard keeps what it had.
        if (const QString s = box.selected(); !s.isEmpty()) {
            QGuiApplication::clipboard()->clear();
            QGuiApplication::clipboard()->setText(s);
            box.replaceSelection(QString());
        }
        break;
    case EditCommand::Copy:
        if (const QString s = box.selected(); !s.isEmpty()) {
            QGuiApplication::clipboard()->clear();
            QGuiApplication::clipboard()->setText(s);
        }
        break;
    case EditCommand::Paste: box.replaceSelection(clipboardText()); break;
    case EditCommand::SelectAll: box.selectAll(); break;
    case EditCommand::Undo:
        if (GenericUIHelpers::CanUndo(textBox)) GenericUIHelpers::Undo(textBox);
        break;
    default: break;
    }
}

}  // namespace ClipBoardHelpers

bool EditKeysFilter::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Only Ctrl with one of the five command letters is handled; every other key goes on to the
    // box as usual.
    const bool edit = (key->modifiers() & Qt::ControlModifier) &&
                      (key->key() == Qt::Key_X || key->key() == Qt::Key_C || key->key() == Qt::Key_V ||
                       key->key() == Qt::Key_A || key->key() == Qt::Key_Z);
    if (!edit) return QObject::eventFilter(watched, event);
    if (type == QEvent::ShortcutOverride) event->accept();  // the key comes to the box, not to a menu
    // The command runs when the letter is released. The press is swallowed by the return below, so
    // the box's built-in handling does not carry it out as well. A watched object that is not a
    // widget becomes null, which DoEditCommand ignores.
    if (type == QEvent::KeyRelease) {
        auto code = static_cast<std::int16_t>(key->key());
        auto shift = ShiftMask::of(key->modifiers());
        ClipBoardHelpers::HandleEditKeys(code, shift, qobject_cast<QWidget*>(watched));
    }
    return true;  // the box itself does not also perform the command
}

namespace GenericUIHelpers {

bool CanUndo(QWidget* textBox)
{
    const TextBox box(textBox);
    // Other widgets and null answer false, so callers need not check the type first. DoEditCommand
    // asks this before it calls Undo.
    return box && box.canUndo();
}

void Undo(QWidget* textBox)
{
    if (const TextBox box{textBox}; box) box.undo();
}

void SelectAllText(QWidget* textBox)
{
    if (const TextBox box{textBox}; box) box.selectAll();
}

}  // namespace GenericUIHelpers

}  // namespace TAL4BaseControl
