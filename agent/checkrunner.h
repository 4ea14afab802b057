#pragma once
// The monitoring session as the agent says it: a change line it could not
// write is the agent's one line about ips.log, and a missing means of
// sending is said once per check rather than once per machine. The check
// itself is the session's, the same as the window's.
#include "core/reportonce.h"
#include "session/monitorsession.h"

#include <QObject>

class CheckRunner : public QObject {
    Q_OBJECT
public:
    CheckRunner(Module1 &m, Probe &probe, Clock &clock, QObject *parent = nullptr);

    // Starts a check of m.tab_ip, which must not change until it ends.
    // False (nothing started) when a check is running or the table is empty.
    bool start();
    bool running() const { return session_.running(); }
    // Drops the running check: the results not yet applied are lost and no
    // signal follows. What was applied stays (states, change lines).
    void abandon() { session_.abandon(); }
    // Keeps every completed check in the data folder's store.
    CheckRecorder &recorder() { return session_.recorder(); }
    MonitorSession &session() { return session_; }
    const MonitorSession &session() const { return session_; }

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
    const Module1 &m_;
    MonitorSession session_;
    ReportOnce noMeans_;   // a new check says it again
};
