/*
 * Draws model results per bucket in two Qt widgets: QuantileChart, with two bars a bucket, and
 * ConfusionMatrix, with a table of four counts and a chart of their shares. Data enters through
 * SetDataSource or SetConfusionMatrixData, which set the scroll range; Window then picks the
 * buckets to draw, and the drawing code fills the chart and calls layOut. Above a configured
 * number of buckets a scroll bar moves the window, and tooltips add its offset back. SetDataSource
 * leaves the drawing to a later Refresh, while SetConfusionMatrixData draws at once.
 */
#include "QLMAnalysisViews/StreamingCharts.h"

#include "ChartControl/DataChart.h"
#include "QLMAnalysisViews/ChartsHelper.h"
#include "QLMAnalysisViews/ClipboardHelpers.h"
#include "TAL4Utilities/RegistryShared.h"
#include "qlm/KeyedCollection.h"

#include <QApplication>
#include <QCheckBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <functional>

namespace QLMAnalysisViews {

namespace {

constexpr const char* kSettingsSection = "Logistic Regression";
// Positions below are written in twips and divided as whole numbers, so fractions are dropped:
// 1080 / 15 is 72 pixels, but 100 / 15 is 6.
constexpr int kTwips = 15;  // twips per pixel at 96 dots an inch

// Red sits in the lowest byte and blue in the third, the reverse of the usual RRGGBB reading:
// 0x0000C0 is red 192, and 0xC08000 is green 128 with blue 192.
QColor rgb(std::uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

TAL4Utilities::RegistryShared& registry()
{
    // Built on the first call and shared by every later one.
    static TAL4Utilities::RegistryShared shared;
    return shared;
}

// A configured whole number; 30 without a configuration. A missing key or a
// value that is no number raises.
std::int32_t threshold(const char* key)
{
    const auto& config = Configuration();
    if (!config || !config->AppSettings()) return 30;
    return config->AppSettings()->item(key).toInt32();
}

// A fraction as a percentage in the user's locale.
QString percentText(double fraction, int decimals)
{
    // Takes a fraction, so callers that hold values from 0 to 100 divide by 100 first: 0.375 with
    // one decimal gives 37.5%, with the decimal sign of the system locale.
    return QLocale::system().toString(fraction * 100, 'f', decimals) + QLatin1Char('%');
}

// The 'g' format drops trailing zeros, so a whole count held as a double reads 12 and not
// 12.000000.
QString countText(double count) { return QString::number(count, 'g', 15); }

// A colour from the configuration, or nothing when it cannot be read.
bool configColour(const std::string& key, std::uint32_t& colour)
{
    // On false the caller's colour is unchanged, because the assignment happens only once the
    // lookup has succeeded.
    try {
        if (!Configuration()) return false;
        colour = ChartsHelper::GetConfigColor(key);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The tooltip of a data chart's point, from the chart's own text for it.
bool answerToolTip(ChartControl::DataChart* chart, QEvent* event, const std::function<QString(const QPoint&)>& textAt)
{
    // Other events return false and go on to the chart's normal handling. A tooltip event returns
    // true even when the text is empty, so the event filter ends it here and an old tip is hidden.
    if (event->type() != QEvent::ToolTip) return false;
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = textAt(help->pos());
    chart->Chart().setToolTipText(text);
    if (text.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), text, chart);
    return true;
}

// A right-button press pops the chart's menu up.
bool popUpOnRightButton(QMenu* menu, QMouseEvent* event)
{
    // The result tells the caller whether the press was used; on false it must pass the event on
    // to QWidget itself.
    if (event->button() != Qt::RightButton) return false;
    event->accept();
    menu->popup(event->globalPosition().toPoint());
    return true;
}

// The menu belongs to the owner widget. The callback gets 0 for Copy and 2 for Print, the numbers
// MenuChosen tells apart.
QMenu* chartMenu(QWidget* owner, const std::function<void(int)>& chosen)
{
    auto* menu = new QMenu(owner);
    menu->setObjectName(QStringLiteral("ctxMain"));
    QAction* copy = menu->addAction(QStringLiteral("&Copy"));
    menu->addSeparator();
    QAction* print = menu->addAction(QStringLiteral("&Print"));
    // The callback is captured by copy, since the reference ends with this call while the
    // connections live on. Naming the owner as context drops them when it is destroyed.
    QObject::connect(copy, &QAction::triggered, owner, [chosen] { chosen(0); });
    QObject::connect(print, &QAction::triggered, owner, [chosen] { chosen(2); });
    return menu;
}

// The look both charts share: bars side by side, the value axis in percent
// from 0 to 100, one category per bucket titled "Buckets".
void designChart(ChartControl::DataChart& chart, int series)
{
    auto& m = chart.Chart();
    m.setChartType(ChartControl::ChartType::Bar2D);
    m.setShowLegend(false);
    // One column for each series: two for the quantile chart, four for the confusion matrix.
    m.setColumnCount(series);
    auto& value = m.Plot().Axis(ChartControl::AxisId::Y);
    // Automatic scaling is turned off so that the fixed limits hold and bar heights can be
    // compared from one window to the next.
    value.Values.Auto = false;
    value.Values.Minimum = 0;
    value.Values.Maximum = 100;
    value.LabelFormat = QStringLiteral("0%");
    m.Plot().Axis(ChartControl::AxisId::X).Title = QStringLiteral("Buckets");
}

// The chart's frame, backdrop and series colours from the configuration;
// a colour that cannot be read keeps its design value.
void colourChart(ChartControl::DataChart& chart, const std::vector<std::pair<std::string, std::string>>& series,
                 std::vector<ChartLegend::Entry>& legend)
{
    // In each pair the first key names the fill and the second the border. Each colour is looked
    // up alone, so one unreadable key does not keep the others from being applied.
    auto& m = chart.Chart();
    auto set = [](ChartControl::VtColor& c, std::uint32_t v) {
        c.Set(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
    };
    std::uint32_t frame = 0, back = 0;
    if (configColour("LogisticRegression.Charts.Frame", frame)) {
        set(m.Plot().Axis(ChartControl::AxisId::X).AxisPen.Color, frame);
        set(m.Plot().Axis(ChartControl::AxisId::Y).AxisPen.Color, frame);
        set(m.Plot().Wall().WallPen.Color, frame);
    }
    if (configColour("LogisticRegression.Charts.Background", back)) {
        set(m.Backdrop().FillColor, back);
        set(m.Plot().Backdrop().FillColor, back);
    }
    // Stops at the shorter list. The chart's series count from 1 and the vectors from 0, so keys
    // and legend entry 0 belong to series 1.
    for (std::size_t i = 0; i < series.size() && i < legend.size(); ++i) {
        std::uint32_t fill = 0, border = 0;
        auto& s = m.Plot().SeriesCollection(static_cast<int>(i) + 1);
        if (configColour(series[i].first, fill)) {
            set(s.SeriesPen.Color, fill);
            // The legend entry gets the same value as the series, so that both stay in step; the
            // caller must hand the entries to SetEntries afterwards.
            legend[i].fill = fill;
        }
        if (configColour(series[i].second, border)) {
            set(s.Points.PointMarker.MarkerPen.Color, border);
            legend[i].border = border;
        }
    }
}

}  // namespace

// ---- legend

ChartLegend::ChartLegend(QWidget* parent) : QWidget(parent) {}

void ChartLegend::SetEntries(std::vector<Entry> entries)
{
    entries_ = std::move(entries);
    update();
}

void ChartLegend::SetBackColor(std::uint32_t color)
{
    back_ = color;
    update();
}

// Accepting the press keeps Qt from passing it to the parent, so a right click on the legend does
// not open the chart's menu.
void ChartLegend::mousePressEvent(QMouseEvent* event) { event->accept(); }

void ChartLegend::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), rgb(back_));
    // Each entry takes 24 pixels, starting at 4: the swatches of four entries begin at 4, 28, 52
    // and 76, and the last ends near 90. A legend with more entries needs a taller widget.
    int y = 4;
    for (const auto& entry : entries_) {
        p.setPen(rgb(entry.border));
        p.setBrush(rgb(entry.fill));
        p.drawRect(QRect(0, y, 14, 14));
        p.setPen(Qt::black);
        p.drawText(QRect(20, y - 1, width() - 20, 16), Qt::AlignLeft | Qt::AlignVCenter, entry.caption);
        y += 24;
    }
}

// ---- quantile chart

QuantileChart::QuantileChart(QWidget* parent) : QWidget(parent)
{
    QFont font = this->font();
    font.setFamily(QStringLiteral("Tahoma"));
    setFont(font);
    chQuant_ = new ChartControl::DataChart(this);
    chQuant_->setObjectName(QStringLiteral("chQuant"));
    // Sends the chart's events through eventFilter first, which is where the tooltips are
    // answered.
    chQuant_->installEventFilter(this);
    hsScroll_ = new QScrollBar(Qt::Horizontal, this);
    hsScroll_->setObjectName(QStringLiteral("hsScroll"));
    hsScroll_->hide();
    picLegend_ = new ChartLegend(this);
    picLegend_->setObjectName(QStringLiteral("picLegend"));
    picLegend_->resize(90, 52);
    ctxMain_ = chartMenu(this, [this](int index) { MenuChosen(index); });

    designChart(*chQuant_, 2);
    // Design colours, with the lowest byte as red. They stay in the legend wherever the
    // configuration gives no colour; the order must match the series, positives first.
    std::vector<ChartLegend::Entry> legend{{QStringLiteral("Positives"), 0x00A000, 0x006000},
                                           {QStringLiteral("Negatives"), 0x0000C0, 0x000080}};
    // The child widgets exist before this call, which receives the whole chart; SetBackColor, for
    // one, uses picLegend_. A std::exception leaves the colours as they are, and construction goes
    // on.
    try {
        ChartsHelper::ApplyChartColors(*this);
    } catch (const std::exception&) {
    }
    colourChart(*chQuant_,
                {{"LogisticRegression.Quantile.Chart.Positives.BackColor", "LogisticRegression.Quantile.Chart.Positives.Border"},
                 {"LogisticRegression.Quantile.Chart.Negatives.BackColor", "LogisticRegression.Quantile.Chart.Negatives.Border"}},
                legend);
    picLegend_->SetEntries(legend);

    // Scrolling redraws the chart with the new window. While SetDataSource changes the range,
    // loading_ holds this back, so no half-set state is drawn.
    connect(hsScroll_, &QScrollBar::valueChanged, this, [this] {
        if (!loading_) Refresh();
    });
    // The chart reports a point within the visible window; listeners get the bucket number in the
    // whole data.
    connect(chQuant_, &ChartControl::DataChart::pointSelected, this,
            [this](int, int point) { emit PointSelected(BucketOfPoint(point)); });
}

void QuantileChart::SetBackColor(std::uint32_t color)
{
    back_ = color;
    picLegend_->SetBackColor(color);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, rgb(color));
    setPalette(palette);
    setAutoFillBackground(true);
}

