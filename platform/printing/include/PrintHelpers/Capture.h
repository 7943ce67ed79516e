#pragma once
// Pictures of windows: what a control shows, at its size in pixels.

#include <QImage>
#include <QRect>

#include <cstdint>

class QWidget;

namespace Capture {

// The control's whole window (frame included) in its on-screen size.
QImage CaptureControl(QWidget& control);
// The control's client area only.
QImage CaptureControlClient(QWidget& control);
// An area of a window in pixels: its client area when client is true, else
// the whole window with its frame. Parts outside the window are transparent.
QImage CaptureWindow(QWidget& window, bool client, int left, int top, int width, int height);

}  // namespace Capture
