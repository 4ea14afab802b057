#pragma once
// A machine's timeline across a period: green while it answered, red during
// an outage, grey where nothing is known. Shared by the table and the PNG.
#include "log/history.h"

#include <QColor>
#include <QRect>
#include <optional>

class QPainter;

namespace timeline {

inline const QColor upColour(46, 160, 67);
inline const QColor downColour(211, 47, 47);
inline const QColor unknownColour(200, 200, 200);

void paint(QPainter &painter, const QRect &rect, const history::Row &row, history::Period period);

// The outage drawn under x (a red stretch at least a few pixels wide).
std::optional<history::Outage> outageAt(int x, const QRect &rect, const history::Row &row,
                                        history::Period period);

// "Panne du <date heure> au <date heure> (<durée>)".
QString outageText(const history::Outage &outage);

}
