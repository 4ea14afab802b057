#pragma once
// What one complete check found, for whatever watches the checks from outside
// the window: the desktop notification, the tray status and the metrics file.
#include "core/clock.h"
#include "icmp/probe.h"

#include <QList>
#include <QMetaType>
#include <QString>

struct CheckReport {
    // A change line the check wrote to the log.
    struct Change {
        QString ip;
        QString desc;
        monitor::State ancien;    // the stored state before the check
        monitor::State nouveau;   // the new result
    };
    // A machine's result, in table order.
    struct Machine {
        int index = 0;   // in tab_ip
        QString ip;
        QString desc;
        monitor::Result result;
    };

    QList<Change> changes;
    QList<Machine> machines;
    quint32 durationMs = 0;   // from the start of the check to its end
    // Machines that answered before and were silent at first, so asked
    // again; and those of them that answered the second time.
    int confirmations = 0;
    int confirmed = 0;

    // Machines whose result is not Up: silent, or not probed at all.
    int notAnswering() const;
};
Q_DECLARE_METATYPE(CheckReport)

// Collects the report while a check runs: started when the check starts, fed
// as change lines are written and results applied, finished when it ends.
class CheckReporter {
public:
    explicit CheckReporter(Clock &clock) : clock_(clock) {}

    void start();
    void changeWritten(const QString &ip, const QString &desc, monitor::State ancien,
                       monitor::State nouveau);
    void machineApplied(int index, const QString &ip, const QString &desc, const ProbeResult &result);
    // The check's second requests: sent, and answered.
    void confirmationsCounted(int sent, int answered);
    // The report of the check that has just completed; the next start()
    // begins an empty one.
    CheckReport finish();

private:
    Clock &clock_;
    CheckReport report_;
    quint32 startTicks_ = 0;
};
