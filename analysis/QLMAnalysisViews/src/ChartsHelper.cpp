/*
 * Prepares data and text for regression charts: colours, axis bounds, columns scaled to 0..1, and
 * labels. The grid functions come in pairs, one for doubles and one for variants, and both forward
 * to a shared template that takes a cell-to-double converter. Bounds failures are reported through
 * a bool, while scaling lets exceptions reach the caller. No state is kept between calls.
 */
#include "QLMAnalysisViews/ChartsHelper.h"

#include "qlm/Error.h"

#include <QLocale>
#include <QObject>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace QLMAnalysisViews::ChartsHelper {

void ApplyChartColors(QObject& chart)
{
    // White and black apply when there is no configuration.
    std::uint32_t back = 0xFFFFFF;
    std::uint32_t fore = 0;
    if (Configuration()) {
        back = GetConfigColor("LogisticRegression.Charts.Background");
        fore = GetConfigColor("LogisticRegression.Charts.Frame");
    }
    chart.setProperty("BackColor", QVariant::fromValue(back));
    chart.setProperty("ForeColor", QVariant::fromValue(fore));
}

namespace {

// Scans both columns in one pass. Any std::exception, such as from a non-numeric cell, ends in
// false with default bounds, so callers must check the result before using them.
template <class T, class Number>
bool boundsOf(const QLMAnalysis::Grid<T>& data, ChartBounds& bounds, std::int32_t x, std::int32_t y, Number number)
{
    try {
        const std::int32_t first = data.FirstRow();
        // Seeding from the first row rather than from 0 keeps an all-positive or all-negative
        // column from being stretched to include 0.
        ChartBounds b{number(data.at(first, x)), number(data.at(first, x)), number(data.at(first, y)),
                      number(data.at(first, y))};
        for (std::int32_t r = first; r <= data.LastRow(); ++r) {
            const double vx = number(data.at(r, x));
            const double vy = number(data.at(r, y));
            b.MinX = std::min(b.MinX, vx);
            b.MaxX = std::max(b.MaxX, vx);
            b.MinY = std::min(b.MinY, vy);
            b.MaxY = std::max(b.MaxY, vy);
        }
        bounds = b;
        return true;
    } catch (const std::exception&) {
        bounds = ChartBounds{};
        return false;
    }
}

double plain(double v) { return v; }
double numberOf(const qlm::Variant& v) { return v.toDouble(); }  // a text that is no number raises 13

// Maps the column to 0..1 by its own minimum and maximum; other columns are copied as they are.
// With values 2, 4 and 6, the 4 becomes 0.5.
template <class T, class Number, class Store>
void normalize(const QLMAnalysis::Grid<T>& data, QLMAnalysis::Grid<T>& result, std::int32_t column, Number number,
               Store store, double* value, double* zeroPosition)
{
    const std::int32_t first = data.FirstRow();
    double lo = number(data.at(first, column));  // an empty array raises 9
    double hi = lo;
    for (std::int32_t r = first; r <= data.LastRow(); ++r) {
        const double v = number(data.at(r, column));
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // Writing to a copy lets data and result be the same grid, and leaves result untouched if a
    // conversion throws.
    QLMAnalysis::Grid<T> copy = data;
    const double range = hi - lo;
    // A constant column would divide by zero, so its cells, value and zeroPosition keep what they
    // held.
    if (range != 0) {
        for (std::int32_t r = first; r <= data.LastRow(); ++r)
            store(copy.at(r, column), std::fabs(number(data.at(r, column)) - lo) / range);
        if (value) *value = std::fabs(*value - lo) / range;
        // For a column from -2 to 6 this gives 0.25, the place where 0 lands after scaling.
        if (zeroPosition) *zeroPosition = std::fabs(lo) / range;
    }
    result = std::move(copy);
}

}  // namespace

bool GetColumnBounds(const QLMAnalysis::DoubleGrid& data, ChartBounds& bounds, std::int32_t xColumn,
                     std::int32_t yColumn)
{
    return boundsOf(data, bounds, xColumn, yColumn, plain);
}

bool GetVariantColumnBounds(const QLMAnalysis::VariantGrid& data, ChartBounds& bounds, std::int32_t xColumn,
                            std::int32_t yColumn)
{
    return boundsOf(data, bounds, xColumn, yColumn, numberOf);
}

void NormalizeColumn(const QLMAnalysis::DoubleGrid& data, QLMAnalysis::DoubleGrid& result, double& value,
                     std::int32_t column)
{
    normalize(data, result, column, plain, [](double& cell, double v) { cell = v; }, &value, nullptr);
}

void NormalizeVariantColumn(const QLMAnalysis::VariantGrid& data, QLMAnalysis::VariantGrid& result,
                            double& zeroPosition, std::int32_t column)
{
    normalize(data, result, column, numberOf, [](qlm::Variant& cell, double v) { cell = qlm::Variant(v); }, nullptr,
              &zeroPosition);
}

std::string EquationText(double slope, double intercept, double rSquare)
{
    const std::string f = Helper::FormatNumber8(slope);
    // Parentheses keep a negative intercept from reading as "+ -3".
    std::string text = intercept >= 0 ? "y = " + f + "x + " + Helper::FormatNumber8(intercept)
                                      : "y = " + f + "x + (" + Helper::FormatNumber8(intercept) + ")";
    return text + "\r\nRS = " + Helper::FormatNumber8(rSquare);
}

std::string FormatAxisValue(double value)
{
    QLocale locale = QLocale::system();
    // Group separators would count towards the length limit below.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = locale.toString(value, 'f', 1);
    // 123456.7 has 8 characters and stays; 1234567.8 has 9 and switches to exponent form. A minus
    // sign counts too.
    if (text.size() > 8) text = locale.toString(value, 'E', 2);
    return text.toStdString();
}

}  // namespace QLMAnalysisViews::ChartsHelper
