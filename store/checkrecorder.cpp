/*
 * Hands each completed check that has machines to a StoreWriter on a low-priority thread of its
 * own, and keeps the figures it reports in atomics that any thread may read. Every call into the
 * writer is queued to that thread, so the writer's calls run in the order they were made. pending_
 * rises with each write handed over and falls with each written or failed answer. Errors go
 * through tell(), which lowers storeUp and leaves it to ReportOnce whether unavailable() is sent.
 */
#include "store/checkrecorder.h"

#include "store/storewriter.h"

#include <QDateTime>

CheckRecorder::CheckRecorder(TableCheckRunner &runner, const Module1 &m,
                             std::function<qint64()> now, QObject *parent)
    : QObject(parent), m_(m),
      now_(now ? std::move(now) : [] { return QDateTime::currentMSecsSinceEpoch(); })
{
    qRegisterMetaType<StoreError>();
    qRegisterMetaType<CheckReport>();
    writer_ = new StoreWriter;
    writer_->moveToThread(&thread_);
    // The writer is deleted on its own thread once that thread's loop ends.
    connect(&thread_, &QThread::finished, writer_, &QObject::deleteLater);
    connect(writer_, &StoreWriter::written, this, [this](qint64 bytes, qint64 us, bool writesAhead) {
        storeBytes_.storeRelaxed(bytes);
        lastWriteUs_.storeRelaxed(us);
        writesAhead_.storeRelaxed(writesAhead ? 1 : 0);
        lastWriteMs_.storeRelaxed(now_());
        storeUp_.storeRelaxed(1);
        unavailable_.succeeded();
        --pending_;
        emit settled();
    });
    connect(writer_, &StoreWriter::failed, this, [this](const StoreError &error) {
        --pending_;
        tell(error);
        emit settled();
    });
    // An unusable store leaves pending_ as it is, unlike failed(), which answers one write handed
    // over.
    connect(writer_, &StoreWriter::unusable, this, &CheckRecorder::tell);
    connect(&runner, &TableCheckRunner::completed, this, &CheckRecorder::record);
    thread_.setObjectName(QStringLiteral("store"));
    thread_.start(QThread::LowPriority);
}

CheckRecorder::~CheckRecorder()
{
    // Behind the checks handed over: they are written first (the agent's
    // --once ends right after its check).
    QMetaObject::invokeMethod(writer_, [thread = &thread_] { thread->quit(); });
    thread_.wait();
}

void CheckRecorder::tell(const StoreError &error)
{
    // A journal removed under the store, or one not written ahead, cost no
    // check: the store is up.
    if (error.kind != StoreError::Kind::JournalLost && error.kind != StoreError::Kind::NoWal)
        storeUp_.storeRelaxed(0);
    if (unavailable_.failed())
        emit unavailable(error);
}

void CheckRecorder::openStore()
{
    QMetaObject::invokeMethod(writer_, [writer = writer_, folder = m_.chemin] { writer->open(folder); });
}

void CheckRecorder::setBusyTimeoutMs(int ms)
{
    QMetaObject::invokeMethod(writer_, [writer = writer_, ms] { writer->setBusyTimeoutMs(ms); });
}

void CheckRecorder::setVfs(const QString &vfs)
{
    QMetaObject::invokeMethod(writer_, [writer = writer_, vfs] { writer->setVfs(vfs); });
}

void CheckRecorder::setClock(std::function<qint64()> monotonicUs)
{
    QMetaObject::invokeMethod(writer_, [writer = writer_, clock = std::move(monotonicUs)] { writer->setClock(clock); });
}

void CheckRecorder::record(const CheckReport &report)
{
    // A report with no machines is not written and leaves pending_ unchanged.
    if (report.machines.isEmpty())
        return;
    // The check is dated from its start; the report is shared, not copied.
    const qint64 time = now_() - report.durationMs;
    ++pending_;
    QMetaObject::invokeMethod(writer_, [writer = writer_, folder = m_.chemin, time, report] {
        writer->write(folder, time, report);
    });
}
