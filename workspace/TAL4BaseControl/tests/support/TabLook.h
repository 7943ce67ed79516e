#pragma once
// How heavily a tab's caption is drawn: the dark pixels of the tab's
// rectangle in a picture of the tab bar, so a test can tell a bold selected
// tab from a plain one by what a person sees.

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QTabBar>

namespace tabtest {

inline int ink(QTabBar& bar, int index)
{
    QApplication::processEvents();
    const QImage image = bar.grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QRect r = bar.tabRect(index);
    int dark = 0;
    for (int y = static_cast<int>(r.top() * ratio); y < static_cast<int>((r.bottom() + 1) * ratio); ++y)
        for (int x = static_cast<int>(r.left() * ratio); x < static_cast<int>((r.right() + 1) * ratio); ++x)
            if (x < image.width() && y < image.height() && QColor(image.pixel(x, y)).lightness() < 96) ++dark;
    return dark;
}

// The ink of tab index while it is selected over its ink while another tab
// is: about 1 for plain captions, clearly more for a bold selected one.
inline double selectedInkRatio(QTabBar& bar, int index)
{
    const int before = bar.currentIndex();
    bar.setCurrentIndex(index);
    const int selected = ink(bar, index);
    bar.setCurrentIndex(index == 0 ? 1 : 0);
    const int plain = ink(bar, index);
    bar.setCurrentIndex(before);
    return plain > 0 ? static_cast<double>(selected) / plain : 0;
}

}  // namespace tabtest
