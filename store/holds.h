#pragma once
// How long a check's result holds, the one rule both the reader of whole
// checks and the fold into hours follow, so that an hour once folded reads
// back exactly as its checks did.
//
// A result holds until the machine's next check, unless that comes after
// more than twice the gap before it (the program was stopped): then for
// twice that gap at most (10 minutes at least; a first check takes the gap
// after its next), and never past `now`.
#include "monitor/availability.h"
#include "store/resultcodec.h"

#include <optional>

namespace holds {

// One machine's check. A check whose span is kept elsewhere (the last one
// of a folded hour, or one read only to end the spans before it) is fed
// with `drawn` false: it ends the spans before it and draws none itself.
struct Check {
    qint64 time = 0;
    monitor::State state = monitor::State::Unknown;
    bool drawn = true;
};

// One machine's checks as they come in time order: only its last three are
// kept, enough to know each result's hold.
struct Track {
    Check first, previous, last;   // first: held back until its next but one is known
    qint64 count = 0;

    // The track that follows a check already folded, whose own span was
    // held for `gap` (the gap that set its limit).
    static Track after(const Check &check, qint64 gap);
};

// How long a result may hold at most, given the gap before its check.
qint64 limitMs(qint64 gap);

history::State historyState(monitor::State state);

// Adds to `machine` a span unless it is empty or unknown, joined to the
// last one when they meet with the same state.
void append(history::MachineLog &machine, qint64 from, qint64 to, history::State state);

// Turns checks into spans of the period [from, to), none past `now`.
struct Holds {
    qint64 from, to, now;

    // Whether the check's state differs from the one before (none for a
    // first check); the machine's lastChange is set then.
    bool add(history::MachineLog &machine, Track &track, const Check &check) const;
    // The last check holds on; with fewer than three, the first takes no gap.
    void finish(history::MachineLog &machine, const Track &track) const;

private:
    void hold(history::MachineLog &machine, const Check &check, qint64 gap, std::optional<qint64> next) const;
};

}