std::int32_t QuantileChart::StreamingThreshold() const
{
    return threshold("LogisticRegression.Chart.Quantile.StreamingThreshold");
}

// Strictly more buckets than the threshold are needed: with a threshold of 30, 30 buckets are
// shown whole and 31 stream. Before the first data the configuration is not read at all.
bool QuantileChart::IsStreaming() const { return hasData_ && data_.LastRow() > StreamingThreshold(); }

BucketWindow QuantileChart::Window() const
{
    // The scroll position is itself the first bucket shown, so position 11 with a threshold of 30
    // means buckets 11 to 40.
    if (IsStreaming()) return {hsScroll_->value(), StreamingThreshold()};
    return {1, std::max(0, data_.LastRow())};
}

void QuantileChart::SetDataSource(const QLMAnalysis::VariantGrid& results)
{
    // Does not draw: the caller must call Refresh next, as Reset does.
    data_ = results;
    loading_ = true;
    // Every window can be reached, however many buckets there are.
    const std::int32_t n = data_.LastRow();
    const std::int32_t T = StreamingThreshold();
    // With 50 buckets and a threshold of 30 the range is 1 to 21, and position 21 shows buckets 21
    // to 50. When everything fits, the range shrinks to the single position 1.
    hsScroll_->setRange(1, std::max(1, n - T + 1));
    hsScroll_->setValue(1);
    loading_ = false;
    hasData_ = true;
}

