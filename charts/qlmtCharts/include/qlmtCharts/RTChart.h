#pragma once
// The real-time line chart ("qlmtCharts.RTChart"): a main value axis on the
// left, an optional secondary axis on the right, up to 21 series drawn as
// lines or markers, a legend under the plotting area, a tooltip naming the
// series and point under the mouse, and a right-button menu with Copy and
// Print. Hosts register axes and series, feed points (AddPoint, one buffer
// write) or whole arrays (SetSeriesData) and call Refresh once per batch.
// Refresh schedules one repaint, at most one per display frame (16 ms): any
// number of calls before the next paint cost one paint, and the last state
// is always painted. Its state, values included, is one XML text through
// ISimpleSerializable.

#include "qlmtCharts/Axis.h"
#include "qlmtCharts/ChartSurface.h"
#include "qlmtCharts/Series.h"

#include <QElapsedTimer>
#include <QPolygonF>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class QTimer;

namespace qlmtCharts {

class RTChart : public ChartSurface {
    Q_OBJECT

public:
    static constexpr std::int32_t kMaxSeries = 21;

    explicit RTChart(QWidget* parent = nullptr);
    ~RTChart() override;

    bool ShowXAxis() const { return showXAxis_; }
    void setShowXAxis(bool RHS) { showXAxis_ = RHS; }
    bool ShowRecordsOnToolTip() const { return showRecordsOnToolTip_; }
    void setShowRecordsOnToolTip(bool RHS) { showRecordsOnToolTip_ = RHS; }

    // OLE colour of the surface, the plotting area and the labels.
    std::int32_t BackColor() const { return backColor_; }
    void setBackColor(std::int32_t RHS);

    // Axis slot 0 (main) and 1 (secondary); a null axis empties the slot.
    // Both answer 0.
    std::int32_t SetMainYAxis(const AxisPtr& pAxis);
    std::int32_t SetSecondaryYAxis(const AxisPtr& pAxis);
    // Registers the series in the next slot and answers its index; without a
    // series an empty one is made with the given side and name (a given
    // series keeps its own). The 22nd raises 1111 "Too many series".
    std::int32_t AddSeries(const SeriesPtr& pSeries = nullptr, bool pDrawOnSecondaryAxis = false,
                           const std::string& pName = {});
    // Forward to the series in the slot (9 outside 0..20, 91 for an empty
    // slot); none of them redraws.
    void SetSeriesData(std::int32_t pIndex, const std::vector<double>& pData);
    void ClearSeriesData(std::int32_t pIndex);
    void AddPoint(std::int32_t pSeries, double pValue);
    // Schedules a repaint of the whole chart (coalesced, at most one a frame).
    void Refresh();
    static constexpr int kFrameMilliseconds = 16;
    // Clears the picture and repaints; data and settings stay.
    void Clear();
    // The picture of the control on the clipboard; errors are raised.
    void EditCopy();
    // Clears the data of the registered series and unregisters them; the axes
    // stay.
    void Reset();

    std::string ToString() const override;
    void FromString(const std::string& value) override;
    bool IsTypeOf(const std::string& value) const override;

    // Read access for hosts and tests.
    std::int32_t SeriesCount() const { return seriesCount_; }
    SeriesPtr SeriesAt(std::int32_t index) const;
    AxisPtr AxisAt(std::int32_t slot) const;
    // The tooltip the plotting area shows with the mouse at this pixel of it.
    std::string ToolTipAt(QPoint picPixel);
    // The plotting area, as laid out (in the control's pixels).
    QRect PlotRect() const;
    QWidget* PlotArea() const;
    QMenu* PopupMenu() const { return ctxMain_; }
    // Labels: lblScale(i), lblOrigin(i), lblLegend(i).
    QLabel* ScaleLabel(int i) const { return lblScale_[static_cast<std::size_t>(i)]; }
    QLabel* OriginLabel(int i) const { return lblOrigin_[static_cast<std::size_t>(i)]; }
    QLabel* LegendLabel(int i) const;
    int LegendLabelCount() const { return static_cast<int>(lblLegend_.size()); }
    // Paints done so far (coalescing is visible here).
    std::int64_t PaintCount() const { return paints_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hidePopup() override;

private:
    class Plot;
    friend class Plot;
    struct Scale {
        double top = 0;
        double height = -1;  // bottom - top (negative: values grow upwards)
        double width = 1;
    };

    void layoutChart();
    void updateLabels();
    void repaintNow();
    void DrawFrameAndLabels(QPainter& surface);
    void paintPlot(QPainter& p, const QSize& size);
    void DrawXAxis(QPainter& p, const QSize& size);
    void DrawSeries(QPainter& p, const QSize& size, std::int32_t index);
    void ArrangeLegend();
    void SetMaxLabel(QLabel* label, double value, const QString& text);
    void SetMinLabel(QLabel* label, double value, const QString& text);
    Series& slot(std::int32_t index) const;
    bool scaleForAxis(int axisSlot, Scale& scale) const;
    void showPopup(const QPoint& globalPos);

    bool showRecordsOnToolTip_ = false;
    std::array<AxisPtr, 2> axes_{};
    bool showXAxis_ = false;
    std::array<SeriesPtr, kMaxSeries> series_{};
    std::int32_t seriesCount_ = 0;
    std::int32_t backColor_;

    Plot* pic_ = nullptr;
    std::array<QLabel*, 2> lblScale_{};
    std::array<QLabel*, 2> lblOrigin_{};
    std::vector<QLabel*> lblLegend_;
    QMenu* ctxMain_ = nullptr;

    Scale lastScale_;       // the scale of the last series drawn
    QPolygonF line_;        // reused by every series of every paint
    std::int64_t paints_ = 0;
    QElapsedTimer sinceLastPaint_;
    QTimer* frame_ = nullptr;  // the deferred repaint of a Refresh within a frame
};

}  // namespace qlmtCharts
