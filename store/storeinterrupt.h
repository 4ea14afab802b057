#pragma once
// Lets a reader give up a long read of the store: while one of these lives,
// the store's connection looks at `cancelled` every hundred steps of
// SQLite's machine and, once it is raised, ends the statement running with
// SQLITE_INTERRUPT (the read then fails as any read does). Qt's driver has no
// way to interrupt; this uses the connection's own progress handler.
#include "store/resultstore.h"

#include <atomic>

class StoreInterrupt {
public:
    StoreInterrupt(ResultStore &store, const std::atomic<bool> *cancelled);
    ~StoreInterrupt();
    StoreInterrupt(const StoreInterrupt &) = delete;
    StoreInterrupt &operator=(const StoreInterrupt &) = delete;

    // Whether the connection is watched (an open SQLite store).
    bool watching() const { return handle_ != nullptr; }

private:
    struct sqlite3 *handle_ = nullptr;
};
