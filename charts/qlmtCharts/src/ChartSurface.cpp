/*
 * Gives chart widgets their shared unit conversion, border, copying and printing. CopyPicture goes
 * through CapturePicture, which closes the popup, turns the scale size into pixels and captures
 * that area of the widget. A qlm::Error leaves CopyPicture for its caller to handle, whereas
 * PrintPicture catches it and reports it to the user.
 */
#include "qlmtCharts/ChartSurface.h"

#include "Numbers.h"
#include "qlmtCharts/ColorConverter.h"

#include "PrintHelpers/Capture.h"
#include "PrintHelpers/PrintHelpers.h"
#include "qlm/Error.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPainter>

namespace qlmtCharts {

namespace {

// Length units per inch of the scale modes, and the surface's pixels.
double perInch(std::int16_t mode, double dpi)
{
    switch (mode) {
    case vbTwips: return 1440.0;
    case vbPoints: return 72.0;
    case vbPixels: return dpi;
    case vbInches: return 1.0;
    case vbMillimeters: return 25.4;
    case vbCentimeters: return 2.54;
    default: qlm::raise(qlm::errc::InvalidProcedureCall, "qlmtCharts", "Invalid procedure call or argument");
    }
}

}  // namespace

ChartSurface::ChartSurface(QWidget* parent) : QWidget(parent) {}

ChartSurface::~ChartSurface() = default;

std::int32_t ChartSurface::hWnd() const { return CoreInterfaces::windowHandle(const_cast<ChartSurface*>(this)); }

std::int32_t ChartSurface::ScaleX(float Width, std::int16_t fromscale, std::int16_t toscale) const
{
    const double dpi = logicalDpiX();
    // Converts by way of inches: 720 twips at 96 dpi are 720 / 1440 * 96 = 48 pixels. A mode
    // perInch does not list raises an error, even when both modes are the same.
    return numbers::roundEven(static_cast<double>(Width) / perInch(fromscale, dpi) * perInch(toscale, dpi));
}

std::int32_t ChartSurface::ScaleY(float Height, std::int16_t fromscale, std::int16_t toscale) const
{
    const double dpi = logicalDpiY();
    return numbers::roundEven(static_cast<double>(Height) / perInch(fromscale, dpi) * perInch(toscale, dpi));
}

QImage ChartSurface::CapturePicture()
{
    hidePopup();
    const int w = ScaleX(ScaleWidth(), ScaleMode(), vbPixels);
    const int h = ScaleY(ScaleHeight(), ScaleMode(), vbPixels);
    return Capture::CaptureWindow(*this, true, 0, 0, w, h);
}

void ChartSurface::CopyPicture()
{
    // Captured before the clipboard is touched, so a failing capture leaves the old clipboard
    // content in place.
    const QImage picture = CapturePicture();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) qlm::raise(521, "qlmtCharts", "Can't open Clipboard");
    clipboard->clear();
    clipboard->setImage(picture);
}

void ChartSurface::PrintPicture()
{
    hidePopup();
    try {
        PrintHelpers::PrintChart(*this, this);
    } catch (const qlm::Error& e) {
        PrintHelpers::reportFailure(this, tr("Print"), QString::fromStdString(e.description()));
    }
}

void ChartSurface::DrawFrame(QPainter& painter) const
{
    // A one-pixel outline covers one pixel more than its rectangle's size, so w and h are the last
    // column and row: 399 for a width of 400.
    const int w = width() - 1;
    const int h = height() - 1;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(toQColor(kGrayText), 1));
    painter.drawRoundedRect(QRect(0, 0, w, h), 2.5, 2.5);
    // These short strokes paint over the corners of the outline, so they have to follow it.
    painter.setPen(QPen(toQColor(kButtonFace), 1));
    painter.drawLine(0, 0, 2, 0);
    painter.drawLine(0, 0, 0, 2);
    painter.drawLine(w, 0, w - 3, 0);
    painter.drawLine(w, 0, w, 2);
    painter.drawLine(0, h, 2, h);
    painter.drawLine(0, h, 0, h - 3);
    painter.drawLine(w, h, w - 3, h);
    painter.drawLine(w, h, w, h - 3);
    painter.restore();
}

}  // namespace qlmtCharts
