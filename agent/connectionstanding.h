#pragma once
// Where a connection of the metrics endpoint stands, to choose the one that
// makes room when the server is full: the lowest goes first, by stage, then
// the one whose last step forward is the oldest.
#include <QDeadlineTimer>
#include <QtGlobal>
#include <compare>

struct ConnectionStanding {
    // In the order they give way.
    enum class Stage {
        Idle,       // between two requests: closing it loses nothing
        Stalled,    // its answer not taken for a while
        LateHead,   // a head begun and not ended, or nothing sent after a moment's grace
        Prompt,     // just connected, or its answer being taken
    };
    Stage stage = Stage::Prompt;
    qint64 sinceMs = 0;   // its last step forward, on the monotonic clock

    auto operator<=>(const ConnectionStanding &) const = default;
};

// Milliseconds on the monotonic clock the standings are measured on.
inline qint64 monotonicMs()
{
    return QDeadlineTimer::current().deadline();
}
