#pragma once
// What the results panels share about their record grids and statistic
// labels: the row colours of the configuration ("Results.Grid.RowColor.*"),
// the colouring of a grid row by its kind, and the text of a statistic label
// from a number by the label's display kind.
//
// Row kinds: 0 normal (the window background), 1 outside the selection range
// or a wrong class, 2 calculation error, 3 undefined error; any other kind
// paints black. Display kinds (a label's "DataField"): 26 percentage, 27 the
// value in full, 28 a whole number, 29 fifteen decimals or the scientific
// form; any other kind leaves the caption as it is. Numbers are written by
// TAL4UtilitiesUI::DisplayNumbers in the user's locale.

#include <QColor>

#include <cstdint>
#include <string>

class QLabel;

namespace GridControl {
class RecordGrid;
}

namespace TAL4BaseControl {

namespace RowKind {
inline constexpr std::int32_t Normal = 0;
inline constexpr std::int32_t OutOfRange = 1;
inline constexpr std::int32_t CalculationError = 2;
inline constexpr std::int32_t Undefined = 3;
}  // namespace RowKind

namespace DisplayKind {
inline constexpr std::int32_t Percentage = 26;
inline constexpr std::int32_t Full = 27;
inline constexpr std::int32_t Whole = 28;
inline constexpr std::int32_t Decimals = 29;
}  // namespace DisplayKind

namespace ResultsControlHelper {

// Reads the three colours (each key + ".R", ".G", ".B", whole numbers 0 to
// 255). A missing or bad key raises; the colours read before it stay.
void LoadRowColors();
// Colours as the platform packs them: red + 256 green + 65536 blue.
std::int32_t GetOutOfRangeRowColor();
std::int32_t GetCalculationErrorRowColor();
std::int32_t GetUndefinedRowColor();
QColor fromPacked(std::int32_t packed);

// Colours cells 1 to 3 of the row; cells whose text is no number are aligned
// right and bottom, and so is the cell that was current for kinds 1 to 3.
// Leaves the row current. Grid failures reach the caller.
void SetGridRowStyle(std::int32_t row, std::int32_t kind, GridControl::RecordGrid& grid);

// The caption a label of the display kind (its DataField text) gets for the
// value; a failure (a DataField that is no number, a whole number too large)
// keeps what the caption was at that moment.
std::string FormatStatCaption(const std::string& caption, const std::string& dataField, double value,
                              bool negativeIsUndefined);
// The same on a label: its text and its "DataField" property.
void FormatStatLabel(QLabel& label, double value, bool negativeIsUndefined);

}  // namespace ResultsControlHelper
}  // namespace TAL4BaseControl
