/*
 * Checks a data-set grid widget against sets built in memory from text. Helper functions write
 * rows as tab-separated text, which one of them parses into a set object; the tests then hand the
 * set to the widget whole or row by row and read back the legend, the grid model, the column
 * widths and the events. An event recorder, connected before a load, logs the signals and can
 * answer their cancel flags. Numbers from the iris data are written in the user's locale, so the
 * expected values hold under point and comma locales alike.
 */
#include "DataParts/DataSetBrowser.h"
#include "TALInterfaces/DataSet.h"
#include "Support.h"
#include "qlm/Component.h"
#include "qlm/Error.h"
#include "qlmtest/DatabaseServers.h"
#include "qlmtest/TestSupport.h"

#include <QHeaderView>
#include <QLocale>
#include <QLabel>
#include <QTableView>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <sstream>

using namespace DataParts;

namespace {

// Throws if the set object cannot be created, so that a test fails with a message instead of using
// a null pointer. An error from ParseString passes through to the caller, which the test of mixed
// decimal separators relies on.
std::shared_ptr<TALInterfaces::IDataSet> parsed(std::string text, bool labels)
{
    auto set = qlm::query<TALInterfaces::IDataSet>(qlm::createObject("TAL4DataManager.InMemorySet"));
    if (!set) throw std::runtime_error("no data set");
    set->ParseString(text, 1, labels, 0, 0);
    return set;
}

std::shared_ptr<TALInterfaces::IDataSet> iris()
{
    const auto data = qlmtest::debianDataSet("iris");
    std::ostringstream out;
    for (std::size_t c = 0; c < data.columns.size(); ++c) {
        std::string label = data.columns[c];
        for (char& ch : label)
            if (ch == ' ') ch = '_';
        out << (c ? "\t" : "") << label;
    }
    out << "\n";
    // Data files hold numbers in the user's format, as the data-set rules read them.
    QLocale user;
    // Without this option 1234.5 would be written as 1,234.5 under an English locale, and the
    // number would hold two marks where the parser looks for one decimal separator.
    user.setNumberOptions(QLocale::OmitGroupSeparator);
    for (const auto& row : data.rows) {
        // Seventeen significant digits bring a double back unchanged, which the exact comparisons
        // with 5.1 and 0.2 need. The tab goes before each field but the first, so no line ends in
        // an empty column.
        for (std::size_t c = 0; c < row.size(); ++c) out << (c ? "\t" : "") << user.toString(row[c], 'g', 17).toStdString();
        out << "\n";
    }
    return parsed(out.str(), true);
}

// Each cell holds r * 10 + c % 10, so row 2, column 13 gives 23. There is no label line, hence the
// false passed to parsed.
std::shared_ptr<TALInterfaces::IDataSet> wide(int columns, int rows)
{
    std::string text;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) text += (c ? "\t" : "") + std::to_string(r * 10 + c % 10);
        text += "\n";
    }
    return parsed(text, false);
}

// Records the events and answers cancel as told.
struct Events {
    // The slots hold this object's address, so it must stay in place, neither copied nor moved,
    // for as long as the browser loads data.
    explicit Events(DataSetBrowser& browser)
    {
        QObject::connect(&browser, &DataSetBrowser::BeforeDataLoad, &browser, [this](std::int32_t total, bool& cancel) {
            seen.push_back("Before " + std::to_string(total));
            cancel = cancelBefore;
        });
        QObject::connect(&browser, &DataSetBrowser::LoadedRecord, &browser, [this](std::int32_t count, bool& cancel) {
            ++loaded;
            // Sets the flag but does not reset it. The default of -1 matches no record, since the
            // counts start at 0.
            if (count == cancelAtRecord) cancel = true;
        });
        QObject::connect(&browser, &DataSetBrowser::AfterDataLoad, &browser,
                         [this](std::int32_t total) { seen.push_back("After " + std::to_string(total)); });
    }
    std::vector<std::string> seen;
    int loaded = 0;
    bool cancelBefore = false;
    int cancelAtRecord = -1;
};

}  // namespace

