#pragma once
// The packed forms of the store's rows. One row holds a whole check, or a
// whole hour, of every machine: a row per machine and result would take
// several times the size budget, through SQLite's per-row overhead alone.
#include "monitor/state.h"

#include <QByteArray>
#include <QList>
#include <utility>

namespace resultcodec {

// The numbers the rows hold for each state.
static_assert(quint8(monitor::State::Unknown) == 0 && quint8(monitor::State::Up) == 1
              && quint8(monitor::State::Down) == 2);

struct Result {
    monitor::State state = monitor::State::Unknown;
    bool askedAgain = false;
    quint32 rttMs = 0;   // only for Up
};

// An hour of one machine's checks.
struct HourFigures {
    qint64 machine = 0;
    quint32 checks = 0;     // with a result, "ok" or "erreur"
    quint32 answered = 0;
    quint32 minMs = 0;      // the round trips of the answered ones
    quint32 maxMs = 0;
    double meanMs = 0;
};

QByteArray packIds(const QList<qint64> &ids);
QList<qint64> unpackIds(const QByteArray &bytes);

QByteArray packResults(const QList<Result> &results);
// Stops at the first malformed entry.
QList<Result> unpackResults(const QByteArray &bytes);

// The results of a packed row one after the other, for readers that go
// through millions of them and keep none. Stops at the first malformed entry.
// Holds the row (shared, not copied).
class ResultReader {
public:
    explicit ResultReader(QByteArray bytes) : bytes_(std::move(bytes)) {}
    bool next(Result &result);
    // Passes over n results; false when the row holds fewer.
    bool skip(qsizetype n);

private:
    QByteArray bytes_;
    qsizetype at_ = 0;
};

// Sorted by machine. Compressed: hours of similar figures pack well.
QByteArray packHours(const QList<HourFigures> &figures);
QList<HourFigures> unpackHours(const QByteArray &bytes);

// Two tallies of the same machine, as one.
HourFigures merged(const HourFigures &a, const HourFigures &b);

}
