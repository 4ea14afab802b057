#pragma once
// Window geometry is designed in twips: 1440 per inch, 15 per pixel at 96 dpi.
#include <QRect>
#include <QRectF>
#include <QtMath>

namespace twips {
inline constexpr double perPixel = 15.0;
inline int toPixels(double tw) { return qRound(tw / perPixel); }
inline QRect toPixels(const QRectF &tw)
{
    return QRect(toPixels(tw.left()), toPixels(tw.top()), toPixels(tw.width()),
                 toPixels(tw.height()));
}
inline double fromPixels(int px) { return px * perPixel; }
}
