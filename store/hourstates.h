#pragma once
// The packed form of a folded hour's states: per machine, the spans its
// checks of that hour were drawn as (each until the machine's next check,
// wherever that fell) and the times its state changed, so that the hour
// reads back exactly as its checks did. Most hours hold one span per
// machine and no change, and pack to little once compressed.
#include "monitor/availability.h"

#include <QByteArray>
#include <QList>

namespace hourstates {

struct Machine {
    qint64 id = 0;
    QList<history::Span> spans;   // Up and Down only, in time order
    QList<qint64> changes;        // in time order
};

struct Hour {
    qint64 firstCheck = 0;   // the hour's first and last check, of any machine
    qint64 lastCheck = 0;
    QList<Machine> machines;   // by id
};

// Times are packed relative to `base`, the hour's start.
QByteArray pack(const Hour &hour, qint64 base);
// Stops at the first malformed entry; false when the bytes are not a packed hour.
bool unpack(const QByteArray &bytes, qint64 base, Hour &hour);

}
