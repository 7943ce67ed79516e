#include "ChartControl/DataChart.h"

#include <QPainter>

namespace ChartControl {

struct DataChart::Layout {
    QRect plot;
};

DataChart::DataChart(QWidget* parent) : QWidget(parent), model_(new ChartModel(this))
{
    connect(model_, &ChartModel::changed, this, qOverload<>(&QWidget::update));
}

DataChart::~DataChart() = default;

DataChart::Layout DataChart::layout(const QRect& rect) const { return {rect}; }
void DataChart::render(QPainter&, const QRect&) const {}
QImage DataChart::renderImage(QSize size) const
{
    if (size.isEmpty()) size = this->size();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    render(p, image.rect());
    return image;
}
HitInfo DataChart::hitTest(const QPoint&) const { return {}; }
std::pair<double, double> DataChart::yRange(int) const { return {0, 0}; }
void DataChart::EditCopy() {}
void DataChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    render(p, rect());
}
void DataChart::mousePressEvent(QMouseEvent*) {}
bool DataChart::event(QEvent* e) { return QWidget::event(e); }
QColor seriesColour(int) { return Qt::black; }

}  // namespace ChartControl
