#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, kill, Ctrl+C in a
// terminal) brought to the event loop as a Qt signal, so that the program
// ends the way "Quitter" ends it. The handler only writes the signal's
// number to a pipe; everything else runs on the window thread.
#include <QObject>

class QSocketNotifier;

class StopSignals final : public QObject {
    Q_OBJECT
public:
    // One at a time. SIGHUP or SIGINT ignored when the program started
    // (nohup, a background job) stays ignored. SIGTERM is taken even then:
    // it is how a shutdown or a service manager asks a program to end
    // before killing it, and the stop line must still be written.
    explicit StopSignals(QObject *parent = nullptr);
    // Puts back what was there before.
    ~StopSignals() override;

    bool watching() const { return notifier_ != nullptr; }

signals:
    void stopAsked(int signalNumber);

private:
    void readPending();

    QSocketNotifier *notifier_ = nullptr;
};
