/*
 * Loads the three warning colours for result rows from the application settings, paints grid rows
 * with them, and turns statistic values into caption text. LoadRowColors fills a table shared by
 * the whole process, and SetGridRowStyle reads it through the getters; rows painted before it has
 * run come out black, since the table starts at zero. Captions take a separate path:
 * FormatStatLabel reads the display kind from the label's DataField property, and
 * FormatStatCaption chooses the format by it.
 */
#include "TAL4BaseControl/results/ResultsControlHelper.h"

#include "CoreInterfaces/CoreInterfaces.h"
#include "GridControl/RecordGrid.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4UtilitiesUI/DisplayNumbers.h"
#include "qlm/Error.h"
#include "qlm/KeyedCollection.h"
#include "qlm/Variant.h"

#include <QLabel>
#include <QString>
#include <QVariant>

#include <array>
#include <cmath>

namespace TAL4BaseControl::ResultsControlHelper {

namespace {

namespace dn = TAL4UtilitiesUI::DisplayNumbers;
const char* const kSource = "TAL4BaseControl.ResultsControlHelper";

// Calculation error, out of selection range, undefined: the order of loading.
std::array<std::int32_t, 3> g_colours{};

std::int32_t component(const std::string& key) { return Library::appSettingColour(key, kSource); }

// Puts red in the low byte, green in the next and blue in the third: 255, 128, 0 gives 255 + 32768
// = 33023. A component above 255 would spill into its neighbour.
std::int32_t packed(const std::string& key)
{
    const std::int32_t r = component(key + ".R"), g = component(key + ".G"), b = component(key + ".B");
    return r + 256 * g + 65536 * b;
}

bool numeric(const std::string& text) { return dn::ParseDisplayNumber(text).has_value(); }

}  // namespace

void LoadRowColors()
{
    g_colours[0] = packed("Results.Grid.RowColor.CalculationError");
    g_colours[1] = packed("Results.Grid.RowColor.OutOfSelectionRange");
    g_colours[2] = packed("Results.Grid.RowColor.Undefined");
}

std::int32_t GetCalculationErrorRowColor() { return g_colours[0]; }
std::int32_t GetOutOfRangeRowColor() { return g_colours[1]; }
std::int32_t GetUndefinedRowColor() { return g_colours[2]; }

// Undoes packed: 33023 gives back 255, 128 and 0.
QColor fromPacked(std::int32_t value) { return QColor(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff); }

// Moves the grid's current cell and does not put it back: afterwards the given row and column 3
// are current.
void SetGridRowStyle(std::int32_t row, std::int32_t kind, GridControl::RecordGrid& grid)
{
    grid.setRow(row);
    QColor colour;  // kind 0: the window background
    switch (kind) {
    case RowKind::Normal: break;
    case RowKind::OutOfRange: colour = fromPacked(GetOutOfRangeRowColor()); break;
    case RowKind::CalculationError: colour = fromPacked(GetCalculationErrorRowColor()); break;
    case RowKind::Undefined: colour = fromPacked(GetUndefinedRowColor()); break;
    default: colour = QColor(0, 0, 0); break;
    }
    // Acts on the column that was current on entry, so it has to come before the loop, which
    // changes the column.
    if (kind >= RowKind::OutOfRange && kind <= RowKind::Undefined && grid.Col() > 0)
        grid.setCellAlignment(GridControl::Align::RightBottom);
    for (std::int32_t c = 1; c <= 3; ++c) {
        grid.setCol(c);
        if (!numeric(grid.Text())) grid.setCellAlignment(GridControl::Align::RightBottom);
        grid.setCellBackColor(colour);
    }
}

std::string FormatStatCaption(const std::string& original, const std::string& dataField, double value,
                              bool negativeIsUndefined)
{
    std::string caption = original;
    try {
        if (std::isnan(value)) return dn::kUndefined;
        if (value < 0 && negativeIsUndefined) {
            caption = dn::kUndefined;
        } else {
            // A field that is no number raises here, and the catch below turns that into the
            // original caption, so a label without a display kind keeps its text.
            const auto kind = dn::ParseDisplayNumber(dataField);
            if (!kind) qlm::raise(13, kSource, "Type mismatch");
            const double k = *kind;
            if (k == DisplayKind::Whole) {
                caption = dn::WholeNumber(value);
            } else if (k == DisplayKind::Full) {
                caption = dn::General(value);
            } else if (k == DisplayKind::Decimals) {
                // The length of the value rounded to five places decides the form: 123456.78901
                // takes 12 characters, over the limit of 10, and so goes to scientific.
                if (dn::General(dn::RoundHalfEven(value, 5)).size() > 10) caption = dn::Scientific(value);
                else caption = dn::Fixed(value, 15);
                // Reads the finished text back, so that what rounds to 0, 1 or -1 loses its
                // trailing decimals.
                const auto shown = dn::ParseDisplayNumber(caption);
                if (shown) {
                    const double v = dn::RoundHalfEven(*shown, 15);
                    if (v == 0) caption = "0";
                    else if (v == -1) caption = "-1";
                    else if (v == 1) caption = "1";
                }
            } else if (k == DisplayKind::Percentage) {
                const double v = dn::RoundHalfEven(value, 15);
                if (v == 100) caption = "100%";
                else if (v == 0) caption = "0%";
                else caption = dn::Percent(value, 3);
            }
        }
        const QString shown = QString::fromStdString(caption);
        // Cuts plain numbers to 16 characters: 0.333333333333333 has 17 and loses its last digit.
        // Text with an exponent stays whole, since a cut there would change the magnitude.
        if (shown.size() >= 17 && !shown.contains(QLatin1Char('E'), Qt::CaseInsensitive))
            caption = shown.left(16).toStdString();
    } catch (const qlm::Error&) {
        // the caption keeps what it had
    }
    return caption;
}

void FormatStatLabel(QLabel& label, double value, bool negativeIsUndefined)
{
    const std::string dataField = label.property("DataField").toString().toStdString();
    label.setText(QString::fromStdString(
        FormatStatCaption(label.text().toStdString(), dataField, value, negativeIsUndefined)));
}

}  // namespace TAL4BaseControl::ResultsControlHelper
