#pragma once
// One monitoring session: the host list in use, the probe with host names
// looked up in front of it, the check runner, the recorder that keeps every
// completed check in the data folder's store, and the metrics of the checks. The window and the agent
// each drive one and show its signals their own way (rows and boxes, lines
// on standard error); the check itself, the order its results are applied
// in and its log lines are the runner's (check/tablecheckrunner.h), the
// same for both.
#include "check/metrics.h"
#include "check/tablecheckrunner.h"
#include "store/checkrecorder.h"

#include <QObject>
#include <functional>
#include <memory>

class MonitorSession : public QObject {
    Q_OBJECT
public:
    // The probe every check goes through: the system's echo requests, host
    // names looked up first.
    static std::unique_ptr<Probe> systemProbe(const EchoHandles &handles, Clock &clock);

    // m: the host list in use (m.chemin, m.tab_ip), which a running check
    // reads; probe: one that looks host names up (systemProbe).
    MonitorSession(Module1 &m, Probe &probe, Clock &clock, QObject *parent = nullptr);

    Module1 &hosts() { return m_; }
    // Starts a check of the host list. False (nothing started) when a check
    // is running or the list is empty.
    bool start() { return runner_.start(); }
    bool running() const { return runner_.running(); }
    // Drops the running check: the results not yet applied are lost and no
    // signal follows. What was applied stays (states, change lines).
    void abandon() { runner_.abandon(); }
    // See TableCheckRunner::stopWhen.
    void stopWhen(std::function<bool()> condition) { runner_.stopWhen(std::move(condition)); }

    // Opens the store now, while the first check runs: a big file is read
    // whole first.
    void openStore() { recorder_.openStore(); }
    CheckRecorder &recorder() { return recorder_; }
    // The store's families of the metrics, as of the last check kept.
    QByteArray storeFamilies() const;

    // From now on, makes the metrics text after every completed check and
    // rewrites the file at `path` with it (none when `path` is empty).
    // now: the wall clock, in milliseconds since the epoch. more: families
    // of the driver's own, made from the same check, put before the store's.
    void keepMetrics(const QString &path, std::function<qint64()> now,
                     std::function<QByteArray(const CheckReport &)> more = {});
    // The text of the last completed check; empty before it, or when the
    // metrics are not kept.
    const QByteArray &metricsText() const { return metricsText_; }

signals:
    // As TableCheckRunner's, in the same order: the store has been handed a
    // completed check before completed() is sent.
    void noMeans();
    void changeWritten(const QString &line);
    void machineApplied(int index, const ProbeResult &result, bool changed);
    void completed(const CheckReport &report);
    void failed(const RunError &error);
    void cutShort();
    // The checks go on without their store; sent once, and again only after
    // a check was kept in between.
    void storeUnavailable(const StoreError &error);
    // The metrics file could not be written (the whole line to show): sent
    // before completed(), once, and again only after a write that worked.
    void metricsFileFailed(const QString &message);

private:
    void keepMetricsOf(const CheckReport &report);

    Module1 &m_;
    TableCheckRunner runner_;
    CheckRecorder recorder_{runner_, m_};
    std::unique_ptr<metrics::MetricsFile> metrics_;   // and the totals since the start
    std::function<QByteArray(const CheckReport &)> moreMetrics_;
    QByteArray metricsText_;
};