void QuantileChart::Refresh()
{
    const BucketWindow w = Window();
    auto& m = chQuant_->Chart();
    // Holds back repainting while the cells are filled. Each way out, the exception path included,
    // must release the lock with a null pointer.
    ChartControl::ChartModel::LockWindowUpdate(&m);
    try {
        m.setRowCount(w.count);
        m.setColumnCount(2);
        for (std::int32_t i = 0; i < w.count; ++i) {
            // The chart's rows always start at 1, while r is the bucket in the data; the label
            // shows r, so the user sees true bucket numbers while scrolling.
            const std::int32_t r = w.first + i;
            m.setRow(i + 1);
            m.setRowLabel(QStringLiteral(" %1").arg(r));
            // Columns 7 and 9 hold the positive and negative shares already on the 0 to 100 scale
            // of the value axis. The last argument 0 marks the cell as filled.
            m.DataGrid().SetData(i + 1, 1, data_.at(r, 7).toDouble(), 0);
            m.DataGrid().SetData(i + 1, 2, data_.at(r, 9).toDouble(), 0);
        }
        m.setColumn(1);
        m.setColumnLabel(QStringLiteral("Positives"));
        m.setColumn(2);
        m.setColumnLabel(QStringLiteral("Negatives"));
    } catch (...) {
        ChartControl::ChartModel::LockWindowUpdate(nullptr);
        throw;
    }
    ChartControl::ChartModel::LockWindowUpdate(nullptr);
    // Done after each refill, since new data can switch streaming on or off and with it the scroll
    // bar and the chart's height.
    layOut();
}

void QuantileChart::Reset()
{
    // Ten buckets with both shares at zero, so the chart keeps its axes and bucket labels but
    // shows no bar heights. Only the columns that Refresh reads, and the bucket number, are set.
    QLMAnalysis::VariantGrid neutral(1, 10, 21);
    for (std::int32_t r = 1; r <= 10; ++r) {
        neutral.at(r, 1) = qlm::Variant(r);
        neutral.at(r, 7) = neutral.at(r, 9) = qlm::Variant(0.0);
    }
    SetDataSource(neutral);
    Refresh();
}

void QuantileChart::ShowPoint(std::int32_t index)
{
    if (!IsStreaming()) return;
    // The index counts from 0, so index 12 brings bucket 13 to the front. Near the end the
    // position is capped: with 50 buckets and a threshold of 30, index 40 gives position 21, whose
    // window still holds bucket 41. A changed position redraws through valueChanged.
    hsScroll_->setValue(std::min(index + 1, hsScroll_->maximum()));
}

std::int32_t QuantileChart::BucketOfPoint(std::int32_t point) const
{
    // Both numbers count from 1, so one is taken off: point 3 at scroll position 11 is bucket 13.
    // Without streaming the point is the bucket.
    return IsStreaming() ? point + hsScroll_->value() - 1 : point;
}

