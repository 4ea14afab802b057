#pragma once
// The echo requests of one check of the host table. One request per machine;
// a machine that answered at the last check and gives no answer now (a
// time-out or an ICMP error) is asked once more, at once, with a time-out of
// its own, and that second result is the one reported. A single lost echo (a
// machine waking from power saving, a busy wireless link) is thus not taken
// for an outage. A host name that got no address from its lookup was sent
// nothing, and is not asked again. Works over any probe; nothing here knows
// about windows.
#include "icmp/probe.h"

#include <QString>
#include <QStringList>
#include <memory>

class CheckBatch final : public ProbeBatch {
public:
    // Whether a machine whose state before the check is lastState and whose
    // first result is `result` is asked again. No result (no means of
    // sending) is not a silence: asking again would tell nothing more.
    static bool asksAgain(monitor::State lastState, monitor::State result);

    // Starts the check: addresses and lastStates by table index (a missing
    // state counts as unknown). `done` is called once per index, in any
    // order, from the event loop, with the result to apply (askedAgain set
    // when a second request decided it); never from within start().
    // Destroying the batch drops every request still out, second ones
    // included; `done` may do so from inside.
    static std::unique_ptr<CheckBatch> start(Probe &probe, const QStringList &addresses,
                                             const QList<monitor::State> &lastStates, Probe::Done done);
    ~CheckBatch() override;

    // Second requests sent so far, and those of them that were answered.
    int confirmationsSent() const;
    int confirmationsAnswered() const;

private:
    struct State;
    explicit CheckBatch(std::shared_ptr<State> state);
    static void firstResult(const std::weak_ptr<State> &weak, int index, const ProbeResult &result);
    static void secondResult(const std::weak_ptr<State> &weak, int index, const ProbeResult &result);
    std::shared_ptr<State> state_;
};
