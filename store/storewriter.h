#pragma once
// Writes each check to the store from a thread of its own, then folds what
// fell out of the last eight days, a few hours at a time, so that neither
// ever holds up the next check's write for long.
#include "check/checkreport.h"
#include "store/resultstore.h"

#include <QObject>
#include <functional>
#include <memory>

class StoreWriter : public QObject {
    Q_OBJECT
public:
    explicit StoreWriter(QObject *parent = nullptr);
    ~StoreWriter() override;
    void setBusyTimeoutMs(int ms) { busyTimeoutMs_ = ms; }
    // See ResultStore::setVfs (tests).
    void setVfs(const QString &vfs) { vfs_ = vfs; }
    // The monotonic clock, in microseconds, that times each write and its
    // fold (tests).
    void setClock(std::function<qint64()> monotonicUs) { clockUs_ = std::move(monotonicUs); }

    // Opens the store of `folder` ahead of the first write (reading the
    // whole of an existing file first); the writes wait behind it.
    void open(const QString &folder);
    // The results of `report` as one check at timeMs, into the store of
    // `folder` (ending with a separator).
    void write(const QString &folder, qint64 timeMs, const CheckReport &report);

signals:
    // After every check kept: the store's size in bytes, how long the write
    // and the fold after it took, in microseconds, and whether the journal
    // is written ahead (WAL).
    void written(qint64 sizeBytes, qint64 durationUs, bool writesAhead);
    void failed(const StoreError &error);
    // A fault found outside a check's write (opening ahead), or one the
    // check's write survived (the journal removed under it, no WAL).
    void unusable(const StoreError &error);

private:
    ResultStore &storeOf(const QString &folder);
    void tellJournalMode(const ResultStore &store);

    std::unique_ptr<ResultStore> store_;
    int busyTimeoutMs_ = 5000;
    QString vfs_;
    bool noWalTold_ = false;
    std::function<qint64()> clockUs_;
};
