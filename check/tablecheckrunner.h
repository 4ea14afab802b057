#pragma once
// One check of the host table, for the window and the agent alike: every
// machine's request goes out at once, the results are applied in table order
// as they complete a prefix, each change of state is written to ips.log
// before the state moves, and what the check found is reported at its end.
// How the check is shown (rows, boxes, lines on standard error) is up to
// whoever drives it, through the signals.
//
// Any slot may run an event loop of its own (a modal box), in which more
// results come in, and the runner may be abandoned, started again or deleted:
// results that come in meanwhile wait for their turn, and after every signal
// the runner goes on only with the check it was applying.
#include "check/checkbatch.h"
#include "check/checkreport.h"
#include "core/clock.h"
#include "core/module1.h"
#include "core/runerror.h"
#include "icmp/probe.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TableCheckRunner : public QObject {
    Q_OBJECT
public:
    TableCheckRunner(Module1 &m, Probe &probe, Clock &clock, QObject *parent = nullptr);
    ~TableCheckRunner() override;

    // Starts a check of m.tab_ip. False (nothing started) when a check is
    // running or the table is empty.
    bool start();
    bool running() const { return running_; }
    // Drops the running check: the results not yet applied are lost and no
    // signal follows. What was applied stays (states, change lines).
    void abandon();
    // Asked before each machine is applied, and again after noMeans():
    // true drops the check there, and cutShort() follows.
    void stopWhen(std::function<bool()> condition) { stopWhen_ = std::move(condition); }

signals:
    // The next machine got the empty result: no means of sending an echo
    // could be opened. Sent for each such machine, before it is applied.
    void noMeans();
    // A change line just appended to ips.log, as written.
    void changeWritten(const QString &line);
    // Machine `index` of the table got `result`, now its state; `changed`
    // when a change line was written for it.
    void machineApplied(int index, const ProbeResult &result, bool changed);
    void completed(const CheckReport &report);
    // A change line could not be written: the check ends there; the states
    // of the machines not applied are left as they were.
    void failed(const RunError &error);
    // Dropped by the stopWhen() condition, or the table became shorter than
    // the check: nothing more of it is applied.
    void cutShort();

private:
    void resultIn(int index, const ProbeResult &result);
    void applyKnownResults();
    void applyNext();
    bool stillApplying(quint64 serial) const;
    bool stopsHere();
    void complete();

    Module1 &m_;
    Probe &probe_;
    Clock &clock_;
    CheckReporter reporter_;
    std::function<bool()> stopWhen_;
    bool running_ = false;
    bool applying_ = false;
    quint64 serial_ = 0;   // one more for every check started
    std::unique_ptr<CheckBatch> batch_;
    std::vector<std::optional<ProbeResult>> results_;   // by table index
    std::size_t applied_ = 0;                           // in table order
};
