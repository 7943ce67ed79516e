/*
 * Checks how wide the drop-down list of a combo box is made: the bare arithmetic first, then the
 * average character width, then both applied to real boxes. The expected widths come from the same
 * font measurements as the code's, so the results do not depend on the fonts installed.
 */
#include "DataParts/ComboBoxAPI.h"

#include <QAbstractItemView>
#include <QComboBox>

#include <gtest/gtest.h>

using namespace DataParts;

TEST(ComboBoxAPI, DropDownWidthArithmetic)
{
    struct Case {
        int longest, average, width;
    };
    // The width is the longest length less 2, times the average: (30 - 2) * 7 = 196. Below two
    // characters it turns negative, as (0 - 2) * 7 = -14 shows.
    const Case cases[] = {{30, 7, 196}, {0, 7, -14}, {2, 9, 0}, {3, 6, 6}};
    for (const auto& c : cases) EXPECT_EQ(ComboBoxAPI::DropDownWidth(c.longest, c.average), c.width) << c.longest;
}

TEST(ComboBoxAPI, AverageIsTheLettersWidthOverFiftyTwo)
{
    QWidget window;
    QFont font = window.font();
    font.setPixelSize(14);
    window.setFont(font);
    const int letters = QFontMetrics(font).horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The division drops the remainder, as the function's result must.
    EXPECT_EQ(ComboBoxAPI::GetAverageCharWidth(window), letters / 52);
    EXPECT_GT(ComboBoxAPI::GetAverageCharWidth(window), 0);
}

TEST(ComboBoxAPI, ListFitsTheLongestEntry)
{
    QWidget window;
    QComboBox combo(&window);
    combo.addItems({QStringLiteral("short"), QString(30, QLatin1Char('x')), QString(30, QLatin1Char('y')), QStringLiteral("mid entry")});
    ComboBoxAPI::SetDropDownWidth(combo, window);
    const int average = ComboBoxAPI::GetAverageCharWidth(window);
    // Thirty characters less 2 make the factor 28.
    EXPECT_EQ(combo.view()->minimumWidth(), 28 * average);

    // Equal longest entries count once; an empty list leaves the box's width.
    QComboBox one(&window);
    one.addItem(QString(30, QLatin1Char('x')));
    ComboBoxAPI::SetDropDownWidth(one, window);
    EXPECT_EQ(one.view()->minimumWidth(), combo.view()->minimumWidth());
    QComboBox empty(&window);
    ComboBoxAPI::SetDropDownWidth(empty, window);
    // An empty list would give a negative width; the view keeps its minimum of 0.
    EXPECT_EQ(empty.view()->minimumWidth(), 0);
}