QString QuantileChart::ToolTipAt(const QPoint& position) const
{
    // A tooltip is never worth an error: a position off the points, an unknown series or a failed
    // lookup gives an empty text, which hides the tip.
    try {
        const ChartControl::HitInfo hit = chQuant_->hitTest(position);
        if (hit.part != ChartControl::ChartPart::Point) return {};
        const std::int32_t row = BucketOfPoint(hit.point);
        // Columns 7 and 9 give the share and columns 3 and 4 the matching count. The share is
        // divided by 100 because percentText multiplies it again.
        if (hit.series == 1)
            return QStringLiteral(" Positive Cases, ") + percentText(data_.at(row, 7).toDouble() / 100, 1) +
                   QStringLiteral(" (") + countText(data_.at(row, 3).toDouble()) + QStringLiteral(") ");
        if (hit.series == 2)
            return QStringLiteral(" Negative Cases, ") + percentText(data_.at(row, 9).toDouble() / 100, 1) +
                   QStringLiteral(" (") + countText(data_.at(row, 4).toDouble()) + QStringLiteral(") ");
    } catch (...) {
    }
    return {};
}

void QuantileChart::layOut()
{
    bool streaming = false;
    try {
        streaming = IsStreaming();
    } catch (const std::exception&) {
        // A threshold that cannot be read lays the chart out without the scroll bar.
    }
    const int W = width(), H = height();
    const int legendWidth = picLegend_->width();
    // The legend keeps its width at the right and the chart takes the rest, but at least one
    // pixel: 600 wide with a legend of 90 leaves 600 - 90 - 6 = 504.
    const int chartWidth = std::max(1, W - legendWidth - 100 / kTwips);
    // While a picture is taken the scroll bar stays away and the chart gets the full height, even
    // when the data streams.
    if (!streaming || printing_) {
        hsScroll_->hide();
        chQuant_->setGeometry(0, 0, chartWidth, H);
    } else {
        const int h = hsScroll_->sizeHint().height();
        hsScroll_->setGeometry(0, H - h, W, h);
        chQuant_->setGeometry(0, 0, chartWidth, std::max(1, H - h));
        hsScroll_->show();
    }
    // QRect::right() is the last column inside the rectangle, so 1 is added to reach the edge
    // before the gap of 3 pixels.
    picLegend_->move(chQuant_->geometry().right() + 1 + 50 / kTwips, 1080 / kTwips);
}

void QuantileChart::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void QuantileChart::mousePressEvent(QMouseEvent* event)
{
    if (!popUpOnRightButton(ctxMain_, event)) QWidget::mousePressEvent(event);
}

bool QuantileChart::eventFilter(QObject* watched, QEvent* event)
{
    // True ends the event here, so the chart itself does not see tooltip requests.
    if (watched == chQuant_ && answerToolTip(chQuant_, event, [this](const QPoint& at) { return ToolTipAt(at); }))
        return true;
    return QWidget::eventFilter(watched, event);
}

void QuantileChart::MenuChosen(int index)
{
    try {
        // The picture shows the current window of buckets over the whole height.
        printing_ = true;
        hsScroll_->hide();
        // Refresh ends in layOut, which sees printing_ and stretches the chart. The window of
        // buckets stays the same, as IsStreaming does not look at that flag.
        Refresh();
        ctxMain_->hide();
        // Lets the closed menu vanish and the new layout be painted before the picture is taken.
        QApplication::processEvents();
        if (index == 0) ClipboardHelpers::CopyPicture(*this);
        else ClipboardHelpers::PrintPicture(*this, this);
    } catch (...) {
    }
    // Must be cleared before the Refresh below, whose layOut then brings the scroll bar back. This
    // part runs after a failed copy or print too.
    printing_ = false;
    try {
        Refresh();
    } catch (...) {
    }
}

// ---- confusion matrix

namespace {

// The table's picture: its rules under the labels.
class MatrixPicture : public QWidget {
public:
    using QWidget::QWidget;
    std::uint32_t rules = 0;
    std::uint32_t back = 0xFFFFFF;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), rgb(back));
        p.setPen(QPen(rgb(rules), 1));
        // The rules at 40 and 43 pixels form the double line under the headings; likewise the two
        // at 74 and 77 set off the row captions.
        for (int y : {600, 645, 1140, 1635, 2130}) p.drawLine(60 / kTwips, y / kTwips, 6740 / kTwips, y / kTwips);
        for (int x : {1110, 1155, 3015, 4875}) p.drawLine(x / kTwips, 2130 / kTwips, x / kTwips, 60 / kTwips);
    }
};

QLabel* tableLabel(QWidget* parent, int left, int top, int width, const char* text, const char* tip = nullptr,
                   QColor colour = Qt::black, bool centred = true)
{
    // Owned by the parent. Positions are twips like those of the rules above, and each label is
    // 195 / 15 + 2 = 15 pixels high.
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setGeometry(left / kTwips, top / kTwips, width / kTwips, 195 / kTwips + 2);
    if (centred) label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    if (tip) label->setToolTip(QString::fromUtf8(tip));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// Green marks the correct counts and their total, dark red the wrong ones.
const QColor kGreen(0, 128, 0);
const QColor kDarkRed(128, 0, 0);

QString seriesName(int series)
{
    // Chart series count from 1, in the order true positives, true negatives, false positives,
    // false negatives; the stored arrays hold the same order from 0.
    switch (series) {
    case 1: return QStringLiteral("True Positives");
    case 2: return QStringLiteral("True Negatives");
    case 3: return QStringLiteral("False Positives");
    case 4: return QStringLiteral("False Negatives");
    default: return {};
    }
}

}  // namespace

