#pragma once
// Where the data files live. A copy of the program in a folder of its own
// (a build folder, a USB stick) keeps them beside itself; an installed
// program, whose folder the user cannot or should not write, keeps them in
// the user's data folder (~/.local/share/Sentello).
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

// The user's data folder for this program, as the desktop defines it.
QString userFolder();

// The program folder when it is not a shared program folder and the program
// can write there; otherwise the user's folder, created when missing.
QString choose(const QString &programFolder, const QString &userFolder,
               const std::function<bool(const QString &)> &writable = canWrite);

// The folder choose() would give, found without writing anything: whether the
// program folder takes files is read from its permissions, and the user's
// folder is not created.
QString locate(const QString &programFolder, const QString &userFolder);

}