// The Debian sets come in the fixed form and are read so under any locale
// (they were once read by the C library, which follows the locale the Qt
// application sets: "5.1" became 5 under a comma locale). The data-set rules
// read the user's format, so a tab file under a comma locale holds "5,1".
TEST(DataSetBrowser, TheIrisSetKeepsItsFractionsUnderEveryLocale)
{
    const auto data = qlmtest::debianDataSet("iris");
    ASSERT_EQ(data.rows.size(), 150u);
    EXPECT_EQ(data.rows[0], (std::vector<double>{5.1, 3.5, 1.4, 0.2, 0}));
    EXPECT_NE(qlmtest::loadScript(qlmtest::Dialect::SQLite).find("(5.1, 3.5, 1.4, 0.2, 0, 0)"), std::string::npos);
    const auto set = iris();
    // GetItem takes the column first and the row second: (2, 149) is the third column of the last
    // of 150 rows.
    EXPECT_EQ(set->GetItem(0, 0), 5.1);
    EXPECT_EQ(set->GetItem(3, 0), 0.2);
    EXPECT_EQ(set->GetItem(2, 149), 5.1);

    // The text's own numbers decide its decimal separator, under any locale.
    EXPECT_EQ(parsed("5,1\t3,5\n", false)->GetItem(0, 0), 5.1);
    EXPECT_EQ(parsed("5.1\t3.5\n", false)->GetItem(1, 0), 3.5);
    try {
        // Both marks: the locale decides, and the other one is refused.
        parsed("5,1\t3.5\n", false);
        // Without this line a text that loads without an error would let the test pass unnoticed.
        ADD_FAILURE() << "a text of both decimal separators loaded";
    } catch (const qlm::Error& e) {
        // Under a point locale the comma is a separator foreign to a tab file.
        EXPECT_EQ(e.number(), dptest::underCommaLocale() ? 41011 : 41024);
    }
}

TEST(DataSetBrowser, ShowsTheIrisSet)
{
    DataSetBrowser browser;
    Events events(browser);
    browser.resize(600, 360);
    browser.show();
    const auto set = iris();
    browser.ShowDataset(set);
    EXPECT_EQ(events.seen, (std::vector<std::string>{"Before 150", "After 150"}));
    EXPECT_EQ(events.loaded, 150);
    EXPECT_EQ(browser.lblLegend()->text(), "Showing 5 columns and 150 rows;");
    ASSERT_EQ(browser.dgData()->model(), &browser.gridModel());
    EXPECT_EQ(browser.gridModel().rowCount(), 150);
    EXPECT_EQ(browser.gridModel().columnCount(), 5);
    EXPECT_EQ(browser.gridModel().headerData(0, Qt::Horizontal).toString().toStdString(), set->GetLabel(0));
    EXPECT_DOUBLE_EQ(browser.gridModel().index(0, 0).data().toDouble(), set->GetItem(0, 0));
    // The model's index takes row then column, the set's GetItem column then row, so the two pairs
    // are the same cell written in opposite order.
    EXPECT_DOUBLE_EQ(browser.gridModel().index(149, 3).data().toDouble(), set->GetItem(3, 149));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    qlmtest::screenshot(browser, dptest::shotName("DataParts_DataSetBrowser_iris"));
}

TEST(DataSetBrowser, ShowsAtMost2048Columns)
{
    const auto set = wide(3000, 3);
    DataSetBrowser browser;
    browser.ShowDataset(set);
    EXPECT_EQ(browser.gridModel().columnCount(), 2048);
    // The legend counts the columns of the set, not the 2048 that the grid shows of them.
    EXPECT_EQ(browser.lblLegend()->text(), "Showing 3000 columns and 3 rows;");

    DataSetBrowser rows;
    // The way to load by hand: InitializeDataSource, one AddRow per row, then RefreshDataSource,
    // which binds the model to the grid. On this way the legend counts the capped 2048 columns
    // instead of 3000.
    rows.InitializeDataSource(*set);
    EXPECT_EQ(rows.lblLegend()->text(), "") << "no legend before a row";
    for (int r = 0; r < 3; ++r) EXPECT_TRUE(rows.AddRow(*set, r));
    EXPECT_EQ(rows.lblLegend()->text(), "Showing 2048 columns and 3 rows;");
    EXPECT_FALSE(rows.AddRow(*set, 99)) << "a row the set does not hold";
    EXPECT_EQ(rows.dgData()->model(), nullptr) << "not bound before RefreshDataSource";
    rows.RefreshDataSource();
    EXPECT_EQ(rows.gridModel().rowCount(), 3);
    EXPECT_EQ(rows.gridModel().columnCount(), 2048);
    rows.AppendToLegend(" (more)");
    EXPECT_EQ(rows.lblLegend()->text(), "Showing 2048 columns and 3 rows; (more)");
}

