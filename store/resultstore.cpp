#include "store/resultstore.h"

#include "store/daystates.h"
#include "store/hourfold.h"
#include "store/storefile.h"
#include "store/storeschema.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>

namespace {

QAtomicInteger<quint64> connections;

}

ResultStore::ResultStore(QString folder)
    : folder_(std::move(folder)), path_(storefile::path(folder_)),
      connection_(QStringLiteral("sentello-store-%1").arg(connections.fetchAndAddRelaxed(1)))
{
}

ResultStore::~ResultStore()
{
    close();
}

QSqlDatabase ResultStore::database() const
{
    return QSqlDatabase::database(connection_, false);
}

void ResultStore::close()
{
    if (QSqlDatabase::contains(connection_)) {
        {
            QSqlDatabase db = QSqlDatabase::database(connection_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(connection_);
    }
    open_ = false;
    journalMode_.clear();
    file_.reset();
    journal_.reset();
    forgetRows();
}

MaybeStoreError ResultStore::errorOf(const QSqlError &error) const
{
    return storeErrorOf(path_, error);
}

MaybeStoreError ResultStore::exec(const QString &statement)
{
    QSqlQuery query(database());
    if (!query.exec(statement))
        return errorOf(query.lastError());
    return std::nullopt;
}

// A statement that had to give a row and gave none: its error, or one
// saying so (never "no error", which would pass for a success).
MaybeStoreError ResultStore::noAnswer(const QSqlQuery &query, const QString &what) const
{
    if (MaybeStoreError error = errorOf(query.lastError()))
        return error;
    return StoreError{StoreError::Kind::Other, path_, QStringLiteral("%1 sans réponse").arg(what)};
}

// Ends a transaction that failed. SQLite has often rolled it back already
// (a full disk, a lock), and then ROLLBACK fails harmlessly; one still open
// after a failed ROLLBACK leaves the connection in a state nothing can
// tell: it is opened again at the next write.
MaybeStoreError ResultStore::rolledBack(MaybeStoreError error)
{
    if (!exec(QStringLiteral("ROLLBACK")))
        return error;
    if (exec(QStringLiteral("BEGIN")))
        open_ = false;
    else if (exec(QStringLiteral("ROLLBACK")))
        open_ = false;
    return error;
}

MaybeStoreError ResultStore::open(bool readOnly)
{
    close();
    if (const MaybeStoreError unsafe = storefile::check(folder_))
        return unsafe;
    if (readOnly && !QFileInfo::exists(path_))
        return StoreError{StoreError::Kind::CannotOpen, path_, QStringLiteral("fichier absent")};
    if (!readOnly) {
        // A damaged file is never written again, not even by opening it
        // (which would fold its journal in): it is checked first through a
        // connection that only reads, and once found damaged, left alone
        // for as long as the same file stands at the name.
        const std::optional<storefile::FileId> file = storefile::identity(path_);
        if (file && damaged_ && *file == *damaged_)
            return StoreError{StoreError::Kind::Corrupt, path_, QStringLiteral("trouvé endommagé")};
        if (file && QFileInfo(path_).size() > 0)
            if (const MaybeStoreError error = quickCheck()) {
                if (error->kind == StoreError::Kind::Corrupt)
                    damaged_ = file;
                return error;
            }
        file_ = file;
    }
    // The connection's handles all end inside connect(): only then can it
    // be removed.
    const MaybeStoreError error = connect(readOnly);
    if (error) {
        if (!readOnly && error->kind == StoreError::Kind::Corrupt && file_)
            damaged_ = file_;
        close();
        return error;
    }
    if (!readOnly) {
        if (!file_)
            file_ = storefile::identity(path_);
        journal_ = storefile::identity(journalPath());
    }
    return std::nullopt;
}

// SQLite's quick check reads every page of the file (and of its journal);
// a few seconds for a big store, on the writer's own thread.
MaybeStoreError ResultStore::quickCheck()
{
    return storeschema::quickCheck(path_, connection_ + QStringLiteral("-check"), busyTimeoutMs_);
}

QString ResultStore::journalPath() const
{
    return path_ + QStringLiteral("-wal");
}

// After each write: what the journal holds is copied into the file itself,
// so that the file alone holds every check kept, whatever becomes of the
// journal. PASSIVE never waits: a reader still on an older view (the
// history window) keeps the later pages in the journal, and the next write
// copies them. Then the journal must still be the one this connection
// writes through; removed or replaced, it is reported, its pages are copied
// while this connection still has it, and the store is opened again with a
// new one at the next write.
MaybeStoreError ResultStore::settle()
{
    {
        QSqlQuery checkpoint(database());
        if (!checkpoint.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")) || !checkpoint.next())
            return noAnswer(checkpoint, QStringLiteral("wal_checkpoint"));
    }
    const std::optional<storefile::FileId> journal = storefile::identity(journalPath());
    if (!journal_) {
        journal_ = journal;
        return std::nullopt;
    }
    if (journal == journal_)
        return std::nullopt;
    QString detail;
    {
        // Waits for readers (the busy timeout) so that nothing stays behind
        // in a journal about to be let go; what stayed is said in the detail.
        QSqlQuery checkpoint(database());
        if (!checkpoint.exec(QStringLiteral("PRAGMA wal_checkpoint(FULL)")) || !checkpoint.next())
            detail = noAnswer(checkpoint, QStringLiteral("wal_checkpoint(FULL)"))->detail;
        else if (checkpoint.value(0).toInt() != 0)
            detail = QStringLiteral("wal_checkpoint(FULL) arrêté par un lecteur");
    }
    close();
    return StoreError{StoreError::Kind::JournalLost, path_, detail};
}

// A file found damaged by any statement is left alone from then on; a
// fault other than a lock or a full disk has the file opened again next time.
MaybeStoreError ResultStore::failed(MaybeStoreError error)
{
    if (!error)
        return error;
    if (error->kind == StoreError::Kind::Corrupt && file_)
        damaged_ = file_;
    if (error->kind != StoreError::Kind::Locked && error->kind != StoreError::Kind::DiskFull
        && error->kind != StoreError::Kind::JournalLost)
        close();
    return error;
}

MaybeStoreError ResultStore::connect(bool readOnly)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    if (!db.isValid())
        return StoreError{StoreError::Kind::CannotOpen, path_, QStringLiteral("pilote SQLite de Qt absent")};
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs_);
    if (readOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    if (vfs_.isEmpty()) {
        db.setDatabaseName(path_);
    } else {
        QUrl uri = QUrl::fromLocalFile(path_);
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("vfs"), vfs_);
        uri.setQuery(query);
        db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
        options += QStringLiteral(";QSQLITE_OPEN_URI");
    }
    db.setConnectOptions(options);
    if (!db.open()) {
        MaybeStoreError error = errorOf(db.lastError());
        if (error && error->kind == StoreError::Kind::Other)
            error->kind = StoreError::Kind::CannotOpen;
        return error;
    }
    open_ = true;
    if (readOnly) {
        QSqlQuery version(db);
        if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next())
            return noAnswer(version, QStringLiteral("user_version"));
        if (version.value(0).toInt() != schemaVersion)
            return StoreError{StoreError::Kind::CannotOpen, path_,
                              QStringLiteral("version %1").arg(version.value(0).toInt())};
        return std::nullopt;
    }
    // Pages of 16 KiB (for a new file): a row holds a whole check or hour
    // of every machine, a few KiB, and several fit a page.
    if (const MaybeStoreError error = exec(QStringLiteral("PRAGMA page_size=16384")))
        return error;
    // WAL: a reader never blocks the writer; FULL: a check once committed
    // survives a power cut, and a crash during a write loses that check's
    // results alone. SQLite answers the mode it took: it keeps the one it
    // had where it cannot share memory between connections, and the store
    // then goes on with that (writesAhead()), which the writer tells.
    {
        QSqlQuery mode(db);
        if (!mode.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !mode.next())
            return noAnswer(mode, QStringLiteral("journal_mode"));
        journalMode_ = mode.value(0).toString().toLower();
    }
    if (const MaybeStoreError error = exec(QStringLiteral("PRAGMA synchronous=FULL")))
        return error;
    // The journal goes back into the file every 100 pages (1.6 MiB) and is
    // cut back to 4 MiB after: it is part of the store's size.
    if (const MaybeStoreError error = exec(QStringLiteral("PRAGMA wal_autocheckpoint=100")))
        return error;
    {
        QSqlQuery limit(db);
        if (!limit.exec(QStringLiteral("PRAGMA journal_size_limit=4194304")))
            return errorOf(limit.lastError());
    }
    return migrate();
}

