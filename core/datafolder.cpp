#include "core/datafolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace datafolder {

bool canWrite(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".sentello-XXXXXX")));
    if (probe.open())
        return true;   // removed again when probe goes
    // A folder closed to new files still serves when the files the program
    // writes are already there and writable.
    for (const char *name : {"ips.txt", "ips.log"}) {
        QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
        if (!file.exists() || !file.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
    }
    return true;
}

static QString canonical(const QString &folder)
{
    const QString resolved = QFileInfo(folder).canonicalFilePath();
    return resolved.isEmpty() ? QDir::cleanPath(folder) : resolved;
}

bool isSharedProgramFolder(const QString &folder)
{
    static const char *const shared[] = {
        "/bin", "/sbin", "/usr/bin", "/usr/sbin", "/usr/games",
        "/usr/local/bin", "/usr/local/sbin", "/usr/local/games",
#ifdef SENTELLO_INSTALL_BINDIR
        SENTELLO_INSTALL_BINDIR,
#endif
    };
    const QString wanted = canonical(folder);
    for (const char *path : shared)
        if (canonical(QString::fromUtf8(path)) == wanted)
            return true;
    return false;
}

QString userFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString choose(const QString &programFolder, const QString &userFolder,
               const std::function<bool(const QString &)> &writable)
{
    if (!programFolder.isEmpty() && !isSharedProgramFolder(programFolder) && writable(programFolder))
        return programFolder;
    if (userFolder.isEmpty())
        return programFolder;
    // A folder that cannot be made shows its error at the first file step.
    QDir().mkpath(userFolder);
    return userFolder;
}

QString locate(const QString &programFolder, const QString &userFolder)
{
    const auto mayWrite = [](const QString &folder) {
        const QFileInfo info(folder);
        if (!info.isDir())
            return false;
        if (info.isWritable())
            return true;
        for (const char *name : {"ips.txt", "ips.log"}) {
            const QFileInfo file(QDir(folder).filePath(QString::fromLatin1(name)));
            if (!file.exists() || !file.isWritable())
                return false;
        }
        return true;
    };
    if (!programFolder.isEmpty() && !isSharedProgramFolder(programFolder) && mayWrite(programFolder))
        return programFolder;
    return userFolder.isEmpty() ? programFolder : userFolder;
}

}
