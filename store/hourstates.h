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
    QList<Machine> machines;   // an hour: by id; a day: in the order its hours meet them
};

// Times are packed relative to `base`, the hour's start.
QByteArray pack(const Hour &hour, qint64 base);
// Stops at the first malformed entry; false when the bytes are not a packed hour.
bool unpack(const QByteArray &bytes, qint64 base, Hour &hour);

// A packed hour's machines one after the other, for readers that go
// through thousands of hours and keep none of them: the machine read into
// is reused, its lists keeping their room.
class Reader {
public:
    // False when the bytes are not a packed hour.
    bool open(const QByteArray &bytes, qint64 base);
    qint64 firstCheck() const { return firstCheck_; }
    qint64 lastCheck() const { return lastCheck_; }
    // False after the last machine, and at the first malformed entry.
    bool next(Machine &machine);

private:
    QByteArray in_;
    qsizetype at_ = 0;
    qint64 base_ = 0;
    qint64 id_ = 0;
    qint64 firstCheck_ = 0;
    qint64 lastCheck_ = 0;
};

}
