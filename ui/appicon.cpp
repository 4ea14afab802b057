/*
 * Draws the check mark by scaling each fractional point and the stroke width by the side: at 16 px
 * the stroke is about 2.29 px and the first point is (2.4, 8.8).
 */
#include "ui/appicon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

QImage paintSentelloIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::black, size * appicon::strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    QPainterPath path;
    path.moveTo(appicon::checkMark[0] * size);
    path.lineTo(appicon::checkMark[1] * size);
    path.lineTo(appicon::checkMark[2] * size);
    painter.drawPath(path);
    return image;
}

QIcon sentelloIcon()
{
    QIcon icon;
    // Both sizes are added, so 16 and 32 pixel uses each get a drawing made at that size.
    icon.addPixmap(QPixmap::fromImage(paintSentelloIcon(16)));
    icon.addPixmap(QPixmap::fromImage(paintSentelloIcon(32)));
    return icon;
}