ConfusionMatrix::ConfusionMatrix(QWidget* parent) : QWidget(parent)
{
    QFont font = this->font();
    font.setFamily(QStringLiteral("Tahoma"));
    setFont(font);
    auto* matrix = new MatrixPicture(this);
    picMatrix_ = matrix;
    picMatrix_->setObjectName(QStringLiteral("picMatrix"));
    picMatrix_->resize(6855 / kTwips, 2895 / kTwips);
    lblLabels_[3] = tableLabel(picMatrix_, 1245, 240, 1680, "Yes (predicted)");
    lblLabels_[4] = tableLabel(picMatrix_, 3135, 240, 1635, "No (predicted)");
    lblLabels_[5] = tableLabel(picMatrix_, 4935, 240, 1770, "Total");
    lblLabels_[0] = tableLabel(picMatrix_, 0, 825, 1100, "Yes (actual)");
    lblLabels_[1] = tableLabel(picMatrix_, 0, 1320, 1100, "No (actual)");
    lblLabels_[2] = tableLabel(picMatrix_, 0, 1815, 1100, "Total");
    // The indices follow the order TP, TN, FP, FN of the data and not the place in the table. Rows
    // are the actual classes and columns the predicted ones, so the first row holds index 0 and
    // then 3.
    lblValues_[0] = tableLabel(picMatrix_, 1245, 825, 1680, "--", "True Positives", kGreen);
    lblValues_[3] = tableLabel(picMatrix_, 3135, 825, 1680, "--", "False Negatives", kDarkRed);
    // In lblTotals_ 0 and 1 are the column sums (predictions), 2 and 3 the row sums (actual cases)
    // and 4 the grand total.
    lblTotals_[2] = tableLabel(picMatrix_, 4980, 825, 1680, "--", "Actual Positive Cases");
    lblValues_[2] = tableLabel(picMatrix_, 1245, 1320, 1680, "--", "False Positives", kDarkRed);
    lblValues_[1] = tableLabel(picMatrix_, 3135, 1320, 1680, "--", "True Negatives", kGreen);
    lblTotals_[3] = tableLabel(picMatrix_, 4980, 1320, 1680, "--", "Actual Negative Cases");
    lblTotals_[0] = tableLabel(picMatrix_, 1245, 1815, 1680, "--", "Positive Predictions");
    lblTotals_[1] = tableLabel(picMatrix_, 3135, 1815, 1680, "--", "Negative Predictions");
    lblTotals_[4] = tableLabel(picMatrix_, 4980, 1815, 1680, "--");
    tableLabel(picMatrix_, 4905, 2355, 660, "Correct:", nullptr, Qt::black, false);
    lblTitle_[0] = tableLabel(picMatrix_, 5745, 2355, 1560, "--", nullptr, kGreen, false);
    tableLabel(picMatrix_, 4905, 2655, 720, "Wrong:", nullptr, Qt::black, false);
    lblTitle_[1] = tableLabel(picMatrix_, 5745, 2655, 1560, "--", nullptr, kDarkRed, false);
    chkPercent_ = new QCheckBox(QStringLiteral("Show in Percentages"), picMatrix_);
    chkPercent_->setObjectName(QStringLiteral("chkPercent"));
    chkPercent_->move(60 / kTwips, 2280 / kTwips);
    chkPercent_->adjustSize();  // its caption's width in the chart's font

    chChart_ = new ChartControl::DataChart(this);
    chChart_->setObjectName(QStringLiteral("chChart"));
    chChart_->installEventFilter(this);
    hsScroll_ = new QScrollBar(Qt::Horizontal, this);
    hsScroll_->setObjectName(QStringLiteral("hsScroll"));
    picLegend_ = new ChartLegend(this);
    picLegend_->setObjectName(QStringLiteral("picLegend"));
    picLegend_->resize(855 / kTwips, 1635 / kTwips);
    ctxMain_ = chartMenu(this, [this](int index) { MenuChosen(index); });

    designChart(*chChart_, 4);
    // The order must match the series numbers and the key list below: entry 0 colours series 1.
    std::vector<ChartLegend::Entry> legend{{QStringLiteral("TP"), 0x00A000, 0x006000},
                                           {QStringLiteral("TN"), 0xC08000, 0x805000},
                                           {QStringLiteral("FP"), 0x0000C0, 0x000080},
                                           {QStringLiteral("FN"), 0x0080FF, 0x0050A0}};
    try {
        ChartsHelper::ApplyChartColors(*this);
    } catch (const std::exception&) {
    }
    matrix->rules = fore_;
    std::vector<std::pair<std::string, std::string>> keys;
    for (const char* s : {"TP", "TN", "FP", "FN"})
        keys.emplace_back(std::string("LogisticRegression.ConfMatrix.Chart.") + s + ".BackColor",
                          std::string("LogisticRegression.ConfMatrix.Chart.") + s + ".Border");
    colourChart(*chChart_, keys, legend);
    picLegend_->SetEntries(legend);

    updating_ = true;
    try {
        // Percentages are the default. A stored text that std::stoi cannot read as a number also
        // falls back to them, and any number but 0 ticks the box.
        const std::string stored = registry().RegGetSetting(kSettingsSection, "ConfMatrixPercent", qlm::Variant(1));
        chkPercent_->setChecked(std::stoi(stored) != 0);
    } catch (...) {
        chkPercent_->setChecked(true);
    }
    updating_ = false;
    SetMode(0);

    // The clicked signal comes from the user and not from setChecked, so restoring the stored
    // choice does not write it back.
    connect(chkPercent_, &QCheckBox::clicked, this, [this] { percentClicked(); });
    connect(hsScroll_, &QScrollBar::valueChanged, this, [this] {
        if (!updating_) showCurrentBucketChart();
    });
}

