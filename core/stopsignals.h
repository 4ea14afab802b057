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
    // One at a time. A signal that was ignored when the program started
    // (nohup, a background job) stays ignored.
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
