#pragma once
// The dates along a timeline: its midnights, so that a red stretch can be
// placed in time. In the table's header and under the PNG's rows.
#include "log/history.h"

#include <QList>
#include <QRect>
#include <QString>

class QColor;
class QFontMetrics;
class QPainter;

namespace timeline {

// A local midnight of the period, marked under the timeline.
struct Tick {
    qint64 when = 0;
    int x = 0;       // across the bar, as paint() places times
    QString label;   // its short date (or month, or year); empty for a bare tick
};

// The midnights to mark across a bar of rect's width: every day where labels
// fit, else the first day of every week, month or year, with bare ticks for
// the days (or months) between when they are a few pixels apart.
QList<Tick> ticks(history::Period period, const QRect &rect, const QFontMetrics &metrics);

// The ticks across `band` (as wide as the bar below it), each a line down
// its height with its label to its right.
void paintTicks(QPainter &painter, const QRect &band, history::Period period, const QColor &text,
                const QColor &line);

}
