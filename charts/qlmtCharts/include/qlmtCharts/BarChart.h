#pragma once
// The bar chart ("qlmtCharts.BarChart"): one vertical bar per column (a
// distribution, such as the fitness or size of every program of a
// population) or one horizontal bar (a total against a maximum). A tooltip
// shows the value of the bar under the mouse; the right-button menu offers
// Copy and Print. Its settings and values are one XML text through
// ISimpleSerializable.

#include "qlmtCharts/ChartSurface.h"

#include <cstdint>
#include <string>
#include <vector>

class QMenu;

namespace qlmtCharts {

enum SimpleBartChartType : std::int32_t { ctMultiVerticalBars = 0, ctSingleHorizontal = 1 };

// Which value array a bar chart draws.
inline constexpr std::int32_t kLongValues = 3;
inline constexpr std::int32_t kDoubleValues = 5;

class BarChart : public ChartSurface {
    Q_OBJECT

public:
    // The most columns a stored text may ask for.
    static constexpr std::int32_t kMaxStoredColumns = 1 << 20;

    explicit BarChart(QWidget* parent = nullptr);
    ~BarChart() override;

    const std::string& DataPointName() const { return dataPointName_; }
    void setDataPointName(const std::string& RHS) { dataPointName_ = RHS; }
    float HMarginPercent() const { return hMarginPercent_; }
    void setHMarginPercent(float RHS) { hMarginPercent_ = RHS; }
    float MaxValue() const { return maxValue_; }
    void setMaxValue(float RHS) { maxValue_ = RHS; }
    std::int32_t Columns() const { return columns_; }
    // 0 does nothing; a horizontal chart keeps 1.
    void setColumns(std::int32_t RHS);
    std::int32_t RoundedCorner() const { return roundedCorner_; }
    void setRoundedCorner(std::int32_t RHS) { roundedCorner_ = RHS; }
    std::int32_t BarColor() const { return barColor_; }
    void setBarColor(std::int32_t RHS) { barColor_ = RHS; }
    std::int32_t BackColor() const { return backColor_; }
    void setBackColor(std::int32_t RHS);

    std::int32_t ChartType() const { return chartType_; }
    std::int32_t ValuesType() const { return valuesType_; }
    bool HasData() const { return hasData_ != 0; }
    const std::vector<double>& DoubleValues() const { return doubleValues_; }
    const std::vector<std::int32_t>& LongValues() const { return longValues_; }

    // Nothing when pMaxValue is 0. A horizontal chart gets 1 column and
    // 32-bit values.
    void Init(std::int32_t pColumns, float pMaxValue, std::int32_t pChartType, std::int32_t pValuesType,
              float pHMarginPercent = 0);
    // Take the values (the existing buffers reused); neither redraws.
    void SetDoubleData(const std::vector<double>& values);
    void SetLongData(const std::vector<std::int32_t>& values);
    // Schedules a repaint (coalesced).
    void Redraw();
    // Only when MaxValue is not 0: the one bar's value, then a redraw. 9 when
    // the chart never had a 32-bit value array.
    void SetLongHValue(std::int32_t Value);
    // Wipes the picture; values and settings stay.
    void Clear();
    // Back to the empty shape; colours, corner, ShowCopyPrint, Tag and
    // DataMember stay.
    void Reset();

    std::string ToString() const override;
    void FromString(const std::string& value) override;
    bool IsTypeOf(const std::string& value) const override;

    // The tooltip at this pixel of the plotting area.
    std::string ToolTipAt(QPoint picPixel);
    QRect PlotRect() const;
    QWidget* PlotArea() const;
    QMenu* PopupMenu() const { return ctxMain_; }
    // The bars in plotting-area pixels as the last paint placed them
    // (x, width): geometry for tests.
    struct BarGeometry {
        double scaleWidth;
        double firstX;
        double barWidth;
        double gap;
        bool outlined;
    };
    BarGeometry Geometry() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hidePopup() override;

private:
    class Plot;
    friend class Plot;
    void layoutChart();
    void paintPlot(QPainter& p, const QSize& size);
    void showPopup(const QPoint& globalPos);

    float hMarginPercent_ = 0;
    std::string dataPointName_;
    std::int32_t valuesType_ = 0;
    std::int32_t columns_ = 0;
    float maxValue_ = 0;
    std::int32_t chartType_ = ctMultiVerticalBars;
    std::int32_t barColor_ = 0;
    std::int32_t roundedCorner_ = 1;
    std::vector<double> doubleValues_;
    std::vector<std::int32_t> longValues_;
    bool hasLongValues_ = false;
    std::int32_t hasData_ = 0;
    std::int32_t backColor_;
    bool cleared_ = false;

    Plot* pic_ = nullptr;
    QMenu* ctxMain_ = nullptr;
};

}  // namespace qlmtCharts