// The steps from an older schema all in one transaction: one that fails
// leaves the file as it was.
MaybeStoreError ResultStore::migrate()
{
    if (const MaybeStoreError error = exec(QStringLiteral("BEGIN IMMEDIATE")))
        return error;
    MaybeStoreError error = storeschema::upgrade(database(), path_, schemaVersion);
    if (!error)
        error = exec(QStringLiteral("COMMIT"));
    if (error)
        return rolledBack(std::move(error));
    return error;
}

MaybeStoreError ResultStore::machineIds(const QList<Entry> &entries, QList<qint64> &ids)
{
    ids.clear();
    ids.reserve(entries.size());
    QSqlQuery insert(database());
    QSqlQuery select(database());
    bool prepared = false;
    for (const Entry &entry : entries) {
        const monitor::MachineKey key{entry.ip, entry.desc, entry.occurrence};
        const auto known = machineIds_.constFind(key);
        if (known != machineIds_.constEnd()) {
            ids.append(*known);
            continue;
        }
        if (!prepared) {
            prepared = insert.prepare(QStringLiteral(
                           "INSERT OR IGNORE INTO machines(ip, description, occurrence) VALUES(?, ?, ?)"))
                && select.prepare(QStringLiteral(
                    "SELECT id FROM machines WHERE ip = ? AND description = ? AND occurrence = ?"));
            if (!prepared)
                return errorOf(insert.lastError().isValid() ? insert.lastError() : select.lastError());
        }
        insert.addBindValue(entry.ip);
        insert.addBindValue(entry.desc);
        insert.addBindValue(entry.occurrence);
        if (!insert.exec())
            return errorOf(insert.lastError());
        select.addBindValue(entry.ip);
        select.addBindValue(entry.desc);
        select.addBindValue(entry.occurrence);
        if (!select.exec() || !select.next())
            return noAnswer(select, QStringLiteral("machines"));
        const qint64 id = select.value(0).toLongLong();
        select.finish();
        machineIds_.insert(key, id);
        ids.append(id);
    }
    return std::nullopt;
}

