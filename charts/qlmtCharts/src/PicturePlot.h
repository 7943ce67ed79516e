#pragma once
// The plotting area of a chart: paints into a picture it keeps (so that a
// tooltip can read the colour under the mouse), asks for its tooltip as the
// mouse moves and opens the chart's popup menu on a right click.

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <string>

namespace qlmtCharts {

class PicturePlot : public QWidget {
public:
    explicit PicturePlot(QWidget* chart) : QWidget(chart)
    {
        setObjectName("pic");
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    QImage picture;

protected:
    virtual void paintPicture(QPainter& p, const QSize& size) = 0;
    virtual std::string toolTipAt(QPoint pixel) = 0;
    virtual void popupAt(const QPoint& globalPos) = 0;

    void paintEvent(QPaintEvent*) override
    {
        if (picture.size() != size()) picture = QImage(size(), QImage::Format_RGB32);
        {
            QPainter p(&picture);
            paintPicture(p, size());
        }
        QPainter(this).drawImage(0, 0, picture);
    }
    void mouseMoveEvent(QMouseEvent* e) override { setToolTip(QString::fromStdString(toolTipAt(e->pos()))); }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::RightButton && e->buttons() == Qt::RightButton) popupAt(e->globalPosition().toPoint());
    }
};

}  // namespace qlmtCharts