void ConfusionMatrix::SetBackColor(std::uint32_t color)
{
    back_ = color;
    picLegend_->SetBackColor(color);
    // The cast holds because the constructor creates picMatrix_ as a MatrixPicture. That widget
    // paints its own background, so it gets the colour as a field and an update instead of a
    // palette.
    static_cast<MatrixPicture*>(picMatrix_)->back = color;
    for (QWidget* w : std::initializer_list<QWidget*>{this, chkPercent_}) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::Window, rgb(color));
        w->setPalette(palette);
        w->setAutoFillBackground(true);
    }
    picMatrix_->update();
}

std::int32_t ConfusionMatrix::StreamingThreshold() const
{
    return threshold("LogisticRegression.Chart.ConfMatrix.StreamingThreshold");
}

// More buckets than the threshold stream, as in the quantile chart.
bool ConfusionMatrix::IsStreaming() const { return hasData_ && perBucket_.RowCount() > StreamingThreshold(); }

BucketWindow ConfusionMatrix::Window() const
{
    if (IsStreaming()) return {hsScroll_->value(), StreamingThreshold()};
    return {1, perBucket_.RowCount()};
}

void ConfusionMatrix::SetMode(std::int32_t mode)
{
    mode_ = mode;
    // Mode 0 shows the table, mode 1 the chart with its legend.
    picMatrix_->setVisible(mode == 0);
    chChart_->setVisible(mode == 1);
    picLegend_->setVisible(mode == 1);
    bool streaming = false;
    try {
        streaming = IsStreaming();
    } catch (const std::exception&) {
    }
    // The scroll bar belongs to the chart alone. If the threshold cannot be read, the bar stays
    // hidden and the mode still changes.
    hsScroll_->setVisible(mode == 1 && streaming);
}

void ConfusionMatrix::ShowItem(std::int32_t show)
{
    // Set before the data is shown, because shownPerBucket reads it to choose the buckets for the
    // chart. Zero selects the ROC matrix, any other number the plain one.
    shownItem_ = show;
    if (show != 0) showConfusionData(confMatrix_, perBucket_);
    else showConfusionData(rocConfMatrix_, rocPerBucket_);
}

void ConfusionMatrix::SetConfusionMatrixData(const std::vector<std::int32_t>& confMatrix,
                                             const QLMAnalysis::LongGrid& perBucket,
                                             const std::vector<std::int32_t>& rocConfMatrix,
                                             const QLMAnalysis::LongGrid& rocPerBucket, std::int32_t show)
{
    // Both matrices are kept, so ShowItem can later switch between them without new data.
    confMatrix_ = confMatrix;
    perBucket_ = perBucket;
    rocConfMatrix_ = rocConfMatrix;
    rocPerBucket_ = rocPerBucket;
    ShowItem(show);
}

void ConfusionMatrix::showConfusionData(const std::vector<std::int32_t>& matrix, const QLMAnalysis::LongGrid&)
{
    std::array<std::int32_t, 4> v{};
    // Expects tp, tn, fp, fn in this order. A shorter vector leaves the rest at zero, and entries
    // after the fourth are ignored.
    for (std::size_t i = 0; i < 4 && i < matrix.size(); ++i) v[i] = matrix[i];
    if (chkPercent_->isChecked()) showPercentValues(v[0], v[1], v[2], v[3]);
    else showAbsoluteValues(v[0], v[1], v[2], v[3]);
    // Keeps the raw counts, from which percentClicked rewrites the table without going back to the
    // source.
    tags_ = v;
    // Mutes valueChanged while the range and position move, so the chart is built once at the end
    // and not for each step.
    updating_ = true;
    // Every window can be reached: one position per bucket beyond the threshold.
    const std::int32_t buckets = perBucket_.RowCount();
    hsScroll_->setRange(1, std::max(1, buckets - StreamingThreshold() + 1));
    hsScroll_->setValue(1);
    updating_ = false;
    // Must come before the chart is built: IsStreaming is false without it, and the first drawing
    // would take in all buckets.
    hasData_ = true;
    showCurrentBucketChart();
}

