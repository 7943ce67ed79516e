#include "PrintHelpers/Capture.h"

#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace Capture {

QImage CaptureWindow(QWidget& window, bool client, int left, int top, int width, int height)
{
    if (width <= 0 || height <= 0) return {};
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    // The frame of a top-level window belongs to the window system; a
    // child's frame is the widget itself, so both ways take the same pixels
    // for a control on a form.
    QWidget* source = &window;
    QRect area(left, top, width, height);
    if (!client && window.isWindow()) area.translate(window.geometry().topLeft() - window.frameGeometry().topLeft());
    const QPixmap grabbed = source->grab(area);
    QPainter painter(&picture);
    painter.drawPixmap(0, 0, grabbed);
    return picture;
}

QImage CaptureControl(QWidget& control)
{
    return CaptureWindow(control, false, 0, 0, control.width(), control.height());
}

QImage CaptureControlClient(QWidget& control)
{
    return CaptureWindow(control, true, 0, 0, control.width(), control.height());
}

}  // namespace Capture
