#pragma once
// Why the results could not be kept. The checks and ips.log never depend on
// it: whoever shows it says that checking goes on.
#include <QMetaType>
#include <QString>
#include <optional>

class QSqlError;

struct StoreError {
    // JournalLost: the write-ahead journal (-wal) went away under the open
    // store; the check was kept in the file itself, which is opened again.
    // NoWal: SQLite would not write the journal ahead for this file; the
    // checks are kept with a rollback journal, where a reader holds up the
    // writes (detail: the journal mode SQLite answered).
    enum class Kind { CannotOpen, Unsafe, Locked, Corrupt, DiskFull, Other, JournalLost, NoWal };
    Kind kind = Kind::Other;
    QString file;     // the database's path
    QString detail;   // the database's own words, for the curious

    // One French sentence, e.g. for a status line or standard error.
    QString text() const;
    bool operator==(const StoreError &) const = default;
};
Q_DECLARE_METATYPE(StoreError)

using MaybeStoreError = std::optional<StoreError>;

// What SQLite said about `file`, by its result code: a damaged file
// (SQLITE_CORRUPT, SQLITE_NOTADB) is Corrupt whatever statement met it.
MaybeStoreError storeErrorOf(const QString &file, const QSqlError &error);