MaybeStoreError ResultStore::rosterId(const QByteArray &roster, qint64 &id)
{
    const auto known = rosterIds_.constFind(roster);
    if (known != rosterIds_.constEnd()) {
        id = *known;
        return std::nullopt;
    }
    QSqlQuery query(database());
    if (!query.prepare(QStringLiteral("INSERT OR IGNORE INTO rosters(machines) VALUES(?)")))
        return errorOf(query.lastError());
    query.addBindValue(roster);
    if (!query.exec())
        return errorOf(query.lastError());
    if (!query.prepare(QStringLiteral("SELECT id FROM rosters WHERE machines = ?")))
        return errorOf(query.lastError());
    query.addBindValue(roster);
    if (!query.exec() || !query.next())
        return noAnswer(query, QStringLiteral("rosters"));
    id = query.value(0).toLongLong();
    rosterIds_.insert(roster, id);
    return std::nullopt;
}

MaybeStoreError ResultStore::write(qint64 timeMs, const QList<Entry> &entries)
{
    if (!open_)
        if (const MaybeStoreError error = open())
            return error;
    if (MaybeStoreError error = writeCheck(timeMs, entries))
        return failed(std::move(error));
    return failed(settle());
}

MaybeStoreError ResultStore::writeCheck(qint64 timeMs, const QList<Entry> &entries)
{
    if (const MaybeStoreError error = exec(QStringLiteral("BEGIN IMMEDIATE")))
        return error;
    QList<qint64> ids;
    qint64 roster = 0;
    MaybeStoreError error = machineIds(entries, ids);
    if (!error)
        error = rosterId(resultcodec::packIds(ids), roster);
    if (!error) {
        QList<resultcodec::Result> results;
        results.reserve(entries.size());
        for (const Entry &entry : entries)
            results.append(entry.result);
        QSqlQuery insert(database());
        if (!insert.prepare(QStringLiteral("INSERT INTO checks(time, roster, results) VALUES(?, ?, ?)"))) {
            error = errorOf(insert.lastError());
        } else {
            insert.addBindValue(timeMs);
            insert.addBindValue(roster);
            insert.addBindValue(resultcodec::packResults(results));
            if (!insert.exec())
                error = errorOf(insert.lastError());
        }
    }
    if (!error)
        error = writeLookups(timeMs, entries, ids);
    if (!error)
        error = exec(QStringLiteral("COMMIT"));
    if (error) {
        // Ids and rows given inside the dropped transaction are gone with it.
        forgetRows();
        return rolledBack(std::move(error));
    }
    return error;
}

