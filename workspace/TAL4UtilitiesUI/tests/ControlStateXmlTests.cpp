// The control-state forms: the chart form joined from literal pieces, the
// simple combo's list items and the list view's document.
#include "TAL4UtilitiesUI/ParamsShared.h"

#include "ChartControl/ChartModel.h"
#include "qlmtest/Errors.h"

#include <QComboBox>
#include <QLocale>
#include <QTreeWidget>

#include <gtest/gtest.h>

using ChartControl::ChartModel;
using TAL4UtilitiesUI::ParamsShared;

namespace {

// A chart of `columns` series and `rows` rows whose cell (r, c) is c * 1000 + r.
void fill(ChartModel& chart, int columns, int rows)
{
    // Rows and columns count from 1, and each value names its own cell: row 2 of column 3 holds
    // 3002. A swapped or shifted cell therefore shows up in a comparison.
    chart.setColumnCount(columns);
    chart.setRowCount(rows);
    for (int c = 1; c <= columns; ++c)
        for (int r = 1; r <= rows; ++r) chart.DataGrid().SetData(r, c, c * 1000 + r, 0);
}

// The stored form of a chart of one column holding 1 .. rows.
std::string storedSeries(int rows)
{
    // The two spaces before rows belong to the literal form that ChartToXml writes, as the exact
    // comparison in the first test shows. Each value equals its row position, so a restored value
    // tells which stored row it came from.
    std::string out = "<chart columns='1'  rows='" + std::to_string(rows) +
                      "'><labels><label ix='1'>C1</label></labels><col id='1' hidden='False'>";
    for (int r = 1; r <= rows; ++r) out += "<r>" + std::to_string(r) + "</r>";
    return out + "</col></chart>";
}

}  // namespace

// Pins the text character by character, including the double space before rows, the single quotes
// and the capitalised True and False. An ampersand and angle brackets in a label are escaped,
// while the apostrophe in "Model's" stays as it is.
TEST(ChartXml, IsWrittenExactlyAsTheLiteralForm)
{
    ChartModel chart;
    chart.setColumnCount(2);
    chart.setRowCount(3);
    // setColumn chooses the column that the next setColumnLabel call names, so the two calls must
    // stay in pairs.
    chart.setColumn(1);
    chart.setColumnLabel("Target & <model>");
    chart.setColumn(2);
    chart.setColumnLabel("Model's");
    chart.Plot().SeriesCollection(2).SeriesPosition.Hidden = true;
    chart.DataGrid().SetData(1, 1, 1.5, 0);
    // A stored -3200000 and a point that was never set both come out as an empty r element, so the
    // text does not tell the two kinds of gap apart.
    chart.DataGrid().SetData(2, 1, -3200000, 0);  // the gap value
    chart.DataGrid().SetData(3, 1, 0.1, 0);
    chart.DataGrid().SetData(1, 2, 12345678.25, 0);
    chart.DataGrid().SetData(3, 2, -2e-7, 0);  // row 2 of column 2 stays a null point
    EXPECT_EQ(ParamsShared::ChartToXml(chart),
              "<chart columns='2'  rows='3'><labels><label ix='1'>Target &amp; &lt;model&gt;</label>"
              "<label ix='2'>Model's</label></labels>"
              "<col id='1' hidden='False'><r>1.5</r><r></r><r>0.1</r></col>"
              "<col id='2' hidden='True'><r>12345678.25</r><r></r><r>-2E-07</r></col></chart>");
}

// All four columns keep their count and labels, but only the first three get their values back.
// Column 4 is there to show that limit.
TEST(ChartXml, RoundTripKeepsCountsLabelsHiddenFlagsGapsAndThreeColumns)
{
    ChartModel chart;
    fill(chart, 4, 10);
    chart.setColumn(2);
    chart.setColumnLabel("a & b");
    chart.Plot().SeriesCollection(3).SeriesPosition.Hidden = true;
    // The last argument marks the point as null when it is 1, so the 0 given as its value does not
    // count. Below, (4, 1) must come back as a gap and not as zero.
    chart.DataGrid().SetData(4, 1, 0, 1);  // a null point
    chart.DataGrid().SetData(5, 2, -3200000, 0);
    const std::string xml = ParamsShared::ChartToXml(chart);

    ChartModel back;
    ParamsShared::ChartFromXml(xml, back);
    EXPECT_EQ(back.ColumnCount(), 4);
    EXPECT_EQ(back.RowCount(), 10);
    EXPECT_EQ(back.columnLabelAt(2), "a & b");
    EXPECT_EQ(back.columnLabelAt(4), "C4");
    EXPECT_TRUE(back.Plot().SeriesCollection(3).SeriesPosition.Hidden);
    EXPECT_FALSE(back.Plot().SeriesCollection(2).SeriesPosition.Hidden);
    for (int c = 1; c <= 3; ++c)
        for (int r = 1; r <= 10; ++r) {
            // The null point and the gap value were set in different ways, yet both must read back
            // as null. Other cells must still hold c * 1000 + r, so a gap may not shift the rows
            // after it.
            const bool gap = (c == 1 && r == 4) || (c == 2 && r == 5);
            EXPECT_EQ(back.isNull(r, c), gap) << r << "," << c;
            if (!gap) {
                EXPECT_EQ(back.value(r, c), c * 1000 + r) << r << "," << c;
            }
        }
    for (int r = 1; r <= 10; ++r) EXPECT_TRUE(back.isNull(r, 4)) << "a fourth column is not restored";
}

