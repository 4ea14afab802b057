#pragma once
// Turns SIGHUP, SIGTERM, SIGINT and SIGUSR1 into Qt signals on the event
// loop: the handler only writes the signal's number into a pipe, which a
// socket notifier reads.
#include <QObject>
#include <QSocketNotifier>
#include <memory>

class SignalPipe : public QObject {
    Q_OBJECT
public:
    explicit SignalPipe(QObject *parent = nullptr);
    ~SignalPipe() override;

    // False when the pipe or a handler could not be set up.
    bool install();

signals:
    void reload();   // SIGHUP
    void stop();     // SIGTERM, SIGINT
    void checkNow(); // SIGUSR1

private:
    void readPending();
    std::unique_ptr<QSocketNotifier> notifier_;
};
