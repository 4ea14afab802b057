// What the store tests share: the machines' addresses, and a store file
// written by SQLite alone as an older program left it.
#pragma once

#include "store/storefile.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <initializer_list>

namespace storefixture {

inline QString address(int index)
{
    return QStringLiteral("192.0.2.%1").arg(index + 1);
}

// The statements that make a store file of version 1 (no hours) or 2
// (hours of figures alone) as the older program did, then `rest`.
inline QList<const char *> versionOne(std::initializer_list<const char *> rest)
{
    QList<const char *> statements = {
        "CREATE TABLE machines(id INTEGER PRIMARY KEY, ip TEXT NOT NULL, description TEXT NOT "
        "NULL, UNIQUE(ip, description))",
        "CREATE TABLE rosters(id INTEGER PRIMARY KEY, machines BLOB NOT NULL UNIQUE)",
        "CREATE TABLE checks(id INTEGER PRIMARY KEY, time INTEGER NOT NULL, roster INTEGER NOT "
        "NULL REFERENCES rosters(id), results BLOB NOT NULL)",
        "CREATE INDEX checks_by_time ON checks(time)",
    };
    statements.append(QList<const char *>(rest));
    return statements;
}

inline QList<const char *> versionTwo(std::initializer_list<const char *> rest)
{
    QList<const char *> statements = versionOne({"CREATE TABLE hours(hour INTEGER PRIMARY KEY, figures BLOB NOT NULL)"});
    statements.append(QList<const char *>(rest));
    return statements;
}

// The store's file in `folder` opened by SQLite alone, under a connection of
// its own that goes with this object (queries on it must go first).
class RawStoreFile {
public:
    RawStoreFile(const QString &folder, const QString &connection) : name(connection)
    {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(storefile::path(folder));
        opened = db.open();
    }
    ~RawStoreFile()
    {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    RawStoreFile(const RawStoreFile &) = delete;
    RawStoreFile &operator=(const RawStoreFile &) = delete;

    bool isOpen() const { return opened; }
    QSqlDatabase database() const { return db; }

    // Runs the statements in order; the first that fails, or empty when all ran.
    QByteArray run(const QList<const char *> &statements)
    {
        QSqlQuery q(db);
        for (const char *statement : statements)
            if (!q.exec(QString::fromLatin1(statement)))
                return statement;
        return {};
    }

private:
    QString name;
    QSqlDatabase db;
    bool opened = false;
};

}
