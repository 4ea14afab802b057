#pragma once
// One hour of whole checks folded into one row: the round trips as hourly
// figures, the states exactly (every span and change of every machine, see
// hourstates.h), and each machine's last check folded kept aside in `tails`
// so that the checks after it, folded or whole, hold as they did.
#include "store/storeerror.h"

#include <QSqlDatabase>

namespace hourfold {

// Inside the caller's transaction. `nowMs`: no result holds past it.
MaybeStoreError foldHour(const QSqlDatabase &db, const QString &path, qint64 hour, qint64 nowMs);

}
