#pragma once
// The two analysis charts drawn on the data chart: the quantile chart (the
// share of positive and negative cases per bucket) and the confusion matrix
// (its table, or the shares of TP, TN, FP and FN per bucket). Both show at
// most a threshold of buckets at a time; with more, a scroll bar under the
// chart moves that window. Copy and Print leave the scroll bar (and the
// percent box) out of the picture.

#include "QLMAnalysis/Contracts.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

class QCheckBox;
class QLabel;
class QMenu;
class QScrollBar;

namespace ChartControl {
class DataChart;
}

namespace QLMAnalysisViews {

// Where a streaming window of buckets stands.
struct BucketWindow {
    std::int32_t first = 1;  // first bucket shown (1-based)
    std::int32_t count = 0;  // buckets shown
};

// The swatches and captions beside a chart.
class ChartLegend : public QWidget {
public:
    explicit ChartLegend(QWidget* parent = nullptr);
    struct Entry {
        QString caption;
        std::uint32_t fill = 0;
        std::uint32_t border = 0;
    };
    void SetEntries(std::vector<Entry> entries);
    const std::vector<Entry>& Entries() const { return entries_; }
    void SetBackColor(std::uint32_t color);

protected:
    void paintEvent(QPaintEvent* event) override;
    // A press on the legend opens no menu.
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::vector<Entry> entries_;
    std::uint32_t back_ = 0xFFFFFF;
};

class QuantileChart : public QWidget {
    Q_OBJECT
    Q_PROPERTY(uint BackColor READ BackColor WRITE SetBackColor)
    Q_PROPERTY(uint ForeColor READ ForeColor WRITE SetForeColor)
public:
    explicit QuantileChart(QWidget* parent = nullptr);

    std::uint32_t BackColor() const { return back_; }
    void SetBackColor(std::uint32_t color);
    std::uint32_t ForeColor() const { return fore_; }
    void SetForeColor(std::uint32_t color) { fore_ = color; }
    static constexpr int ScaleMode() { return 1; }  // twips

    // Takes the decile results (rows 1 to n) and sets up the scroll bar; draws nothing.
    void SetDataSource(const QLMAnalysis::VariantGrid& results);
    // Rebuilds the chart's grid from the current window and lays the control out.
    void Refresh();
    // Ten buckets at 0 %.
    void Reset();
    // Scrolls the streaming window to start at bucket index + 1 (nothing when all buckets show).
    void ShowPoint(std::int32_t index);

    // "LogisticRegression.Chart.Quantile.StreamingThreshold" (30 without a configuration).
    std::int32_t StreamingThreshold() const;
    bool IsStreaming() const;
    BucketWindow Window() const;
    // The text the tooltip shows over a point of the chart ("" elsewhere).
    QString ToolTipAt(const QPoint& chartPosition) const;
    // The bucket a click on point p (1-based within the window) selects.
    std::int32_t BucketOfPoint(std::int32_t point) const;

    ChartControl::DataChart* Chart() const { return chQuant_; }
    QScrollBar* ScrollBar() const { return hsScroll_; }
    ChartLegend* LegendBox() const { return picLegend_; }
    QMenu* ContextMenu() const { return ctxMain_; }
    void MenuChosen(int index);

signals:
    void PointSelected(std::int32_t bucket);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layOut();

    ChartControl::DataChart* chQuant_ = nullptr;
    QScrollBar* hsScroll_ = nullptr;
    ChartLegend* picLegend_ = nullptr;
    QMenu* ctxMain_ = nullptr;
    bool loading_ = false;
    bool printing_ = false;
    bool hasData_ = false;
    QLMAnalysis::VariantGrid data_;
    std::uint32_t back_ = 0xFFFFFF;
    std::uint32_t fore_ = 0;
};

class ConfusionMatrix : public QWidget {
    Q_OBJECT
    Q_PROPERTY(uint BackColor READ BackColor WRITE SetBackColor)
    Q_PROPERTY(uint ForeColor READ ForeColor WRITE SetForeColor)
public:
    explicit ConfusionMatrix(QWidget* parent = nullptr);

    std::uint32_t BackColor() const { return back_; }
    void SetBackColor(std::uint32_t color);
    std::uint32_t ForeColor() const { return fore_; }
    void SetForeColor(std::uint32_t color) { fore_ = color; }
    static constexpr int ScaleMode() { return 1; }  // twips

    // 0 the table, 1 the distribution chart; any other value hides both.
    std::int32_t Mode() const { return mode_; }
    void SetMode(std::int32_t mode);
    // 1 (or any other non-zero value) the logistic pair, 0 the ROC pair.
    void ShowItem(std::int32_t show);
    void SetConfusionMatrixData(const std::vector<std::int32_t>& confMatrix, const QLMAnalysis::LongGrid& perBucket,
                                const std::vector<std::int32_t>& rocConfMatrix,
                                const QLMAnalysis::LongGrid& rocPerBucket, std::int32_t show);
    // Zeros in the table in its current form; the stored counts stay.
    void Reset();
    void Refresh() { update(); }

    // "LogisticRegression.Chart.ConfMatrix.StreamingThreshold" (30 without a configuration).
    std::int32_t StreamingThreshold() const;
    bool IsStreaming() const;
    BucketWindow Window() const;
    QString ToolTipAt(const QPoint& chartPosition) const;
    // The chart's rows: label, then the shares of TP, TN, FP, FN in percent.
    const QLMAnalysis::VariantGrid& ChartData() const { return chartData_; }

    // A caption of the table by its name and index ("lblValues", 0).
    QString Caption(const char* array, int index) const;
    QCheckBox* PercentBox() const { return chkPercent_; }
    ChartControl::DataChart* Chart() const { return chChart_; }
    QScrollBar* ScrollBar() const { return hsScroll_; }
    QWidget* MatrixView() const { return picMatrix_; }
    QMenu* ContextMenu() const { return ctxMain_; }
    void MenuChosen(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showConfusionData(const std::vector<std::int32_t>& matrix, const QLMAnalysis::LongGrid& perBucket);
    void showAbsoluteValues(std::int32_t tp, std::int32_t tn, std::int32_t fp, std::int32_t fn);
    void showPercentValues(std::int32_t tp, std::int32_t tn, std::int32_t fp, std::int32_t fn);
    void showCurrentBucketChart();
    void buildBucketChart(const QLMAnalysis::LongGrid& perBucket);
    const QLMAnalysis::LongGrid& shownPerBucket() const;
    void percentClicked();
    void layOut();

    QWidget* picMatrix_ = nullptr;
    QCheckBox* chkPercent_ = nullptr;
    std::array<QLabel*, 6> lblLabels_{};
    std::array<QLabel*, 4> lblValues_{};
    std::array<QLabel*, 5> lblTotals_{};
    std::array<QLabel*, 2> lblTitle_{};
    std::array<std::int32_t, 4> tags_{};
    ChartControl::DataChart* chChart_ = nullptr;
    QScrollBar* hsScroll_ = nullptr;
    ChartLegend* picLegend_ = nullptr;
    QMenu* ctxMain_ = nullptr;
    std::int32_t mode_ = 0;
    bool updating_ = false;
    bool capturing_ = false;
    bool hasData_ = false;
    std::vector<std::int32_t> confMatrix_, rocConfMatrix_;
    QLMAnalysis::LongGrid perBucket_, rocPerBucket_;
    QLMAnalysis::VariantGrid chartData_;
    std::int32_t shownItem_ = 1;
    std::uint32_t back_ = 0xFFFFFF;
    std::uint32_t fore_ = 0;
};

}  // namespace QLMAnalysisViews
