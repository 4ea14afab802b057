#pragma once
// A machine's timeline across a period: green while it answered, red during
// an outage, grey where nothing is known. Shared by the table and the PNG.
#include "log/history.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <optional>

class QPainter;

namespace timeline {

inline const QColor upColour(46, 160, 67);
inline const QColor downColour(211, 47, 47);
inline const QColor unknownColour(200, 200, 200);

// The bar drawn inside a table cell (and the ruler above it, in the header).
inline QRect barIn(const QRect &cell) { return cell.adjusted(4, 4, -4, -4); }

// Each pixel column shows the share of its time the machine was down (red,
// at the bottom), up (green) and unknown (grey, at the top); a column that
// holds any down time shows some red however short it was.
void paint(QPainter &painter, const QRect &rect, const history::Row &row, history::Period period);

// The outage drawn under x (a red stretch at least a few pixels wide).
std::optional<history::Outage> outageAt(int x, const QRect &rect, const history::Row &row,
                                        history::Period period);

// "Panne du <date heure> au <date heure> (<durée>)".
QString outageText(const history::Outage &outage);

}
