/*
 * Turns a check report into the tray's alarm flag and tooltip, and draws the alarm icon by
 * painting a red disc over each size of the program's icon.
 */
#include "alerts/traystate.h"

#include "ui/appicon.h"

#include <QPainter>

TrayState initialTrayState()
{
    return {false, QStringLiteral("Sentello")};
}

TrayState trayState(const CheckReport &report)
{
    // A machine that could not be probed at all does not answer either.
    const int silent = report.notAnswering();
    if (silent == 0)
        return {false, QStringLiteral("Toutes les machines répondent")};
    // For example, 2 silent machines in a report of 12 give "2 machines en erreur sur 12" with the
    // alarm set.
    return {true, QStringLiteral("%1 %2 en erreur sur %3")
                      .arg(silent)
                      .arg(silent == 1 ? QStringLiteral("machine") : QStringLiteral("machines"))
                      .arg(report.machines.size())};
}

static QPixmap marked(const QPixmap &plain)
{
    QPixmap pixmap = plain;
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The width is in device pixels, and dividing by the ratio gives the logical size the painter
    // works in: a 32 px pixmap at ratio 2 gives size 16 and a disc 8 across at (8, 8).
    const qreal size = pixmap.width() / pixmap.devicePixelRatio();
    const qreal diameter = size * 0.5;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 0, 0));
    painter.drawEllipse(QRectF(size - diameter, size - diameter, diameter, diameter));
    return pixmap;
}

QIcon trayIcon(bool alarm)
{
    const QIcon plain = sentelloIcon();
    if (!alarm)
        return plain;
    QIcon icon;
    // Each available size is marked on its own, so whichever size the tray picks carries the disc.
    for (const QSize &size : plain.availableSizes())
        icon.addPixmap(marked(plain.pixmap(size)));
    return icon;
}
