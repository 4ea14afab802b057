#pragma once
#include <QIcon>
#include <QImage>
#include <QPointF>
#include <array>

// The program's icon: a black check mark on a transparent background, a
// round-capped stroke through three points, in fractions of the icon's side.
// desktop/sentello.svg draws the same mark for the desktop's menus.
namespace appicon {
inline constexpr std::array<QPointF, 3> checkMark{QPointF(0.15, 0.55), QPointF(0.40, 0.80),
                                                  QPointF(0.85, 0.20)};
inline constexpr double strokeWidth = 1.0 / 7.0;
}

QImage paintSentelloIcon(int size);

// The window icon, at the sizes a title bar and a task bar use.
QIcon sentelloIcon();
