#include "store/storeinterrupt.h"

#include <QSqlDriver>
#include <QVariant>
#include <sqlite3.h>

namespace {

// Steps of SQLite's machine between two looks at the flag: well under a
// microsecond of work, so a raised flag is seen at once; the look is one
// atomic load.
constexpr int stepsBetweenLooks = 100;

int stopWhenCancelled(void *cancelled)
{
    return static_cast<const std::atomic<bool> *>(cancelled)->load(std::memory_order_relaxed) ? 1 : 0;
}

}

StoreInterrupt::StoreInterrupt(ResultStore &store, const std::atomic<bool> *cancelled)
{
    const QSqlDatabase db = store.database();
    if (!cancelled || !db.isOpen() || !db.driver())
        return;
    // The QSQLITE driver hands out its connection as a "sqlite3*".
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    handle_ = *static_cast<sqlite3 *const *>(handle.constData());
    if (handle_)
        sqlite3_progress_handler(handle_, stepsBetweenLooks, stopWhenCancelled,
                                 const_cast<std::atomic<bool> *>(cancelled));
}

StoreInterrupt::~StoreInterrupt()
{
    if (handle_)
        sqlite3_progress_handler(handle_, 0, nullptr, nullptr);
}
