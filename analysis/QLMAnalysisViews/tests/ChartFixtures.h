#pragma once
// Where the analysis tests find a data chart's bars on the screen.

#include "ChartControl/DataChart.h"

#include <QPoint>

namespace viewstest {

// A pixel of the chart whose hit test answers the point row of the series,
// searched from the bottom up; (-1, -1) when none does.
inline QPoint placeOf(const ChartControl::DataChart& chart, int series, int row)
{
    for (int y = chart.height() - 1; y > 0; y -= 2)
        for (int x = 0; x < chart.width(); ++x) {
            const auto hit = chart.hitTest(QPoint(x, y));
            if (hit.part == ChartControl::ChartPart::Point && hit.series == series && hit.point == row) return {x, y};
        }
    return {-1, -1};
}

}  // namespace viewstest
