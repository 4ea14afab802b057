#pragma once
// Replacing a file's whole content so that a failure at any point (a full
// disk, a folder closed to new files, a link someone planted) leaves the
// previous file byte for byte: the new content goes into a temporary file
// beside it, written, flushed and closed without error, which then takes the
// file's name.
#include <QByteArray>
#include <QString>

namespace filereplace {

enum class Links {
    // A link at the name is replaced by the new file; what it names is never
    // written. For names another user may have chosen the target of.
    Replace,
    // The file a link names is replaced, the link kept: a link the user made
    // in their own data folder keeps working.
    Follow,
};

struct Options {
    Links links = Links::Replace;
    // In a folder that takes no new file, a file we may write to is
    // rewritten in place instead (never through a link), and gets its
    // previous content back when that write fails.
    bool inPlaceWhenFolderIsClosed = false;
    // The file whose owner, group and permissions the new file takes (a
    // save made as root must not hand the user's file to root). Empty: a
    // file that is replaced keeps its permissions; a new one gets the
    // usual ones (0666 less the umask).
    QString sameOwnerAs;
    // A file the new one is open to no one more than: a copy of it must not
    // show others what it hides from them.
    QString noMoreOpenThan;
    // Never replace a file that is already there: fails with EEXIST.
    bool keepExisting = false;
};

// 0 when `path` holds `bytes`; otherwise the errno of the step that failed,
// with the previous file (or its absence) left as it was.
int replace(const QString &path, const QByteArray &bytes, const Options &options = {});

// The file a chain of links at `path` ends on (`path` itself when it is no
// link); that file need not exist.
QString finalTarget(const QString &path);

}
