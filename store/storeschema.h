#pragma once
// The store's tables, numbered by PRAGMA user_version, and the check of a
// file before a writer opens it.
//   1: every check, and nothing else;
//   2: the hours that checks older than eight days are folded into
//      (figures alone);
//   3: every span and change of state in a folded hour (hours of version 2
//      keep their figures alone, and read back as before), and each
//      machine's last check folded;
//   4: each day's hours joined into a row of `days`, so that a long period
//      reads a row a day;
//   5: the copies of a line standing several times in the list told apart
//      (`machines.occurrence`), each with a track of its own;
//   6: how each host name was reached, as its changes (`lookups`).
#include "store/storeerror.h"

#include <QSqlDatabase>

namespace storeschema {

// Brings the file up to `version` inside the caller's transaction; a file
// of a later version is refused.
MaybeStoreError upgrade(const QSqlDatabase &db, const QString &path, int version);

// SQLite's quick check of the whole file through a read-only connection of
// its own, named `connection`: Corrupt when pages are damaged.
MaybeStoreError quickCheck(const QString &path, const QString &connection, int busyTimeoutMs);

}
