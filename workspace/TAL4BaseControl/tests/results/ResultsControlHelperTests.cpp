// The results grids' row colours and the statistic labels' texts.
#include "TAL4BaseControl/results/ResultsControlHelper.h"

#include "GridControl/RecordGrid.h"
#include "TestSettings.h"
#include "qlmtest/Errors.h"

#include <QLabel>
#include <QLocale>
#include <QPalette>

#include <cmath>

#include <gtest/gtest.h>

using namespace TAL4BaseControl;
using tal4test::Settings;
using tal4test::UsingSettings;
namespace rch = TAL4BaseControl::ResultsControlHelper;

namespace {

using tal4test::local;

// Each kind of row gets one pure channel (red, green, blue in turn), so a kind or a channel that
// is mixed up shows as a different number in the tests below.
std::shared_ptr<Settings> rowColours()
{
    return std::make_shared<Settings>(std::map<std::string, std::string>{
        {"Results.Grid.RowColor.CalculationError.R", "255"}, {"Results.Grid.RowColor.CalculationError.G", "0"},
        {"Results.Grid.RowColor.CalculationError.B", "0"},   {"Results.Grid.RowColor.OutOfSelectionRange.R", "0"},
        {"Results.Grid.RowColor.OutOfSelectionRange.G", "255"}, {"Results.Grid.RowColor.OutOfSelectionRange.B", "0"},
        {"Results.Grid.RowColor.Undefined.R", "0"},          {"Results.Grid.RowColor.Undefined.G", "0"},
        {"Results.Grid.RowColor.Undefined.B", "255"}});
}

// Each kind number picks its own form: "26" a percentage with three decimals, "28" a whole number,
// "27" and "29" general numbers cut to 16 characters. Kind "29" goes over to three significant
// digits when the number is long.
TEST(ResultsControlHelper, StatLabelTextsByDisplayKind)
{
    struct Case {
        const char* kind;
        double value;
        bool negativeIsUndefined;
        std::string caption;  // "." stands for the user's decimal separator
    };
    const double nan = std::nan("");
    // Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4. An exact 100 or 0 drops its
    // decimals, while 99.99999 only rounds to 100 and keeps them as 100.000%. The flag decides
    // whether a negative value counts as undefined; NaN is undefined even with the flag off.
    const std::initializer_list<Case> cases = {
        {"26", 100, true, "100%"},
        {"26", 0, true, "0%"},
        {"26", 99.99999, true, "100.000%"},
        {"26", 12.3456, true, "12.346%"},
        {"28", 2.5, true, "2"},
        {"28", 3.5, true, "4"},
        {"28", -2.5, false, "-2"},
        {"27", 1234567.891, true, "1234567.891"},
        {"27", 0.123456789012345, true, "0.12345678901234"},  // the 16-character cut
        {"27", 1.5e-9, true, "1.5E-09"},                       // an exponent is never cut
        {"29", 1234567.891, true, "1.23E+06"},                 // 11 characters: scientific
        {"29", 0.1, true, "0.10000000000000"},
        {"29", 0.0000000000000001, true, "0"},
        {"29", 1, true, "1"},
        {"29", -1, false, "-1"},
        {"29", -0.5, false, "-0.5000000000000"},
        {"26", -3, true, "UNDEFINED"},
        {"27", -3, true, "UNDEFINED"},
        {"28", -3, true, "UNDEFINED"},
        {"29", -3, true, "UNDEFINED"},
        {"27", -3, false, "-3"},
        {"27", nan, false, "UNDEFINED"},
        {"8", nan, false, "UNDEFINED"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rch::FormatStatCaption("--", c.kind, c.value, c.negativeIsUndefined), local(c.caption))
            << "kind " << c.kind << " value " << c.value;
    // 123456.789 is 10 characters after rounding: the fixed form, cut to 16.
    const std::string fixed = rch::FormatStatCaption("--", "29", 123456.789, true);
    // The length is taken from a QString because it counts characters, while a std::string would
    // count the bytes of a decimal separator encoded in several.
    EXPECT_EQ(QString::fromStdString(fixed).size(), 16) << fixed;
    EXPECT_EQ(fixed.find('E'), std::string::npos) << fixed;
}

// Kind "8" has no number format, so the old caption comes back. It is cut to 16 characters unless
// it holds an "e", the mark of an exponent; the second caption skips that letter on purpose.
TEST(ResultsControlHelper, StatLabelsOfOtherKindsAndFailuresKeepTheirCaption)
{
    EXPECT_EQ(rch::FormatStatCaption("12", "8", 5, true), "12");
    EXPECT_EQ(rch::FormatStatCaption("abcdfghijklmnopqrst", "8", 5, false), "abcdfghijklmnopq");
    EXPECT_EQ(rch::FormatStatCaption("with an e in it, long", "8", 5, false), "with an e in it, long");
    EXPECT_EQ(rch::FormatStatCaption(" --", "x", 5, false), " --");        // a DataField that is no number
    EXPECT_EQ(rch::FormatStatCaption(" --", "28", 3e12, false), " --");    // too large for a whole number
    EXPECT_EQ(rch::FormatStatCaption(" --", "28", -3e12, true), "UNDEFINED");  // undefined first
    QLabel label(" --");
    // FormatStatLabel takes the kind from the label's DataField property and writes the result
    // back as its text.
    label.setProperty("DataField", "26");
    rch::FormatStatLabel(label, 12.3456, true);
    EXPECT_EQ(label.text().toStdString(), local("12.346%"));
}

TEST(ResultsControlHelper, RowColoursComeFromTheConfiguration)
{
    UsingSettings use(rowColours());
    rch::LoadRowColors();
    EXPECT_EQ(rch::GetCalculationErrorRowColor(), 255);
    // The colours are packed with red in the lowest byte, so green counts 256 times and blue 65536
    // times its value.
    EXPECT_EQ(rch::GetOutOfRangeRowColor(), 255 * 256);
    EXPECT_EQ(rch::GetUndefinedRowColor(), 255 * 65536);
    // A missing key fails; what was loaded before it stays.
    use.settings->set("Results.Grid.RowColor.CalculationError.R", "10");
    use.settings->erase("Results.Grid.RowColor.OutOfSelectionRange.G");
    // The calculation error's keys are read before the out-of-range ones. The new red of 10 is
    // therefore already stored when the missing green raises error 5, and the out-of-range colour
    // keeps its earlier value.
    EXPECT_EQ(qlmtest::errorNumber([] { rch::LoadRowColors(); }), 5);
    EXPECT_EQ(rch::GetCalculationErrorRowColor(), 10);
    EXPECT_EQ(rch::GetOutOfRangeRowColor(), 255 * 256);
    use.settings->set("Results.Grid.RowColor.OutOfSelectionRange.G", "x");
    EXPECT_NE(qlmtest::errorNumber([] { rch::LoadRowColors(); }), 0);
}

TEST(ResultsControlHelper, GridRowStyleColoursAndAlignsByKind)
{
    UsingSettings use(rowColours());
    // The loaded colours outlive a test, and the test above leaves a red of 10 behind, so they are
    // read afresh here.
    rch::LoadRowColors();
    GridControl::RecordGrid grid;
    // Row 0 and column 0 are the headings, which leaves rows 1 to 5 for the samples and columns 1
    // to 3 for target, model and error.
    grid.setCols(4);
    grid.setRows(6);
    const char* rows[][3] = {{"3", "3.5", "0.5"}, {"3", "ERROR", "ERROR"}, {"0", "0.5", "UNDEFINED"},
                             {"1", "0", "WRONG"}, {"2", "2", "0"}};
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 3; ++c) grid.setTextMatrix(r + 1, c + 1, local(rows[r][c]));
    struct Case {
        int row, kind;
        QColor colour;
    };
    const QColor base = grid.palette().color(QPalette::Base);
    // Kinds 1 to 3 take the out-of-range, calculation error and undefined colours. Kind 0 keeps
    // the grid's own background, and a kind outside these, 7 here, turns the row black.
    for (const Case& c : {Case{1, 0, base}, Case{2, 2, QColor(255, 0, 0)}, Case{3, 3, QColor(0, 0, 255)},
                          Case{4, 1, QColor(0, 255, 0)}, Case{5, 7, QColor(0, 0, 0)}}) {
        // The current column matters: for kinds 1 to 3 the cell that is current at the call is
        // aligned too, even when it holds a number.
        grid.setCol(1);
        rch::SetGridRowStyle(c.row, c.kind, grid);
        // The styled row must stay current, since the colour and alignment reads below set only
        // the column.
        EXPECT_EQ(grid.Row(), c.row);
        for (int col = 1; col <= 3; ++col) {
            grid.setCol(col);
            EXPECT_EQ(grid.CellBackColor(), c.colour) << "row " << c.row << " col " << col;
            // QLocale gives 0 for a text it cannot read, so a zero that is not written "0" marks a
            // word such as ERROR. "0.5" is not zero and "0" is excluded by name.
            const bool text = !QLocale::system().toDouble(QString::fromStdString(grid.Text()), nullptr) &&
                              grid.Text() != "0";
            // Texts, and for kinds 1 to 3 the cell that was current (column 1), align right and bottom.
            const bool rightBottom = text || (col == 1 && c.kind >= 1 && c.kind <= 3);
            EXPECT_EQ(grid.CellAlignment() == GridControl::Align::RightBottom, rightBottom)
                << "row " << c.row << " col " << col;
        }
    }
}

}  // namespace