TEST(DataSetBrowser, CancellingLeavesTheGridAsItWas)
{
    DataSetBrowser browser;
    Events events(browser);
    browser.ShowDataset(wide(4, 10));
    events.seen.clear();

    events.cancelBefore = true;
    browser.ShowDataset(wide(2, 5));
    // A load refused before it starts sends no After event, and the earlier grid and legend stay.
    EXPECT_EQ(events.seen, (std::vector<std::string>{"Before 5"}));
    EXPECT_EQ(browser.gridModel().columnCount(), 4);
    EXPECT_EQ(browser.lblLegend()->text(), "Showing 4 columns and 10 rows;");

    events.cancelBefore = false;
    events.cancelAtRecord = 0;
    events.seen.clear();
    events.loaded = 0;
    browser.ShowDataset(wide(2, 5));
    // Cancelling at count 0 stops at the first record. The load still ends with an After event,
    // with a total of 0, while loaded is 1 because the recorder counts before it looks at the
    // cancel condition.
    EXPECT_EQ(events.seen, (std::vector<std::string>{"Before 5", "After 0"}));
    EXPECT_EQ(events.loaded, 1);
    EXPECT_EQ(browser.gridModel().columnCount(), 4);
    EXPECT_EQ(browser.lblLegend()->text(), "Showing 4 columns and 10 rows;");
}

TEST(DataSetBrowser, ColumnWidthsFollowTheWidestHeaderOnlyWhenAsked)
{
    DataSetBrowser browser;
    browser.ShowDataset(wide(3, 2));  // labels d0, d1, ... are short
    EXPECT_EQ(browser.DefaultColumnWidth(), 0);
    browser.setResizeToWidestHeader(true);
    browser.ShowDataset(parsed("a\tb\tc\n1\t2\t3\n", true));
    // At 15 twips to the pixel, 300 / 15 gives 20, the width found with one-letter labels.
    EXPECT_EQ(browser.DefaultColumnWidth(), 20) << "300 twips";
    browser.setResizeToWidestHeader(false);
    browser.ShowDataset(wide(3, 2));
    EXPECT_EQ(browser.DefaultColumnWidth(), 0);

    browser.setResizeToWidestHeader(true);
    browser.ShowDataset(iris());
    const QString longest = browser.gridModel().headerData(0, Qt::Horizontal).toString();
    // A lower bound, because margins or another, wider header may add to the width of this one.
    EXPECT_GE(browser.DefaultColumnWidth(), browser.fontMetrics().horizontalAdvance(longest));
    EXPECT_EQ(browser.dgData()->horizontalHeader()->defaultSectionSize(), browser.DefaultColumnWidth());
}

TEST(DataSetBrowser, ClearDataSourceKeepsTheGridClearDataEmptiesIt)
{
    DataSetBrowser browser;
    browser.ShowDataset(wide(3, 4));
    // Drops the source and the legend but leaves the model filled. ClearData below goes further:
    // it unbinds the model from the grid and empties it.
    browser.ClearDataSource();
    EXPECT_FALSE(browser.HasDataSource());
    EXPECT_EQ(browser.lblLegend()->text(), "");
    EXPECT_EQ(browser.gridModel().rowCount(), 4) << "the grid keeps its last data";
    browser.ClearData();
    EXPECT_EQ(browser.dgData()->model(), nullptr);
    EXPECT_EQ(browser.gridModel().rowCount(), 0);

    browser.setDataField(5);
    EXPECT_EQ(browser.DataField(), 101);
    browser.setBrowserEnabled(false);
    EXPECT_FALSE(browser.dgData()->isEnabled());
}
