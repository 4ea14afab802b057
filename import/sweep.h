#pragma once
// Which of a set of addresses answer an echo, asked as a check asks them
// (the probe's pace and time-out; a machine with no state before gets one
// request). Nothing is written anywhere: only the answers are kept.
#include "check/checkbatch.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <memory>

class Sweep final : public QObject {
    Q_OBJECT
public:
    explicit Sweep(Probe &probe, QObject *parent = nullptr);
    ~Sweep() override;

    // Sends every request at once; the answers come from the event loop.
    void start(const QStringList &addresses);
    // Drops every request still out; nothing more is signalled.
    void cancel();
    bool running() const { return batch_ != nullptr; }
    // By address index: whether it answered. Complete after finished().
    const QList<bool> &answered() const { return answered_; }

signals:
    void progress(int done, int total);
    void finished();
    // No means of sending an echo could be opened.
    void noMeans();

private:
    Probe &probe_;
    std::unique_ptr<CheckBatch> batch_;
    QList<bool> answered_;
    int done_ = 0;
};
