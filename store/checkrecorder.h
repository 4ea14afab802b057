#pragma once
// Keeps every completed check of a runner in the data folder's store, for
// the window and the agent alike. The write happens on a thread of its own:
// the runner's thread only hands the report over. A store that cannot be
// written (missing driver, locked, damaged, disk full) changes nothing of the
// checks or of ips.log; it is reported once, and again only after a write
// has succeeded in between. A damaged file is never written again (see
// ResultStore).
#include "check/tablecheckrunner.h"
#include "core/reportonce.h"
#include "store/storeerror.h"

#include <QAtomicInteger>
#include <QObject>
#include <QThread>
#include <functional>

class StoreWriter;

class CheckRecorder : public QObject {
    Q_OBJECT
public:
    // now: the wall clock in milliseconds since the epoch.
    CheckRecorder(TableCheckRunner &runner, const Module1 &m,
                  std::function<qint64()> now = nullptr, QObject *parent = nullptr);
    // Lets the write under way end (a check is never cut in half).
    ~CheckRecorder() override;

    // Opens the data folder's store now, on the store's thread: a big file
    // is read whole first, and a damaged one is told before the first
    // check ends, mostly. The first check's write waits behind it.
    void openStore();
    // How long a write waits for another program's write (tests shorten it).
    void setBusyTimeoutMs(int ms);
    // See ResultStore::setVfs (tests; before the first check).
    void setVfs(const QString &vfs);
    // See StoreWriter::setClock (tests; before the first check): read on
    // the store's thread.
    void setClock(std::function<qint64()> monotonicUs);

    // Figures of the last check kept, -1 until the first: the store's size,
    // how long the write and the fold after it took, when it ended (the
    // wall clock, in milliseconds since the epoch), and whether the journal
    // is written ahead (1) or SQLite refused (0).
    qint64 storeBytes() const { return storeBytes_.loadRelaxed(); }
    qint64 lastWriteUs() const { return lastWriteUs_.loadRelaxed(); }
    qint64 lastWriteMs() const { return lastWriteMs_.loadRelaxed(); }
    int writesAhead() const { return writesAhead_.loadRelaxed(); }
    // 0 once the store could not take a check or was found damaged, 1
    // again once a check is kept; 1 before anything is known.
    int storeUp() const { return storeUp_.loadRelaxed(); }
    // Checks handed over and not yet written or failed.
    int pending() const { return pending_; }

signals:
    void unavailable(const StoreError &error);
    // A check has been kept (or has failed to be).
    void settled();

private:
    void record(const CheckReport &report);
    void tell(const StoreError &error);

    const Module1 &m_;
    std::function<qint64()> now_;
    QThread thread_;
    StoreWriter *writer_ = nullptr;
    QAtomicInteger<qint64> storeBytes_{-1};
    QAtomicInteger<qint64> lastWriteUs_{-1};
    QAtomicInteger<qint64> lastWriteMs_{-1};
    QAtomicInteger<int> writesAhead_{-1};
    QAtomicInteger<int> storeUp_{1};
    int pending_ = 0;
    ReportOnce unavailable_;
};