void ConfusionMatrix::showAbsoluteValues(std::int32_t tp, std::int32_t tn, std::int32_t fp, std::int32_t fn)
{
    auto n = [](std::int64_t v) { return QString::number(v); };
    // Widened to 64 bits before adding, as two counts of 2,000,000,000 would overflow a 32-bit
    // sum.
    const std::int64_t TP = tp, TN = tn, FP = fp, FN = fn;
    lblValues_[0]->setText(n(TP) + QStringLiteral(" (TP)"));
    lblValues_[1]->setText(n(TN) + QStringLiteral(" (TN)"));
    lblValues_[2]->setText(n(FP) + QStringLiteral(" (FP)"));
    lblValues_[3]->setText(n(FN) + QStringLiteral(" (FN)"));
    // With tp 40, tn 30, fp 20 and fn 10 this gives 50 actual positives, 50 actual negatives, 60
    // positive and 40 negative predictions, 70 correct and 30 wrong.
    lblTotals_[2]->setText(n(TP + FN) + QStringLiteral(" (APC)"));
    lblTotals_[3]->setText(n(TN + FP) + QStringLiteral(" (ANC)"));
    lblTotals_[0]->setText(n(TP + FP) + QStringLiteral(" (PP)"));
    lblTotals_[1]->setText(n(TN + FN) + QStringLiteral(" (NP)"));
    lblTotals_[4]->setText(n(TP + TN + FP + FN));
    lblTitle_[0]->setText(n(TP + TN));
    lblTitle_[1]->setText(n(FP + FN));
}

void ConfusionMatrix::showPercentValues(std::int32_t tp, std::int32_t tn, std::int32_t fp, std::int32_t fn)
{
    const std::int64_t TP = tp, TN = tn, FP = fp, FN = fn;
    // The total is rounded to single precision first, which is exact up to 16,777,216 records;
    // above that the divisor can differ slightly from the true sum.
    double total = static_cast<double>(static_cast<float>(TP + TN + FP + FN));
    // Without records the divisor becomes 1, so every cell reads zero percent and nothing is
    // divided by zero.
    if (total == 0) total = 1;
    auto p = [&](std::int64_t v) { return percentText(static_cast<double>(v) / total, 2); };
    lblValues_[0]->setText(p(TP) + QStringLiteral(" (TP)"));
    lblValues_[1]->setText(p(TN) + QStringLiteral(" (TN)"));
    lblValues_[2]->setText(p(FP) + QStringLiteral(" (FP)"));
    lblValues_[3]->setText(p(FN) + QStringLiteral(" (FN)"));
    lblTotals_[2]->setText(p(TP + FN) + QStringLiteral(" (APC)"));
    lblTotals_[3]->setText(p(TN + FP) + QStringLiteral(" (ANC)"));
    lblTotals_[0]->setText(p(TP + FP) + QStringLiteral(" (PP)"));
    lblTotals_[1]->setText(p(TN + FN) + QStringLiteral(" (NP)"));
    // Adds the shares of the two rows, so it reads 100 percent with data and 0 without.
    lblTotals_[4]->setText(percentText(static_cast<double>(TN + FP) / total + static_cast<double>(TP + FN) / total, 2));
    lblTitle_[0]->setText(p(TP + TN));
    lblTitle_[1]->setText(p(FP + FN));
}

const QLMAnalysis::LongGrid& ConfusionMatrix::shownPerBucket() const
{
    return shownItem_ != 0 ? perBucket_ : rocPerBucket_;
}

void ConfusionMatrix::showCurrentBucketChart()
{
    try {
        buildBucketChart(shownPerBucket());
    } catch (const std::exception&) {
        // Arrays that do not match leave the chart as it was.
    }
}

void ConfusionMatrix::buildBucketChart(const QLMAnalysis::LongGrid& perBucket)
{
    const BucketWindow w = Window();
    // The window is computed here in full before the chart is touched, so a grid access that
    // throws leaves the old picture standing.
    QLMAnalysis::VariantGrid rows(1, w.count, 5);
    for (std::int32_t i = 0; i < w.count; ++i) {
        const std::int32_t b = w.first + i;
        std::array<double, 4> counts{};
        float sum = 0;
        for (std::int32_t k = 0; k < 4; ++k) {
            // Bucket b counts from 1 while the grid may start at another row, hence FirstRow() + b
            // - 1. Columns 0 to 3 hold TP, TN, FP, FN.
            counts[static_cast<std::size_t>(k)] = perBucket.at(perBucket.FirstRow() + b - 1, k);
            sum += static_cast<float>(counts[static_cast<std::size_t>(k)]);
        }
        rows.at(i + 1, 0) = qlm::Variant(QStringLiteral(" %1").arg(b).toStdString());
        // A bucket without records has no shares: its bars are left out.
        if (sum != 0)
            for (std::int32_t k = 0; k < 4; ++k)
                rows.at(i + 1, k + 1) = qlm::Variant(counts[static_cast<std::size_t>(k)] / static_cast<double>(sum) * 100);
    }
    // Kept for ToolTipAt, which reads the shares of the drawn window from it. Counts of 6, 3, 0
    // and 3 become 50, 25, 0 and 25.
    chartData_ = rows;
    auto& m = chChart_->Chart();
    ChartControl::ChartModel::LockWindowUpdate(&m);
    m.setRowCount(w.count);
    m.setColumnCount(4);
    for (std::int32_t r = 1; r <= w.count; ++r) {
        m.setRow(r);
        m.setRowLabel(QString::fromStdString(rows.at(r, 0).toText()));
        for (std::int32_t k = 1; k <= 4; ++k) {
            const qlm::Variant& v = rows.at(r, k);
            // An empty cell is passed as 0 with the flag 1, which sets a bucket without records
            // apart from a true share of 0.
            m.DataGrid().SetData(r, k, v.isEmpty() ? 0 : v.toDouble(), v.isEmpty() ? 1 : 0);
        }
    }
    for (std::int32_t k = 1; k <= 4; ++k) {
        m.setColumn(k);
        m.setColumnLabel(seriesName(k));
    }
    ChartControl::ChartModel::LockWindowUpdate(nullptr);
    layOut();
}