// Up to 500 stored rows come back in full; a longer series is thinned by a whole step from its
// first row. The expected steps above 500 equal 1 + stored / 500 in whole division: 501 gives 2,
// 1000 gives 3 and 2000 gives 5.
TEST(ChartXml, ThinningSpansTheWholeSeries)
{
    struct Case {
        int stored;
        int rows;        // rows restored
        int lastValue;   // the stored position the last row shows
        int step;
    } cases[] = {
        {10, 10, 10, 1},
        {500, 500, 500, 1},
        {501, 251, 501, 2},
        {1000, 334, 1000, 3},
        {2000, 400, 1996, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ChartModel chart;
        ParamsShared::ChartFromXml(storedSeries(c.stored), chart);
        ASSERT_EQ(chart.RowCount(), c.rows);
        // Row r must show stored position 1 + (r - 1) * step. With 1000 stored rows and step 3,
        // row 334 shows 1 + 333 * 3 = 1000. With 2000 and step 5, row 400 shows 1996, so the last
        // four stored values are not shown.
        for (int r = 1; r <= c.rows; ++r) ASSERT_EQ(chart.value(r, 1), 1 + (r - 1) * c.step) << r;
        EXPECT_EQ(chart.value(c.rows, 1), c.lastValue);
    }
}

TEST(ChartXml, NumbersSurviveAChangeOfLocale)
{
    ChartModel chart;
    fill(chart, 1, 2);
    chart.DataGrid().SetData(1, 1, 2.75, 0);
    const QLocale before;
    // German writes 2.75 with a comma, so a writer that followed the default locale would fail the
    // search below. Reading then happens under another locale, as when a file moves between users.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::string xml = ParamsShared::ChartToXml(chart);
    EXPECT_NE(xml.find("<r>2.75</r>"), std::string::npos);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    ChartModel back;
    ParamsShared::ChartFromXml(xml, back);
    EXPECT_EQ(back.value(1, 1), 2.75);
    // The default locale is shared by the whole process, so it has to be put back or later tests
    // would run under the English one. The checks above are EXPECT and not ASSERT, so a failed one
    // does not skip this line.
    QLocale::setDefault(before);
}

// Two outcomes are kept apart. Text that does not parse as XML, and an empty variant, leave the
// chart as it was; XML that parses but holds unusable values raises an error.
TEST(ChartXml, BadStatesChangeNothingOrRaise)
{
    ChartModel chart;
    fill(chart, 2, 3);
    for (const char* text : {"", "<chart", "not xml at all"}) {
        ParamsShared::ChartFromXml(std::string(text), chart);
        EXPECT_EQ(chart.ColumnCount(), 2) << text;
        EXPECT_EQ(chart.RowCount(), 3) << text;
    }
    ParamsShared::ChartFromXml(qlm::Variant(), chart);
    EXPECT_EQ(chart.RowCount(), 3);

    // The number tells the kind of damage: 13 for text that does not convert ("two", "maybe",
    // "x"), 6 for a count such as -4 or 99999, and 9 for a column id beyond the column count. The
    // last case asks for about 7e13 cells and must be refused with 380.
    struct Case {
        const char* xml;
        int error;
    } cases[] = {
        {"<chart columns='two'  rows='3'/>", 13},
        {"<chart columns='1'  rows='-4'/>", 6},
        {"<chart columns='99999'  rows='3'/>", 6},
        {"<chart columns='1'  rows='3'><labels/><col id='5' hidden='False'/></chart>", 9},
        {"<chart columns='1'  rows='1'><labels/><col id='1' hidden='maybe'/></chart>", 13},
        {"<chart columns='1'  rows='1'><labels/><col id='1' hidden='False'><r>x</r></col></chart>", 13},
        // A damaged count cannot make the chart allocate without bound.
        {"<chart columns='32767'  rows='2147483647'/>", 380},
    };
    for (const auto& c : cases) {
        // A new chart for each case, so whatever a failed read leaves behind cannot affect the
        // next one.
        ChartModel target;
        EXPECT_EQ(qlmtest::errorNumber([&] { ParamsShared::ChartFromXml(std::string(c.xml), target); }), c.error)
            << c.xml;
    }
}

TEST(ComboXml, SimpleComboStoresEveryEntryAndRestoresWithoutSelection)
{
    QComboBox combo;
    combo.addItems({"first & one", "second"});
    // An entry is selected on purpose: the text has no place for a selection, and writing must not
    // disturb the one in the combo.
    combo.setCurrentIndex(1);
    const std::string xml = ParamsShared::ListItemsToXml(combo);
    EXPECT_EQ(xml, "<item id='1'>first &amp; one</item><item id='2'>second</item>");
    EXPECT_EQ(combo.currentIndex(), 1);

    QComboBox back;
    // The old entry shows that reading replaces the list. Had it been appended to, the count below
    // would be 3.
    back.addItem("old");
    ParamsShared::ListItemsFromXml(xml, back);
    ASSERT_EQ(back.count(), 2);
    EXPECT_EQ(back.itemText(0), "first & one");
    EXPECT_EQ(back.currentIndex(), -1);
    // Bad text leaves the combo cleared; an empty list is empty text.
    ParamsShared::ListItemsFromXml("<item>", back);
    EXPECT_EQ(back.count(), 0);
    EXPECT_EQ(ParamsShared::ListItemsToXml(back), "");
}

// Column 0 gives the weight and its check box the selected flag; each further column becomes a
// nested item. Qt::UserRole holds the tag, written as element text, and Qt::UserRole + 1 the key,
// written as an attribute.
TEST(ListViewXml, ItemsWithTagsAndSubItemsAreAddedToThoseShown)
{
    QTreeWidget source;
    source.setColumnCount(3);
    auto* first = new QTreeWidgetItem(&source, {"2", "Sin", "Cos"});
    first->setCheckState(0, Qt::Checked);
    first->setData(1, Qt::UserRole, "tag of sin");
    first->setData(1, Qt::UserRole + 1, "k1");
    first->setData(2, Qt::UserRole + 1, "k\"2");
    // This item has no third text, so only one nested item is written for it. Its key was never
    // set and still appears, as an empty attribute.
    auto* second = new QTreeWidgetItem(&source, {"1", "x < y"});
    second->setCheckState(0, Qt::Unchecked);
    second->setData(0, Qt::UserRole, "own & tag");
    const std::string xml = ParamsShared::FunctionListToXml(source, "functions");
    EXPECT_EQ(xml,
              "<functions><item weight=\"2\" selected=\"True\"><item name=\"Sin\" key=\"k1\">tag of sin</item>"
              "<item name=\"Cos\" key=\"k&quot;2\"/></item>"
              "<item weight=\"1\" selected=\"False\">own &amp; tag<item name=\"x &lt; y\" key=\"\"/></item></functions>");

    QTreeWidget target;
    target.setColumnCount(3);
    // One item is there beforehand, two are added from the text and the broken text adds none,
    // which makes the three expected below. The restored items therefore start at position 1.
    new QTreeWidgetItem(&target, {"shown"});
    ParamsShared::FunctionListFromXml(xml, target);
    ParamsShared::FunctionListFromXml("<broken", target);
    ASSERT_EQ(target.topLevelItemCount(), 3);
    const QTreeWidgetItem* back = target.topLevelItem(1);
    EXPECT_EQ(back->text(0), "2");
    EXPECT_EQ(back->checkState(0), Qt::Checked);
    EXPECT_EQ(back->data(0, Qt::UserRole).toString(), "");
    EXPECT_EQ(back->text(2), "Cos");
    EXPECT_EQ(back->data(2, Qt::UserRole + 1).toString(), "k\"2");
    EXPECT_EQ(back->data(1, Qt::UserRole).toString(), "tag of sin");
    EXPECT_EQ(target.topLevelItem(2)->data(0, Qt::UserRole).toString(), "own & tag");
    EXPECT_EQ(target.topLevelItem(2)->checkState(0), Qt::Unchecked);
}

#include "qlmtest/FuzzSeeds.h"

// Writes sample texts for the readers tested above. Both chart texts are first read into a chart,
// and the assertion ends the test before a text that restores no rows is written.
TEST(FuzzSeeds, ChartStates)
{
    qlmtest::FuzzSeeds seeds("controlstate_fuzz");
    ChartModel chart;
    fill(chart, 3, 12);
    chart.setColumn(2);
    chart.setColumnLabel("Model & target");
    chart.Plot().SeriesCollection(3).SeriesPosition.Hidden = true;
    chart.DataGrid().SetData(5, 1, 0, 1);
    const std::string small = ParamsShared::ChartToXml(chart);
    // The text itself holds all 1000 rows; thinning takes place only when it is read.
    const std::string thinned = storedSeries(1000);
    for (const auto& [name, text] : {std::pair<std::string, std::string>{"chart-3x12", small}, {"chart-1000", thinned}}) {
        ChartModel back;
        ParamsShared::ChartFromXml(text, back);
        ASSERT_GT(back.RowCount(), 0) << name;
        seeds.write(name, text);
    }
    seeds.write("list-items", "<item id='1'>a &amp; b</item><item id='2'>c</item>");
    seeds.write("list-view", "<functions><item weight=\"1\" selected=\"True\">t<item name=\"n\" key=\"k\"/></item></functions>");
}
