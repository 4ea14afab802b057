#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, kill, Ctrl+C in a
// terminal) brought to the event loop as a Qt signal, so that the program
// ends the way "Quitter" ends it. The handler only writes the signal's
// number to a pipe; everything else runs on the event loop's thread. The
// window and the agent both use it; the agent, a service, takes SIGHUP as
// "read the list again" and SIGUSR1 as "check now" instead.
#include <QObject>

class QSocketNotifier;

class StopSignals final : public QObject {
    Q_OBJECT
public:
    enum class Hangup {
        Stops,     // SIGHUP ends the program, like SIGTERM
        Reloads,   // SIGHUP is reloadAsked(), SIGUSR1 checkAsked()
    };
    // One at a time. SIGHUP, SIGINT (or SIGUSR1) ignored when the program
    // started (nohup, a background job) stays ignored. SIGTERM is taken even
    // then: it is how a shutdown or a service manager asks a program to end
    // before killing it, and the stop line must still be written.
    explicit StopSignals(QObject *parent = nullptr) : StopSignals(Hangup::Stops, parent) {}
    explicit StopSignals(Hangup hangup, QObject *parent = nullptr);
    // Puts back what was there before.
    ~StopSignals() override;

    bool watching() const { return notifier_ != nullptr; }

signals:
    void stopAsked(int signalNumber);
    void reloadAsked();
    void checkAsked();

private:
    void readPending();

    QSocketNotifier *notifier_ = nullptr;
    Hangup hangup_;
};
