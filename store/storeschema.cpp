/*
 * Brings a store file's tables up to the program's version and checks a file for damage. upgrade
 * reads user_version and runs each step from that number up to the wanted version, in order. It
 * rebuilds the days when it crosses step 4, then writes the new number. quickCheck opens the file
 * read-only on its own named connection and runs SQLite's quick_check.
 */
#include "store/storeschema.h"

#include "store/daystates.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace storeschema {

namespace {

// Stops at the first statement that fails; the statements before it are not undone here.
MaybeStoreError run(const QSqlDatabase &db, const QString &path, const QStringList &statements)
{
    for (const QString &statement : statements) {
        QSqlQuery query(db);
        if (!query.exec(statement))
            return storeErrorOf(path, query.lastError());
    }
    return std::nullopt;
}

}

MaybeStoreError upgrade(const QSqlDatabase &db, const QString &path, int version)
{
    int found = 0;
    {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
            if (MaybeStoreError error = storeErrorOf(path, query.lastError()))
                return error;
            return StoreError{StoreError::Kind::Other, path, QStringLiteral("user_version sans réponse")};
        }
        found = query.value(0).toInt();
    }
    // A file newer than this program is refused rather than written by older steps.
    if (found > version)
        return StoreError{StoreError::Kind::CannotOpen, path,
                          QStringLiteral("version %1, plus récente que ce programme").arg(found)};
    const QList<QStringList> steps = {
        {
            QStringLiteral("CREATE TABLE machines(id INTEGER PRIMARY KEY, ip TEXT NOT NULL, "
                           "description TEXT NOT NULL, UNIQUE(ip, description))"),
            QStringLiteral("CREATE TABLE rosters(id INTEGER PRIMARY KEY, machines BLOB NOT NULL UNIQUE)"),
            QStringLiteral("CREATE TABLE checks(id INTEGER PRIMARY KEY, time INTEGER NOT NULL, "
                           "roster INTEGER NOT NULL REFERENCES rosters(id), results BLOB NOT NULL)"),
            QStringLiteral("CREATE INDEX checks_by_time ON checks(time)"),
        },
        {
            QStringLiteral("CREATE TABLE hours(hour INTEGER PRIMARY KEY, figures BLOB NOT NULL)"),
        },
        {
            QStringLiteral("ALTER TABLE hours ADD COLUMN states BLOB"),
            QStringLiteral("CREATE TABLE tails(machine INTEGER PRIMARY KEY, time INTEGER NOT NULL, "
                           "state INTEGER NOT NULL, gap INTEGER NOT NULL)"),
        },
        {
            QStringLiteral("CREATE TABLE days(day INTEGER PRIMARY KEY, states BLOB NOT NULL)"),
        },
        // Copies of a line standing several times in the list told apart.
        // SQLite cannot change a table's UNIQUE: the table is made anew,
        // with the same ids, which the packed rows name; the machines
        // stored so far are all first copies.
        {
            QStringLiteral("CREATE TABLE machines5(id INTEGER PRIMARY KEY, ip TEXT NOT NULL, "
                           "description TEXT NOT NULL, occurrence INTEGER NOT NULL DEFAULT 1, "
                           "UNIQUE(ip, description, occurrence))"),
            QStringLiteral("INSERT INTO machines5(id, ip, description) SELECT id, ip, description FROM machines"),
            QStringLiteral("DROP TABLE machines"),
            QStringLiteral("ALTER TABLE machines5 RENAME TO machines"),
        },
        // A row when a name's lookup outcome or address differs from its
        // last: failure as monitor::LookupFailure, address empty when none.
        {
            QStringLiteral("CREATE TABLE lookups(machine INTEGER NOT NULL, time INTEGER NOT NULL, "
                           "failure INTEGER NOT NULL, address TEXT NOT NULL, PRIMARY KEY(machine, time)) "
                           "WITHOUT ROWID"),
        },
    };
    // A new file gets its machines as they are now, rather than made anew
    // at once by the last step (which would leave the old table's pages
    // free in the file).
    const QString machinesNow = QStringLiteral(
        "CREATE TABLE machines(id INTEGER PRIMARY KEY, ip TEXT NOT NULL, description TEXT NOT NULL, "
        "occurrence INTEGER NOT NULL DEFAULT 1, UNIQUE(ip, description, occurrence))");
    // Step i takes the file from version i to i+1, so found is the first step to run: a file at 3
    // runs steps 3 to version-1. Steps past the list's end are not run, even when version is
    // higher.
    for (int step = found; step < version && step < steps.size(); ++step) {
        QStringList statements = steps.at(step);
        // A new file asked for version 5 or more makes its machines table with occurrence at once
        // in step 0, and skips step 4, which would otherwise copy that table over.
        if (found == 0 && step == 0 && version >= 5)
            statements.first() = machinesNow;
        else if (found == 0 && step == 4)
            continue;
        if (MaybeStoreError error = run(db, path, statements))
            return error;
    }
    // The days of the hours folded before.
    if (found < 4 && version >= 4)
        if (MaybeStoreError error = daystates::rebuildAll(db, path))
            return error;
    // The version number is written last, after every step and the day rebuild have gone through;
    // a file already at the version writes nothing.
    if (found < version)
        return run(db, path, {QStringLiteral("PRAGMA user_version=%1").arg(version)});
    return std::nullopt;
}

MaybeStoreError quickCheck(const QString &path, const QString &connection, int busyTimeoutMs)
{
    MaybeStoreError error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        // Opened read-only with a busy timeout, so a writer holding the file makes the check wait
        // up to that many milliseconds instead of failing at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1;QSQLITE_OPEN_READONLY").arg(busyTimeoutMs));
        if (!db.isValid()) {
            error = StoreError{StoreError::Kind::CannotOpen, path, QStringLiteral("pilote SQLite de Qt absent")};
        } else if (!db.open()) {
            error = storeErrorOf(path, db.lastError());
            // An open failure that maps to no specific kind is reported as CannotOpen.
            if (error && error->kind == StoreError::Kind::Other)
                error->kind = StoreError::Kind::CannotOpen;
        } else {
            QSqlQuery check(db);
            check.setForwardOnly(true);
            // quick_check(1) stops after the first problem, so one row is its whole answer: "ok",
            // or that problem, which becomes the Corrupt detail.
            if (!check.exec(QStringLiteral("PRAGMA quick_check(1)")) || !check.next()) {
                error = storeErrorOf(path, check.lastError());
                if (!error)
                    error = StoreError{StoreError::Kind::Other, path, QStringLiteral("quick_check sans réponse")};
            } else if (const QString verdict = check.value(0).toString(); verdict != QStringLiteral("ok")) {
                error = StoreError{StoreError::Kind::Corrupt, path, verdict};
            }
        }
        // The inner block ends db's life before removeDatabase, which Qt needs so that the
        // connection is no longer in use.
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return error;
}

}
