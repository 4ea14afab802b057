#pragma once
// The agent's run: the start line, the checking-started line and a first
// check at once, then a check every N minutes, each change of state in
// ips.log and on standard error; the list read again on request between
// checks; the stop line at the end.
#include "agent/agentmetrics.h"
#include "agent/checkrunner.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

class Agent : public QObject {
    Q_OBJECT
public:
    struct Settings {
        int intervalMinutes = 3;
        QString metricsFile;   // empty: none
    };
    // say: one line for standard error. now: milliseconds since the epoch.
    Agent(Module1 &m, Probe &probe, Clock &clock, Settings settings,
          std::function<void(const QString &)> say, std::function<qint64()> now,
          QObject *parent = nullptr);

    // m.chemin and m.tab_ip are set. Writes the start and checking-started
    // lines and runs the first check. An error (the log cannot be written)
    // is the message to show; then nothing has started.
    std::optional<QString> begin();
    // Reads ips.txt again, now or once the running check has ended.
    void reload();
    // Runs a check now, unless one is running.
    void checkNow();
    // Drops a running check and writes the stop line; an error is the
    // message to show.
    std::optional<QString> stop();

    // The metrics served: the last check's, or the interval alone before it.
    QByteArray metricsText() const;
    bool checking() const { return runner_.running(); }

signals:
    void checkCompleted(const CheckReport &report);

private:
    void runCheck();
    void checkEnded();
    void reloadNow();

    Module1 &m_;
    Clock &clock_;
    std::function<void(const QString &)> say_;
    CheckRunner runner_;
    AgentMetrics metrics_;
    QTimer timer_;
    bool reloadPending_ = false;
    bool stopped_ = false;
};