MaybeStoreError ResultStore::foldHour(qint64 hour, qint64 nowMs)
{
    if (const MaybeStoreError error = exec(QStringLiteral("BEGIN IMMEDIATE")))
        return error;
    // The lists this hour's checks use: those no check uses once it is
    // folded go with them.
    QList<qint64> rosters;
    MaybeStoreError error = rostersIn(hour * hourMs, (hour + 1) * hourMs, rosters);
    if (!error)
        error = hourfold::foldHour(database(), path_, hour, nowMs);
    if (!error)
        error = daystates::added(database(), path_, hour);
    if (!error)
        error = dropUnusedRosters(rosters);
    if (!error)
        error = exec(QStringLiteral("COMMIT"));
    if (error)
        return rolledBack(std::move(error));
    return error;
}

MaybeStoreError ResultStore::fold(qint64 nowMs, int maxHours, int *folded)
{
    if (folded)
        *folded = 0;
    if (!open_)
        if (const MaybeStoreError error = open())
            return error;
    if (MaybeStoreError error = foldHours(nowMs, maxHours, folded))
        return failed(std::move(error));
    return failed(settle());
}

MaybeStoreError ResultStore::foldHours(qint64 nowMs, int maxHours, int *folded)
{
    // Whole hours only: an hour is folded once all of it is older than
    // eight days.
    const qint64 firstKeptHour = (nowMs - keptWholeMs) / hourMs;
    for (int done = 0; done < maxHours; ++done) {
        QSqlQuery oldest(database());
        if (!oldest.exec(QStringLiteral("SELECT min(time) FROM checks")) || !oldest.next())
            return noAnswer(oldest, QStringLiteral("min(time)"));
        if (oldest.value(0).isNull())
            break;
        const qint64 hour = oldest.value(0).toLongLong() / hourMs;
        oldest.finish();
        if (hour >= firstKeptHour)
            break;
        if (const MaybeStoreError error = foldHour(hour, nowMs))
            return error;
        if (folded)
            ++*folded;
    }
    // A day some of whose hours go loses its row: its others are read alone.
    const qint64 firstKept = (nowMs - keptHoursMs) / hourMs;
    QSqlQuery drop(database());
    if (!drop.prepare(QStringLiteral("DELETE FROM hours WHERE hour < ?")))
        return errorOf(drop.lastError());
    drop.addBindValue(firstKept);
    if (!drop.exec())
        return errorOf(drop.lastError());
    if (!drop.prepare(QStringLiteral("DELETE FROM days WHERE day * %1 < ?").arg(daystates::hoursInDay)))
        return errorOf(drop.lastError());
    drop.addBindValue(firstKept);
    if (!drop.exec())
        return errorOf(drop.lastError());
    return dropOldLookups(firstKept * hourMs);
}


// The lists that only the checks from fromMs to toMs refer to, deleted with
// them, in their transaction (run before the checks go): a list of 32 768
// machines is 180 kB. A list still in use is met near the oldest checks
// left, at little cost; one given up costs a scan of the checks, once.
MaybeStoreError ResultStore::rostersIn(qint64 fromMs, qint64 toMs, QList<qint64> &rosters)
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("SELECT DISTINCT roster FROM checks WHERE time >= ? AND time < ?")))
        return errorOf(query.lastError());
    query.addBindValue(fromMs);
    query.addBindValue(toMs);
    if (!query.exec())
        return errorOf(query.lastError());
    while (query.next())
        rosters.append(query.value(0).toLongLong());
    if (query.lastError().isValid())
        return errorOf(query.lastError());
    return std::nullopt;
}

MaybeStoreError ResultStore::dropUnusedRosters(const QList<qint64> &rosters)
{
    if (rosters.isEmpty())
        return std::nullopt;
    QSqlQuery drop(database());
    if (!drop.prepare(QStringLiteral(
            "DELETE FROM rosters WHERE id = ? AND NOT EXISTS (SELECT 1 FROM checks WHERE roster = ?)")))
        return errorOf(drop.lastError());
    bool dropped = false;
    for (const qint64 roster : rosters) {
        drop.addBindValue(roster);
        drop.addBindValue(roster);
        if (!drop.exec())
            return errorOf(drop.lastError());
        dropped = dropped || drop.numRowsAffected() != 0;
    }
    // The next check under a list deleted here makes its row again.
    if (dropped)
        rosterIds_.clear();
    return std::nullopt;
}

qint64 ResultStore::sizeBytes() const
{
    return QFileInfo(path_).size() + QFileInfo(journalPath()).size();
}
