#pragma once
// Where the data files live. A copy of the program in a folder of its own
// (a build folder, a USB stick) keeps them beside itself; an installed
// program, whose folder the user cannot or should not write, and a copy in a
// folder other users may write, keep them in the user's data folder
// (~/.local/share/Sentello).
#include <QString>
#include <functional>

namespace datafolder {

// Whether the program can keep its files in the folder: a new file can be
// created there, or ips.txt and ips.log are both there and open for writing.
// This is tried for real, not read from permission bits, which root ignores;
// a read-only file system stops root too.
bool canWrite(const QString &folder);

// The folders every program of the system shares (/usr/bin, /usr/local/bin,
// ...) and the one this build installs into. Symbolic links are followed, so
// /bin is /usr/bin on a merged-/usr system.
bool isSharedProgramFolder(const QString &folder);

// Whether users other than this one may add, remove or rename files in the
// folder (links followed): a sticky folder (/tmp), one everyone may write,
// one a group may write that is not the user's private group (a group named
// after the user, with no other member), or one another user owns (root
// aside), who may write it whatever its bits say. Such a folder never holds
// the data, nor is it read: a list planted there, or a link at a file's
// name, would be taken for the program's own.
bool othersCanWrite(const QString &folder);

// Why the program keeps no data in the folder and reads none from it
// (others may write it), in French; empty when it may.
QString refusal(const QString &folder);

// The folder the data files live in, or why there is none: the user's data
// folder itself may be open to others.
struct Choice {
    QString folder;
    QString refused;   // empty when `folder` may be used
};

// The user's data folder for this program, as the desktop defines it.
QString userFolder();

// The program folder when it is not a shared program folder, no other user
// may write there, and the program can; otherwise the user's folder,
// created when missing, which starts from a copy of the list beside the
// program when it has no list of its own yet; refused when others may
// write it.
Choice choose(const QString &programFolder, const QString &userFolder,
               const std::function<bool(const QString &)> &writable = canWrite);

// The folder choose() would give, found without writing anything: whether the
// program folder takes files is read from its permissions, and the user's
// folder is not created.
Choice locate(const QString &programFolder, const QString &userFolder);

}
