/*
 * Generates three synthetic curves and replays them through ring buffers, redrawing the whole
 * picture after each generation for a caller to time. One write position serves all three rings,
 * and sample depends only on its arguments, so another loop can feed on identical data.
 */
#include "Yardstick.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <array>
#include <cmath>
#include <vector>

namespace chartsbench {

double sample(int s, int g)
{
    // Rises from 400 at g = 0 towards 1000; at g = 900 it is about 779.
    const double best = 1000.0 - 600.0 * std::exp(-g / 900.0);
    switch (s) {
    case 0: return best;
    case 1: return best * 0.55 + 40 * std::sin(g / 7.0);
    default: return std::pow(best / 1000.0, 3);
    }
}

std::uint64_t yardstick(int generations, int capacity, int width, int height)
{
    std::array<std::vector<double>, 3> rings;
    for (auto& r : rings) r.assign(static_cast<std::size_t>(capacity), 0.0);
    int last = 0;
    QImage picture(width, height, QImage::Format_RGB32);
    QPolygonF line;
    line.reserve(capacity + 1);
    const std::array<QColor, 3> colours = {QColor(192, 0, 0), QColor(0, 160, 0), QColor(0, 0, 192)};
    const std::array<double, 3> tops = {1000, 1000, 1};
    // Slot 0 falls on x = 0 and the last slot on width - 1, so capacity must exceed 1.
    const double xs = (width - 1) / static_cast<double>(capacity - 1);
    for (int g = 0; g < generations; ++g) {
        for (int s = 0; s < 3; ++s) rings[static_cast<std::size_t>(s)][static_cast<std::size_t>(last)] = sample(s, g);
        if (++last >= capacity) last = 0;
        QPainter p(&picture);
        p.fillRect(picture.rect(), Qt::white);
        for (std::size_t s = 0; s < 3; ++s) {
            // Negative because y grows downwards: with height 301 and top 1000, ys is -0.3 and a
            // value of 400 lands at y = 180.
            const double ys = -(height - 1) / tops[s];
            line.resize(0);
            for (int j = 0; j < last; ++j)
                line.append(QPointF(j * xs, (rings[s][static_cast<std::size_t>(j)] - tops[s]) * ys));
            p.setPen(QPen(colours[s], 0));
            p.drawPolyline(line);
        }
    }
    std::uint64_t sum = 0;
    for (int y = 0; y < height; y += 3) sum += picture.pixel(width / 2, y);
    return sum;
}

}  // namespace chartsbench
