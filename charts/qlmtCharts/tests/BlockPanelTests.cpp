// The block panel: grid sizes, colours, the mode menu and its events, and
// its state text.
#include "ChartFixtures.h"
#include "qlmtCharts/BlockPanel.h"
#include "qlmtCharts/ColorConverter.h"

#include "qlmtest/Errors.h"
#include "qlmtest/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace qlmtCharts;
using qlmtest::errorNumber;

namespace {

// Collects the first argument of each recorded signal in emission order, so comparing the result
// with a list checks the number and the order of the events as well as their values.
std::vector<std::int32_t> spied(const QSignalSpy& spy)
{
    std::vector<std::int32_t> out;
    for (const QList<QVariant>& args : spy) out.push_back(args.at(0).toInt());
    return out;
}

// Gives every test a fresh, visible panel 500 pixels wide. The width matters because the squared
// height is computed from it.
class Panel : public ::testing::Test {
protected:
    void SetUp() override
    {
        panel.resize(500, 60);
        panel.show();
        // A fatal failure in SetUp keeps the test body from running, so no test presses the mouse
        // on or grabs a window that did not appear.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }
    // May be called again on the same panel: the grid and border tests rely on each call replacing
    // the earlier variable count.
    void init(int variables) { panel.Init(charttest::setWithVariables(variables), charttest::usageChartConfig()); }
    BlockPanel panel;
};

}  // namespace

TEST_F(Panel, GridSizeByVariableCount)
{
    // Without a data set there is no grid, so the sizes are 0 rather than those of a one-row
    // default.
    EXPECT_EQ(panel.GetColumns(), 0);
    EXPECT_EQ(panel.GetRows(), 0);
    EXPECT_EQ(panel.GetSquaredHeight(), 0);
    struct Case {
        int variables, columns, rows;
    };
    // Both sides of each limit are tried: 200 variables still fit 50 columns, 201 move to 100.
    // Rows are the count divided by the columns, rounded up, so 3201 / 400 = 8.0025 gives 9. Few
    // variables do not narrow the grid: 30 still get 50 columns. The case of 51 must stay last,
    // since the height check after the loop reads the state it leaves; at a width of 500 that is
    // 10 * 2 * 1.3 + 2 = 28 pixels, or 420 twips.
    for (const Case c : {Case{200, 50, 4}, Case{201, 100, 3}, Case{3200, 200, 16}, Case{3201, 400, 9},
                         Case{30, 50, 1}, Case{50, 50, 1}, Case{51, 50, 2}}) {
        init(c.variables);
        EXPECT_EQ(panel.TerminalCount(), c.variables);
        EXPECT_EQ(panel.GetColumns(), c.columns) << c.variables;
        EXPECT_EQ(panel.GetRows(), c.rows) << c.variables;
    }
    // Square blocks for the last, 51 variables: width / 50 * 2 * 1.3 + 2 pixels, in twips.
    EXPECT_EQ(panel.GetSquaredHeight(), std::nearbyint((panel.width() / 50.0 * 2 * 1.3 + 2) * 15));
}

TEST_F(Panel, BordersUpToTheConfiguredLimit)
{
    // The fixture sets Run.UsageChart.ShowGaps.Limit to 100 and the limit is inclusive: 100
    // variables keep their borders, 101 lose them.
    init(100);
    EXPECT_TRUE(panel.BlockBorders());
    init(101);
    EXPECT_FALSE(panel.BlockBorders());
    EXPECT_EQ(panel.AbsentColor(), 0xFFFFFF);
}

TEST_F(Panel, HeatColourSaturatesWithUseWithoutOverflow)
{
    init(10);
    const ColorConverter cc;
    // The expected colour for a saturation s. Hue 0 and brightness 100 repeat the HeatMap.H and
    // HeatMap.B settings of the fixture, so changing those means changing this too.
    const auto heat = [&](int s) { return cc.HSBToRGB(cc.HSBToLong(0, s, 100)); };
    // Uses are multiplied by the configured factor 10 and capped at 100: 3 uses give 30, 15 uses
    // would give 150 and are held at 100.
    EXPECT_EQ(panel.HeatColor(3), heat(30));
    EXPECT_EQ(panel.HeatColor(15), heat(100));
    // 300 million uses times 10 pass 2^31: still fully saturated, not wrapped
    // into a negative (white) saturation.
    EXPECT_EQ(panel.HeatColor(300'000'000), heat(100));
    // No uses give saturation 0, which at full brightness is white.
    EXPECT_EQ(panel.HeatColor(0), heat(0));
}

TEST_F(Panel, NothingBeforeInit)
{
    // Counts given before Init are dropped, not kept for later, as HasData shows.
    panel.SetData({1, 2, 3});
    EXPECT_FALSE(panel.HasData());
    panel.Refresh();
    const QImage img = panel.PlotArea()->grab().toImage();
    const QRgb back = img.pixel(0, 0);
    // Every fifth pixel of the middle row must equal the corner pixel, so a block drawn across
    // that row would show up.
    for (int x = 0; x < img.width(); x += 5) ASSERT_EQ(img.pixel(x, img.height() / 2), back);
}

TEST_F(Panel, ModeMenuStateMachine)
{
    init(10);
    // From the start (Heat Map and White checked), each entry and the mode
    // and the two events it gives.
    struct Case {
        std::vector<std::int32_t> before;  // entries chosen first
        std::int32_t entry;
        std::int32_t mode;
        std::vector<std::int32_t> events;
    };
    // The mode is twice the scheme (0 Heat Map, 1 Random, 2 Monochromatic) plus 1 when Grey is
    // checked. Monochromatic followed by Grey thus gives 2 * 2 + 1 = 5. The first event stands for
    // the scheme (1072, 1073 or 1078), the second for the absent colour (1074 White, 1075 Grey),
    // and both come even when just one of them changed.
    const Case cases[] = {
        {{}, pmiHeatMap, 0, {1072, 1074}},
        {{}, pmiRandom, 2, {1073, 1074}},
        {{}, pmiMonochromatic, 4, {1078, 1074}},
        {{}, pmiGrey, 1, {1072, 1075}},
        {{pmiMonochromatic}, pmiGrey, 5, {1078, 1075}},
        {{pmiRandom}, pmiGrey, 3, {1073, 1075}},
        {{pmiGrey}, pmiRandom, 3, {1073, 1075}},
        {{pmiGrey}, pmiWhite, 0, {1072, 1074}},
        {{pmiMonochromatic, pmiGrey}, pmiWhite, 4, {1078, 1074}},
        {{pmiMonochromatic, pmiGrey}, pmiHeatMap, 1, {1072, 1075}},
    };
    for (const Case& c : cases) {
        // A new panel for each case, because the marks carry over from one choice to the next.
        BlockPanel p;
        p.Init(charttest::setWithVariables(10), charttest::usageChartConfig());
        for (std::int32_t e : c.before) p.ToggleChartMode(e);
        // The spy starts after the preparing choices, so it holds just the two events of the entry
        // under test.
        QSignalSpy spy(&p, &BlockPanel::SetMenuOptionItem);
        p.ToggleChartMode(c.entry);
        EXPECT_EQ(p.ChartMode(), c.mode) << c.entry;
        EXPECT_EQ(spied(spy), c.events) << c.entry;
        // The marks follow the mode: its scheme and its absent colour.
        EXPECT_TRUE(p.IsChecked(c.mode / 2)) << c.entry;
        EXPECT_TRUE(p.IsChecked(c.mode % 2 == 0 ? pmiWhite : pmiGrey)) << c.entry;
        // White and Grey exclude each other: exactly one is checked after any of these choices.
        EXPECT_EQ(p.IsChecked(pmiWhite), !p.IsChecked(pmiGrey));
    }
    // Absent colours: white for 0 and 2, configured otherwise.
    BlockPanel p;
    p.Init(charttest::setWithVariables(10), charttest::usageChartConfig());
    // Grey on the starting Heat Map gives mode 1, whose colour comes from the key AbsentColor.1.
    p.ToggleChartMode(pmiGrey);
    EXPECT_EQ(p.AbsentColor(), 12632256);

    // A mode written directly leaves the marks until the menu is used: mode
    // 5, then Random with Grey unchecked gives 2.
    BlockPanel q;
    q.Init(charttest::setWithVariables(10), charttest::usageChartConfig());
    q.setChartMode(5);
    // The menu computes the new mode from its marks and not from the current mode. White is still
    // checked here, so Random gives 1 * 2 + 0 = 2, whereas working from mode 5 would have given 3.
    q.ToggleChartMode(pmiRandom);
    EXPECT_EQ(q.ChartMode(), 2);
}

TEST_F(Panel, ChoosingFromThePopupMenu)
{
    init(10);
    QSignalSpy spy(&panel, &BlockPanel::SetMenuOptionItem);
    // The press alone opens the menu, and it must open without blocking, since the test goes on
    // while the menu is visible.
    QTest::mousePress(panel.PlotArea(), Qt::RightButton, {}, {10, 10});
    ASSERT_TRUE(panel.PopupMenu()->isVisible());
    const QList<QAction*> entries = panel.PopupMenu()->actions();
    // Fatal, because the lines below index into this list.
    ASSERT_EQ(entries.size(), 10);
    EXPECT_EQ(entries[0]->text(), "Heat Map");
    EXPECT_TRUE(entries[0]->isChecked());
    EXPECT_TRUE(entries[4]->isChecked());
    entries[2]->trigger();  // Monochromatic
    entries[5]->trigger();  // Grey for none
    panel.PopupMenu()->hide();
    EXPECT_EQ(panel.ChartMode(), umMonochromaticGreyAbsent);
    // Two events for each of the two choices. White is still checked at the first, hence 1074, and
    // Monochromatic is sent again with the second.
    EXPECT_EQ(spied(spy), (std::vector<std::int32_t>{1078, 1074, 1078, 1075}));

    panel.setShowCopyPrint(false);
    QTest::mousePress(panel.PlotArea(), Qt::RightButton, {}, {10, 10});
    // The actions fetched at the first opening are checked again here, so the menu has to keep its
    // actions between openings instead of building new ones.
    EXPECT_FALSE(entries[7]->isEnabled());
    EXPECT_FALSE(entries[9]->isEnabled());
    panel.PopupMenu()->hide();
}

TEST_F(Panel, CopyFromTheModeCommand)
{
    init(10);
    panel.SetData({3, 0, 7, 1, 0, 0, 2, 9, 0, 4});
    // Emptied first, so that a picture left by an earlier test cannot make this one pass.
    QApplication::clipboard()->clear();
    QSignalSpy spy(&panel, &BlockPanel::SetMenuOptionItem);
    panel.ToggleChartMode(pmiCopy);
    // Copy leaves the mode alone but still reports the current scheme and absent colour, here
    // those of mode 0.
    EXPECT_EQ(spied(spy), (std::vector<std::int32_t>{1072, 1074}));
    const QImage copied = QApplication::clipboard()->image();
    // The picture has the size of the whole panel.
    EXPECT_EQ(copied.size(), panel.size());
}

TEST_F(Panel, ToolTipNamesTheVariable)
{
    const auto set = charttest::diabetes();
    if (!set) GTEST_SKIP() << "scikit-learn's diabetes data is not installed";
    panel.Init(set, charttest::usageChartConfig());
    panel.SetData({12, 0, 3, 0, 0, 0, 0, 0, 1, 0});
    // Ten variables still lie on a 50-column grid, so a block is about w / 50.1 wide and (i + 0.5)
    // * w / 50.1 is the middle of block i. With w = 500, block 8 is probed at x = 84, which is the
    // ninth variable, s5.
    const int w = panel.PlotArea()->width();
    EXPECT_EQ(panel.ToolTipAt({static_cast<int>(0.5 * w / 50.1), 5}), "age: used 12 times by the best model");
    EXPECT_EQ(panel.ToolTipAt({static_cast<int>(1.5 * w / 50.1), 5}), "sex: not used by the best model");
    EXPECT_EQ(panel.ToolTipAt({static_cast<int>(2.5 * w / 50.1), 5}), "bmi: used 3 times by the best model");
    EXPECT_EQ(panel.ToolTipAt({static_cast<int>(8.5 * w / 50.1), 5}), "s5: used once by the best model");
    EXPECT_EQ(panel.ToolTipAt({static_cast<int>(20.5 * w / 50.1), 5}), "");  // past the last variable
}

TEST_F(Panel, StateText)
{
    init(3);
    // The end index is inclusive, so three variables run from 0 to 2. Without counts the element
    // is written empty.
    EXPECT_EQ(panel.ToString(), "<BlockPanel chartmode='0' terminalcount='3' startindex='0' endindex='2'></BlockPanel>");
    panel.SetData({3, 0, 7});
    const std::string text = panel.ToString();
    EXPECT_EQ(text, "<BlockPanel chartmode='0' terminalcount='3' startindex='0' endindex='2'>3\t0\t7</BlockPanel>");
    EXPECT_TRUE(panel.IsTypeOf(text));

    BlockPanel back;
    back.FromString("<BlockPanel a='1' b='3' c='0' d='2'>3\t0\t7</BlockPanel>");
    EXPECT_EQ(back.ChartMode(), 0);  // not ours: the opening differs
    // The attribute names are shuffled on purpose: the values 2, 3, 0, 2 are taken in turn as
    // mode, count, start and end, whatever they are called. Renaming attributes is therefore
    // harmless to stored texts, reordering them is not.
    back.FromString("<BlockPanel chartmode='2' endindex='3' terminalcount='0' startindex='2'>3\t0\t7</BlockPanel>");
    EXPECT_EQ(back.ChartMode(), 2);
    EXPECT_EQ(back.TerminalCount(), 3);  // by position: the second attribute
    EXPECT_EQ(back.StartIndex(), 0);
    EXPECT_EQ(back.EndIndex(), 2);
    EXPECT_EQ(back.UsageData(), (std::vector<std::int32_t>{3, 0, 7}));
    EXPECT_TRUE(back.HasData());
    // The text restores the counts but brings no data set or configuration, so the panel has data
    // without being ready.
    EXPECT_FALSE(back.Ready());
}

TEST_F(Panel, StoredStatesAreCheckedAndAModeRestoresBeforeInit)
{
    // The library's configuration lacks the grey colour of mode 5.
    auto settings = charttest::usageChartSettings();
    settings.erase("Run.UsageChart.AbsentColor.5");
    BlockPanel other;
    // Init has to get through without the key for mode 5; an exception here would fail the test.
    other.Init(charttest::setWithVariables(4), std::make_shared<charttest::FakeConfig>(settings));

    BlockPanel restored;
    restored.FromString("<BlockPanel chartmode='5' terminalcount='4' startindex='0' endindex='3'>1\t0\t2\t5</BlockPanel>");
    EXPECT_EQ(restored.ChartMode(), 5);
    EXPECT_EQ(restored.TerminalCount(), 4);
    EXPECT_EQ(restored.UsageData().size(), 4u);
    // Init after a restore must keep the restored mode instead of starting again at 0, and then
    // supplies the colour configured for mode 5.
    restored.Init(charttest::setWithVariables(4), charttest::usageChartConfig());
    EXPECT_EQ(restored.ChartMode(), 5);
    EXPECT_EQ(restored.AbsentColor(), 12632256);

    struct Case {
        const char* what;
        const char* text;
        std::int32_t terminalCount;
    };
    // Values are judged one by one. The huge count is refused and the old 4 stays, while a count
    // of 2 is taken even when the start, the end or the list beside it is bad.
    const Case cases[] = {
        {"a huge count", "<BlockPanel chartmode='0' terminalcount='2000000000' startindex='0' endindex='1'>1</BlockPanel>", 4},
        {"a negative start", "<BlockPanel chartmode='0' terminalcount='2' startindex='-5' endindex='1'>1</BlockPanel>", 2},
        {"an end past the limit", "<BlockPanel chartmode='0' terminalcount='2' startindex='0' endindex='99999999'>1</BlockPanel>", 2},
        {"a count that is no number", "<BlockPanel chartmode='0' terminalcount='2' startindex='0' endindex='1'>1\tx</BlockPanel>", 2},
    };
    for (const Case& c : cases) {
        BlockPanel p;
        p.Init(charttest::setWithVariables(4), charttest::usageChartConfig());
        // Four counts are in place before the damaged text arrives, so the size check below can
        // tell kept counts from replaced ones.
        p.SetData({1, 1, 1, 1});
        EXPECT_EQ(errorNumber([&] { p.FromString(c.text); }), 0) << c.what;
        EXPECT_EQ(p.TerminalCount(), c.terminalCount) << c.what;
        EXPECT_EQ(p.UsageData().size(), 4u) << c.what;  // the old counts stay
        p.grab();                                         // and painting stays inside them
    }
}

TEST_F(Panel, ScreenshotsOfVariableUsage)
{
    const auto ten = charttest::diabetes();
    if (!ten) GTEST_SKIP() << "scikit-learn's data is not installed";
    panel.setBackColor(0xF0F0F0);
    panel.Init(ten, charttest::usageChartConfig());
    panel.SetData({12, 0, 3, 1, 0, 7, 0, 0, 15, 2});
    // The squared height is known after Init has set the grid, and it is in twips, hence the
    // division by 15 for pixels.
    panel.resize(500, static_cast<int>(panel.GetSquaredHeight() / 15));
    panel.Refresh();
    qlmtest::screenshot(panel, "blockpanel-diabetes-heatmap");

    const auto sixtyFour = charttest::digits();
    // Fails instead of skipping: the diabetes files were found, and the digits file is read from
    // the same folder.
    ASSERT_TRUE(sixtyFour);
    ASSERT_EQ(sixtyFour->TerminalCount(), 64);
    BlockPanel digits;
    digits.resize(500, 10);
    digits.setBackColor(0xF0F0F0);
    digits.Init(sixtyFour, charttest::usageChartConfig());
    digits.resize(500, static_cast<int>(digits.GetSquaredHeight() / 15));
    std::vector<std::int32_t> counts(64, 0);
    // Every fifth variable is unused, since i * 37 is divisible by 5 just when i is. The others
    // get 0 to 8 uses: i = 1 gives 13 % 9 = 4, i = 2 gives 26 % 9 = 8.
    for (int i = 0; i < 64; ++i) counts[static_cast<std::size_t>(i)] = (i * 37) % 5 == 0 ? 0 : (i * 13) % 9;
    digits.SetData(counts);
    digits.ToggleChartMode(pmiRandom);
    digits.ToggleChartMode(pmiGrey);
    digits.show();
    qlmtest::screenshot(digits, "blockpanel-digits-random-grey");
    // Grey stays checked from the line above, so this picture shows mode 1, not mode 0.
    digits.ToggleChartMode(pmiHeatMap);
    qlmtest::screenshot(digits, "blockpanel-digits-heatmap-grey");
    SUCCEED();
}

// The keys the panel reads are in the shipped configuration, with the
// values the tests use.
TEST(BlockPanelConfiguration, TheShippedConfigurationHoldsEveryKey)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((qlmtest::sourceDir() / "data" / "App.config").c_str()));
    for (const auto& [key, value] : charttest::usageChartSettings()) {
        pugi::xml_node found;
        // The search does not stop at a match, so if a key is listed twice the last entry counts.
        for (pugi::xml_node add : doc.child("configuration").child("appSettings").children("add"))
            if (key == add.attribute("key").value()) found = add;
        ASSERT_TRUE(found) << key;
        // Compared as text: 100 and 100.0 would differ.
        EXPECT_EQ(value, found.attribute("value").value()) << key;
    }
}
