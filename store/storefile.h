#pragma once
// Where the store lives and whether it may be opened there: never in a folder
// others can write, never through a link or at a name that holds something
// other than an ordinary file (the database, its journal or its shared
// memory file).
#include "store/storeerror.h"

namespace storefile {

inline const QString name = QStringLiteral("sentello.db");

// Which file a name stands for now: a file renamed, removed or put back in
// its place is another one.
struct FileId {
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileId &) const = default;
};
// Nothing when there is no file at `path`.
std::optional<FileId> identity(const QString &path);

// `folder` ends with a separator, as Module1::chemin.
QString path(const QString &folder);
MaybeStoreError check(const QString &folder);

}