QString ConfusionMatrix::ToolTipAt(const QPoint& position) const
{
    try {
        const ChartControl::HitInfo hit = chChart_->hitTest(position);
        if (hit.part != ChartControl::ChartPart::Point) return {};
        const BucketWindow w = Window();
        const auto& perBucket = shownPerBucket();
        // Window start and point both count from 1, so 2 is taken off: start 11 and point 3 lie 12
        // rows after the grid's first row, which is bucket 13.
        const std::int32_t row = perBucket.FirstRow() + w.first + hit.point - 2;
        return QStringLiteral(" ") + seriesName(hit.series) + QStringLiteral(", ") +
               percentText(chartData_.at(hit.point, hit.series).toDouble() / 100, 1) + QStringLiteral(" (") +
               QString::number(perBucket.at(row, hit.series - 1)) + QStringLiteral(")");
    } catch (...) {
    }
    return {};
}

void ConfusionMatrix::percentClicked()
{
    if (updating_) return;
    if (chkPercent_->isChecked()) showPercentValues(tags_[0], tags_[1], tags_[2], tags_[3]);
    else showAbsoluteValues(tags_[0], tags_[1], tags_[2], tags_[3]);
    try {
        // Stored as the 1 or 0 that the constructor reads back. If saving fails, the table still
        // changes for this session.
        registry().RegSaveSetting(kSettingsSection, "ConfMatrixPercent", chkPercent_->isChecked() ? "1" : "0");
    } catch (...) {
    }
}

void ConfusionMatrix::Reset()
{
    if (chkPercent_->isChecked()) showPercentValues(0, 0, 0, 0);
    else showAbsoluteValues(0, 0, 0, 0);
}

QString ConfusionMatrix::Caption(const char* array, int index) const
{
    const std::string name(array);
    // A negative index turns into a huge unsigned number, fails the size check below and so gives
    // an empty text, as an unknown name does.
    const auto i = static_cast<std::size_t>(index);
    if (name == "lblValues" && i < lblValues_.size()) return lblValues_[i]->text();
    if (name == "lblTotals" && i < lblTotals_.size()) return lblTotals_[i]->text();
    if (name == "lblTitle" && i < lblTitle_.size()) return lblTitle_[i]->text();
    if (name == "lblLabels" && i < lblLabels_.size()) return lblLabels_[i]->text();
    return {};
}

void ConfusionMatrix::layOut()
{
    bool streaming = false;
    try {
        streaming = IsStreaming();
    } catch (const std::exception&) {
    }
    const int W = width(), H = height();
    const int chartWidth = std::max(1, W - picLegend_->width() - 250 / kTwips);
    // Without streaming, or while a picture is taken, the chart fills the height below its top
    // margin of 4 pixels; otherwise the scroll bar's height comes off.
    if (!streaming || capturing_) {
        chChart_->setGeometry(120 / kTwips, 60 / kTwips, chartWidth, std::max(1, H - 60 / kTwips));
        hsScroll_->hide();
    } else {
        const int h = hsScroll_->sizeHint().height();
        hsScroll_->setGeometry(0, H - h, W, h);
        chChart_->setGeometry(120 / kTwips, 60 / kTwips, chartWidth, std::max(1, H - h - 60 / kTwips));
        // The layout also runs while the table is shown, so the mode is checked here to keep the
        // bar from appearing over it.
        hsScroll_->setVisible(mode_ == 1);
    }
    picLegend_->move(chChart_->geometry().right() + 1 + 50 / kTwips, 1080 / kTwips);
    // The table keeps its fixed size and is centred in the widget.
    picMatrix_->move(W / 2 - picMatrix_->width() / 2, H / 2 - picMatrix_->height() / 2);
}

void ConfusionMatrix::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void ConfusionMatrix::mousePressEvent(QMouseEvent* event)
{
    // Presses on the table, its labels and the chart come here too.
    if (!popUpOnRightButton(ctxMain_, event)) QWidget::mousePressEvent(event);
}

bool ConfusionMatrix::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == chChart_ && answerToolTip(chChart_, event, [this](const QPoint& at) { return ToolTipAt(at); }))
        return true;
    return QWidget::eventFilter(watched, event);
}

void ConfusionMatrix::MenuChosen(int index)
{
    // Remembered before the bar is hidden, so that its state can be restored after the picture.
    const bool scrollShown = hsScroll_->isVisible();
    try {
        capturing_ = true;
        // The tick box is a control, not a result, so it is kept out of the picture.
        chkPercent_->hide();
        hsScroll_->hide();
        layOut();
        ctxMain_->hide();
        // Gives Qt the chance to remove the menu and repaint the new layout before the widget is
        // captured.
        QApplication::processEvents();
        if (index == 0) ClipboardHelpers::CopyPicture(*this);
        else ClipboardHelpers::PrintPicture(*this, this);
    } catch (...) {
    }
    chkPercent_->show();
    // Cleared before layOut, which would otherwise keep the full-height layout without the scroll
    // bar.
    capturing_ = false;
    layOut();
    hsScroll_->setVisible(scrollShown);
    Refresh();
}

}  // namespace QLMAnalysisViews
