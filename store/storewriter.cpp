#include "store/storewriter.h"

#include "icmp/probe.h"
#include "store/storefile.h"

#include <QElapsedTimer>
#include <QFileInfo>

StoreWriter::StoreWriter(QObject *parent) : QObject(parent) {}

StoreWriter::~StoreWriter() = default;

ResultStore &StoreWriter::storeOf(const QString &folder)
{
    if (!store_ || store_->path() != storefile::path(folder)) {
        store_ = std::make_unique<ResultStore>(folder);
        store_->setBusyTimeoutMs(busyTimeoutMs_);
    }
    return *store_;
}

void StoreWriter::open(const QString &folder)
{
    ResultStore &store = storeOf(folder);
    // A store yet to be made is made by the first check.
    if (store.isOpen() || !QFileInfo::exists(store.path()))
        return;
    if (const MaybeStoreError error = store.open())
        emit unusable(*error);
}

void StoreWriter::write(const QString &folder, qint64 timeMs, const CheckReport &report)
{
    QElapsedTimer timer;
    timer.start();
    ResultStore &store = storeOf(folder);
    QList<ResultStore::Entry> entries;
    entries.reserve(report.machines.size());
    for (const CheckReport::Machine &machine : report.machines) {
        ResultStore::Entry entry{machine.ip, machine.desc, {}};
        entry.result.state = machine.result == probe::ok         ? resultcodec::Ok
                             : machine.result == probe::erreur ? resultcodec::Erreur
                                                               : resultcodec::None;
        entry.result.askedAgain = machine.askedAgain;
        entry.result.rttMs = machine.elapsedMs;
        entries.append(entry);
    }
    if (const MaybeStoreError error = store.write(timeMs, entries)) {
        // The check is kept even so: the store is opened again next time.
        if (error->kind != StoreError::Kind::JournalLost) {
            emit failed(*error);
            return;
        }
        emit unusable(*error);
    }
    const qint64 durationUs = timer.nsecsElapsed() / 1000;
    // A few hours per check: after a long stop the backlog goes in steps.
    if (const MaybeStoreError error = store.fold(timeMs, 6)) {
        if (error->kind != StoreError::Kind::JournalLost) {
            emit failed(*error);
            return;
        }
        emit unusable(*error);
    }
    emit written(store.sizeBytes(), durationUs);
}
