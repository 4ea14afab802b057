#pragma once
// The database of check results (sentello.db), through one connection of
// its own, used from one thread. Every check is one row written in one
// transaction; checks older than eight days are folded into one row per hour
// with each machine's round-trip figures and, exactly, its spans and changes
// of state; hours older than 400 days are dropped. How each host name was
// reached (the address its lookup gave, or why it gave none) is kept as its
// changes, at full resolution.
// The journal is written ahead (WAL), so readers in other connections or
// programs never block the writer, nor it them; after each write it is
// copied into the file, which alone then holds every check kept. A writer
// checks the file when it opens it, and never writes a damaged one again.
#include "monitor/machinekey.h"
#include "monitor/result.h"
#include "store/resultcodec.h"
#include "store/storeerror.h"
#include "store/storefile.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>

class ResultStore {
public:
    static constexpr int schemaVersion = 6;
    static constexpr qint64 hourMs = 3600 * 1000;
    static constexpr qint64 keptWholeMs = 8 * 24 * hourMs;
    static constexpr qint64 keptHoursMs = 400 * 24 * hourMs;

    struct Entry {
        QString ip;
        QString desc;
        resultcodec::Result result;
        int occurrence = 1;   // which copy of a line standing several times
        // For a host name: the address probed, and why its lookup failed.
        QString probedAddress = {};
        monitor::LookupFailure lookupFailure = monitor::LookupFailure::None;
    };

    // folder: the data folder, ending with a separator.
    explicit ResultStore(QString folder);
    ~ResultStore();
    ResultStore(const ResultStore &) = delete;
    ResultStore &operator=(const ResultStore &) = delete;

    // Opens the file, creating it or bringing an older schema up to date.
    // readOnly: for a reader, which creates nothing and changes nothing.
    // A writer first reads the whole file through SQLite's quick check: a
    // damaged file is Corrupt, then and for as long as it stays at the
    // name, and is never written.
    MaybeStoreError open(bool readOnly = false);
    bool isOpen() const { return open_; }
    void close();
    // How long a writer waits for another program's write to end.
    void setBusyTimeoutMs(int ms) { busyTimeoutMs_ = ms; }
    // The SQLite VFS the file is opened through; empty: the platform's.
    // Tests name "unix-dotfile", which has no shared memory: SQLite then
    // refuses to write the journal ahead, as on a file system where it
    // cannot map the -shm file.
    void setVfs(const QString &vfs) { vfs_ = vfs; }
    // Whether the open store writes its journal ahead (WAL); when SQLite
    // refused, the writes go on with a rollback journal, and
    // journalMode() says which.
    bool writesAhead() const { return journalMode_ == QStringLiteral("wal"); }
    QString journalMode() const { return journalMode_; }

    // One check's results, by machine in table order, at timeMs (since the
    // epoch). JournalLost: the check is kept, but the journal was removed
    // under the store, which is opened again at the next write.
    MaybeStoreError write(qint64 timeMs, const QList<Entry> &entries);
    // Folds at most maxHours whole hours that fell out of the last eight
    // days at nowMs, each in a transaction of its own, and drops the hours
    // beyond 400 days. Returns how many hours were folded.
    MaybeStoreError fold(qint64 nowMs, int maxHours, int *folded = nullptr);

    // The file and its journal, in bytes.
    qint64 sizeBytes() const;
    QString path() const { return path_; }
    QSqlDatabase database() const;

private:
    MaybeStoreError connect(bool readOnly);
    MaybeStoreError quickCheck();
    MaybeStoreError writeCheck(qint64 timeMs, const QList<Entry> &entries);
    MaybeStoreError foldHours(qint64 nowMs, int maxHours, int *folded);
    MaybeStoreError settle();
    MaybeStoreError failed(MaybeStoreError error);
    QString journalPath() const;
    MaybeStoreError errorOf(const class QSqlError &error) const;
    MaybeStoreError exec(const QString &statement);
    MaybeStoreError noAnswer(const class QSqlQuery &query, const QString &what) const;
    MaybeStoreError migrate();
    MaybeStoreError machineIds(const QList<Entry> &entries, QList<qint64> &ids);
    MaybeStoreError rosterId(const QByteArray &roster, qint64 &id);
    MaybeStoreError writeLookups(qint64 timeMs, const QList<Entry> &entries, const QList<qint64> &ids);
    MaybeStoreError dropOldLookups(qint64 beforeMs);
    // What is known of the file's rows without reading them: read again.
    void forgetRows()
    {
        machineIds_.clear();
        rosterIds_.clear();
        lookups_.clear();
        lookupsRead_ = false;
    }
    MaybeStoreError foldHour(qint64 hour, qint64 nowMs);
    MaybeStoreError rostersIn(qint64 fromMs, qint64 toMs, QList<qint64> &rosters);
    MaybeStoreError dropUnusedRosters(const QList<qint64> &rosters);
    MaybeStoreError rolledBack(MaybeStoreError error);

    QString folder_;
    QString path_;
    QString connection_;
    bool open_ = false;
    std::optional<storefile::FileId> file_;      // the file open for writing
    std::optional<storefile::FileId> journal_;   // its journal as last seen
    std::optional<storefile::FileId> damaged_;   // a file found damaged
    int busyTimeoutMs_ = 5000;
    QString vfs_;
    QString journalMode_;
    QHash<monitor::MachineKey, qint64> machineIds_;
    QHash<QByteArray, qint64> rosterIds_;
    // Each machine's last lookup row (failure, address), once read.
    QHash<qint64, std::pair<int, QString>> lookups_;
    bool lookupsRead_ = false;
};
