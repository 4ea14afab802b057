#include "store/storewriter.h"

#include "icmp/probe.h"
#include "store/storefile.h"

#include <QFileInfo>
#include <chrono>

StoreWriter::StoreWriter(QObject *parent) : QObject(parent)
{
    clockUs_ = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
}

StoreWriter::~StoreWriter() = default;

ResultStore &StoreWriter::storeOf(const QString &folder)
{
    if (!store_ || store_->path() != storefile::path(folder)) {
        store_ = std::make_unique<ResultStore>(folder);
        store_->setBusyTimeoutMs(busyTimeoutMs_);
        store_->setVfs(vfs_);
        noWalTold_ = false;
    }
    return *store_;
}

// A store SQLite will not write ahead for is told once for as long as the
// writer keeps that file's store (reopened after a fault, it says the same).
void StoreWriter::tellJournalMode(const ResultStore &store)
{
    if (!store.isOpen() || store.writesAhead() || noWalTold_)
        return;
    noWalTold_ = true;
    emit unusable(StoreError{StoreError::Kind::NoWal, store.path(), store.journalMode()});
}

void StoreWriter::open(const QString &folder)
{
    ResultStore &store = storeOf(folder);
    // A store yet to be made is made by the first check.
    if (store.isOpen() || !QFileInfo::exists(store.path()))
        return;
    if (const MaybeStoreError error = store.open())
        emit unusable(*error);
    else
        tellJournalMode(store);
}

void StoreWriter::write(const QString &folder, qint64 timeMs, const CheckReport &report)
{
    const qint64 startUs = clockUs_();
    ResultStore &store = storeOf(folder);
    QList<std::pair<QString, QString>> lines;
    lines.reserve(report.machines.size());
    for (const CheckReport::Machine &machine : report.machines)
        lines.append({machine.ip, machine.desc});
    const QList<monitor::MachineKey> keys = monitor::machineKeys(lines);
    QList<ResultStore::Entry> entries;
    entries.reserve(report.machines.size());
    for (qsizetype i = 0; i < report.machines.size(); ++i) {
        const CheckReport::Machine &machine = report.machines.at(i);
        ResultStore::Entry entry{machine.ip, machine.desc, {}, keys.at(i).occurrence};
        entry.result.state = machine.result.state;
        entry.result.askedAgain = machine.result.askedAgain;
        entry.result.rttMs = machine.result.roundTripMs();
        entry.probedAddress = machine.result.probedAddress;
        entry.lookupFailure = machine.result.lookupFailure;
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
    // A few hours per check: after a long stop the backlog goes in steps.
    if (const MaybeStoreError error = store.fold(timeMs, 6)) {
        if (error->kind != StoreError::Kind::JournalLost) {
            emit failed(*error);
            return;
        }
        emit unusable(*error);
    }
    tellJournalMode(store);
    // The write's time is the check's and the fold's after it.
    emit written(store.sizeBytes(), clockUs_() - startUs, store.writesAhead());
}
