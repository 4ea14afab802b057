#include "store/storewriter.h"

#include "icmp/probe.h"
#include "store/storefile.h"

#include <QElapsedTimer>

StoreWriter::StoreWriter(QObject *parent) : QObject(parent) {}

StoreWriter::~StoreWriter() = default;

void StoreWriter::write(const QString &folder, qint64 timeMs, const CheckReport &report)
{
    QElapsedTimer timer;
    timer.start();
    if (!store_ || store_->path() != storefile::path(folder)) {
        store_ = std::make_unique<ResultStore>(folder);
        store_->setBusyTimeoutMs(busyTimeoutMs_);
    }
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
    if (const MaybeStoreError error = store_->write(timeMs, entries)) {
        emit failed(*error);
        return;
    }
    const qint64 durationUs = timer.nsecsElapsed() / 1000;
    // A few hours per check: after a long stop the backlog goes in steps.
    if (const MaybeStoreError error = store_->fold(timeMs, 6)) {
        emit failed(*error);
        return;
    }
    emit written(store_->sizeBytes(), durationUs);
}
