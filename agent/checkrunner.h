#pragma once
// One check of the host table without a window: every machine's request goes
// out at once, the results are applied in table order as they complete a
// prefix, and each change of state is written to ips.log before the state
// moves, exactly as the window does it.
#include "check/checkreport.h"
#include "core/clock.h"
#include "core/module1.h"
#include "icmp/probe.h"

#include <QObject>
#include <memory>
#include <optional>
#include <vector>

class CheckRunner : public QObject {
    Q_OBJECT
public:
    CheckRunner(Module1 &m, Probe &probe, Clock &clock, QObject *parent = nullptr);
    ~CheckRunner() override;

    // Starts a check of m.tab_ip, which must not change until it ends.
    // False (nothing started) when a check is running or the table is empty.
    bool start();
    bool running() const { return running_; }
    // Drops the running check: the results not yet applied are lost and no
    // signal follows. What was applied stays (states, change lines).
    void abandon();

signals:
    // A change line just appended to ips.log, as written.
    void changeWritten(const QString &line);
    // A machine got the empty result: no means of sending an echo could be
    // opened. Once per check.
    void noMeans();
    void completed(const CheckReport &report);
    // A change line could not be written: the check ends there; the states
    // of the machines not applied are left as they were.
    void failed(const QString &message);

private:
    std::unique_ptr<ProbeBatch> startProbe(const QStringList &addresses);
    void resultIn(int index, const ProbeResult &result);
    void applyKnownResults();
    bool apply(int index, const ProbeResult &result);

    Module1 &m_;
    Probe &probe_;
    Clock &clock_;
    CheckReporter reporter_;
    bool running_ = false;
    bool noMeansSaid_ = false;
    std::unique_ptr<ProbeBatch> batch_;
    std::vector<std::optional<ProbeResult>> results_;
    int applied_ = 0;
};
