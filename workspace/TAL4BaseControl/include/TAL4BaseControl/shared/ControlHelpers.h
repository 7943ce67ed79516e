#pragma once
// Small helpers the panels share: switching bound controls between the
// training and the testing statistics, the start folder of save and export
// dialogs, the check that a run's data file is still there, grid columns read
// as numbers, a text box kept in step with its spin scroll bar, control
// arrays, and a stored value shown in a combo box.
//
// The Qt widgets in the controls' roles: a grid is a QTableWidget read
// through Grid (ClipBoardHelpers.h); a spin scroll bar is a QScrollBar whose
// position runs opposite to the number shown; a control array is a map of
// index to widget; a combo box is a QComboBox whose style is
// TAL4UtilitiesUI::ComboStyle and whose item data is Qt::UserRole.

#include "qlm/Variant.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QComboBox;
class QScrollBar;
class QTableWidget;

namespace TAL4objs {
class Run;
}

namespace TAL4BaseControl {

namespace DataBindingHelpers {
// Every bound control under the panel gets an element that starts with the
// prefix ("train" or "test") and "_"; only text boxes, list boxes, combo
// boxes, check boxes, labels, option buttons and MSChart charts are written.
void BindControls(const std::string& prefix, QWidget& controls);
}  // namespace DataBindingHelpers

namespace shFolderWrapper {
// The stored "LASTPATH" of section "Folders" when not empty, else the
// documents folder, "/" and the file name.
std::string GetLastPath(const std::string& fileName);
// The user's documents folder; the data folder when the platform names none
// or it does not exist; empty text when asking fails.
std::string GetDocumentsFolder();
// Replaces the platform's documents-folder query (tests); null restores it.
// The query answers the folder, or raises.
void setDocumentsQuery(std::function<std::string()> query);
}  // namespace shFolderWrapper

namespace FileHelpers {
// Set type 1 training, 2 testing: true when the data file is at its stored
// path or in the run's working folder; else a warning and false.
bool FindDataFiles(TAL4objs::Run& run, std::int32_t setType);
}  // namespace FileHelpers

namespace TabAppearance {
// The panels' tab controls (a QTabWidget or a bare QTabBar) take their look
// from the configuration: the selected tab in bold when the application
// setting "TabControls.PaintManager.BoldSelected" is the text "True", and the
// style number of "TabControls.PaintManager.Appearance" passed through as the
// control's "Appearance" property (Qt's tabs have one look per style, so the
// number is kept, not drawn). A missing key raises 5 and a style that is no
// whole number 13, both from source; nothing is changed then.
void Apply(QWidget& tabs, const char* source);
}  // namespace TabAppearance

using ControlArray = std::map<std::int16_t, QPointer<QWidget>>;

namespace GenericUIHelpers {
// values(i) := the number in cell (firstRow + i, column), stopping at the
// first cell that is no number; the rest stay 0.
void GridColumnToArray(const QTableWidget& grid, std::int32_t column, std::int32_t firstRow, std::int32_t count,
                       std::vector<double>& values);
// As above without stopping; flags(i) 1 where the cell is a number, else 0.
void GridColumnsToArrays(const QTableWidget& grid, std::int32_t column, std::int32_t firstRow, std::int32_t count,
                         std::vector<double>& values, std::vector<std::int32_t>& flags);
// Clamps the box's number to minimum .. maximum - 1, sets the bar's position
// to maximum - number and writes the number back. A text that is no number
// raises 13.
void SyncUpDown(QWidget& textBox, QScrollBar& upDown);
// True when the array has a living member at the index, visible or not.
bool ControlExists(std::int16_t index, const ControlArray& controls);
}  // namespace GenericUIHelpers

namespace DataControlHelpers {
// Style 0: the text; 1: the list from "<r>" + value + "</r>"; 2: the item
// whose data is the value (none for -1 or empty text).
void FillComboFromXml(const qlm::Variant& value, QComboBox& combo);
}  // namespace DataControlHelpers

}  // namespace TAL4BaseControl
