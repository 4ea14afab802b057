#pragma once
// A day's folded hours joined into one row of `days`, in the packed form of
// an hour's states (hourstates.h): every machine's spans of the day, joined
// where they meet with the same state, and its changes. A long period then
// reads one row a day instead of 24, and reads back the same as from its
// hours. A day with an hour folded by version 2 of the store (figures
// alone) has no row: its hours are read.
#include "store/storeerror.h"

#include <QSqlDatabase>

namespace daystates {

constexpr qint64 hoursInDay = 24;

// Makes the row of `day` (hours since the epoch / 24) again from its hours,
// or drops it; inside the caller's transaction.
MaybeStoreError rebuild(const QSqlDatabase &db, const QString &path, qint64 day);
// The row of the day of `hour`, just folded: the hour joined to the row
// when it follows all the row holds, else the row made again.
MaybeStoreError added(const QSqlDatabase &db, const QString &path, qint64 hour);
// Every day's row, for a store brought up to date.
MaybeStoreError rebuildAll(const QSqlDatabase &db, const QString &path);

}
