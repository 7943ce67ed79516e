#pragma once
// One way for the panels to put their contents on the system clipboard, and
// one set of edit commands for text boxes.
//
// Every copy replaces what the clipboard held with one format. Text copies
// are one line per row, cells separated by a tab, lines by CR LF, no line
// break after the last line. A row without any cell is an empty line, so an
// empty grid or list copies as empty text.
//
// The Qt widgets that play the controls' roles: a grid is a QTableWidget
// whose horizontal header is the fixed top row and whose vertical header is
// the fixed column (see Grid below); a list view is a QTreeWidget used as a
// report list (header sections, top-level items and their sub-item columns);
// a text box is a QLineEdit or a QPlainTextEdit; the browser is a
// QTextBrowser; a chart is any widget that implements IChartCopy.

#include <QObject>

#include <cstdint>
#include <string>

class QTableWidget;
class QTextBrowser;
class QTreeWidget;
class QWidget;

namespace TALInterfaces {
class IDataSet;
}

namespace TAL4BaseControl {

// Edit command ids, shared with the menus and tool bars that use them.
namespace EditCommand {
inline constexpr std::int32_t Cut = 1021;
inline constexpr std::int32_t Copy = 1022;
inline constexpr std::int32_t Paste = 1023;
inline constexpr std::int32_t SelectAll = 1025;
inline constexpr std::int32_t Undo = 1027;
}  // namespace EditCommand

// Shift-state bits of a key event: 1 Shift, 2 Ctrl, 4 Alt.
namespace ShiftMask {
inline constexpr std::int16_t Shift = 1;
inline constexpr std::int16_t Ctrl = 2;
inline constexpr std::int16_t Alt = 4;
std::int16_t of(Qt::KeyboardModifiers modifiers);
}  // namespace ShiftMask

// A chart's own copy command.
class IChartCopy {
public:
    virtual ~IChartCopy() = default;
    virtual void EditCopy() = 0;
};

// A QTableWidget read as a grid with fixed rows and columns. Row 0 is the
// horizontal header when it is shown, column 0 the vertical header when it is
// shown; the other positions are the table's cells. Out-of-range positions
// raise 9.
namespace Grid {
int FixedRows(const QTableWidget& grid);
int FixedCols(const QTableWidget& grid);
int Rows(const QTableWidget& grid);
int Cols(const QTableWidget& grid);
std::string TextMatrix(const QTableWidget& grid, int row, int col);
}  // namespace Grid

namespace ClipBoardHelpers {
// A picture of the widget at its pixel size; nothing when none can be made.
void CopyControlImage(QWidget& control);
// The selection, else the whole document (without a leading "QLMT"), with an
// empty line before "Numerical Constants:". Touches no clipboard; never raises.
std::string GetBrowserText(QTextBrowser& browser);
// Rows 0 .. rowCount - 1 (the header row counted), all rows for 0 or less;
// the fixed columns are left out.
void CopyGridText(const QTableWidget& grid, std::int32_t rowCount);
// Raises 438 when the widget has no copy command of its own.
void CopyChart(QWidget& chart);
void CopyListViewText(const QTreeWidget& listView);
// A header line and rows; a row count below 1 copies all rows. Numbers in the
// user's locale.
void CopyDataSetText(TALInterfaces::IDataSet& dataSet, const std::string& dvLabel, std::int32_t rowCount);
void CopyColumnText(TALInterfaces::IDataSet& dataSet, std::int32_t column, const std::string& dvLabel,
                    std::int32_t rowCount);
// With Ctrl held, X C V A Z become the edit commands; other keys do nothing.
void HandleEditKeys(std::int16_t& keyCode, std::int16_t& shift, QWidget* textBox);
// The command on the focused control of the active window when it is a text box.
void EditActiveControl(std::int32_t commandId);
// Ids outside 1021 to 1027, and 1024 and 1026, do nothing; so does a widget
// that is no text box.
void DoEditCommand(std::int32_t commandId, QWidget* textBox);
}  // namespace ClipBoardHelpers

// Installed on a text box, routes Ctrl+X, C, V, A and Z through
// ClipBoardHelpers.HandleEditKeys on key release; the box itself no longer
// handles those keys.
class EditKeysFilter : public QObject {
    Q_OBJECT
public:
    explicit EditKeysFilter(QObject* parent = nullptr) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

namespace GenericUIHelpers {
bool CanUndo(QWidget* textBox);
void Undo(QWidget* textBox);
// Never raises.
void SelectAllText(QWidget* textBox);
}  // namespace GenericUIHelpers

}  // namespace TAL4BaseControl
