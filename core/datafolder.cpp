#include "core/datafolder.h"

#include "core/filereplace.h"
#include "core/regularfile.h"
#include "core/textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>
#endif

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
        const QString path = QDir(folder).filePath(QString::fromLatin1(name));
        QFile file;
        if (!QFileInfo::exists(path) || regularfile::open(file, path, QIODevice::WriteOnly | QIODevice::Append))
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

#ifdef Q_OS_UNIX

// A group of one's own (Debian's user private groups) is no one else: it
// bears the user's name and lists no other member. Owning a folder says
// nothing of its group, which may be a shared one such as "users".
static bool isPrivateGroup(gid_t gid)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> userBuffer(size > 0 ? size_t(size) : 16384);
    struct passwd user {};
    struct passwd *foundUser = nullptr;
    if (::getpwuid_r(::geteuid(), &user, userBuffer.data(), userBuffer.size(), &foundUser) != 0 || !foundUser)
        return false;   // a user the system cannot name has no group of its own
    size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> groupBuffer(size > 0 ? size_t(size) : 16384);
    struct group group {};
    struct group *foundGroup = nullptr;
    // A group with many members may need a larger buffer than sysconf says.
    int error = 0;
    while ((error = ::getgrgid_r(gid, &group, groupBuffer.data(), groupBuffer.size(), &foundGroup)) == ERANGE
           && groupBuffer.size() < (size_t(1) << 24))
        groupBuffer.resize(groupBuffer.size() * 2);
    if (error != 0 || !foundGroup || std::strcmp(group.gr_name, user.pw_name) != 0)
        return false;
    for (char **member = group.gr_mem; member && *member; ++member)
        if (std::strcmp(*member, user.pw_name) != 0)
            return false;
    return true;
}

// Others may write the folder by its permission bits alone.
static bool openByItsBits(const struct stat &folder)
{
    if (folder.st_mode & (S_ISVTX | S_IWOTH))
        return true;
    return (folder.st_mode & S_IWGRP) && !isPrivateGroup(folder.st_gid);
}

static bool statOf(const QString &path, struct stat &st)
{
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

bool othersCanWrite(const QString &folder)
{
    struct stat st {};
    if (!statOf(folder, st))
        return false;   // nothing can be kept there anyway
    return openByItsBits(st) || (st.st_uid != ::geteuid() && st.st_uid != 0);
}

// The list beside the program is taken as the user's starting list unless
// anyone could have put it there, or made it a link to a file of the user's
// that they would then find copied.
static bool listToStartFrom(const QString &programFolder, const QString &list)
{
    struct stat folder {};
    struct stat file {};
    if (!statOf(programFolder, folder) || openByItsBits(folder)
        || ::lstat(QFile::encodeName(list).constData(), &file) != 0)
        return false;
    if (S_ISLNK(file.st_mode))
        return file.st_uid == ::geteuid() || file.st_uid == 0;
    return S_ISREG(file.st_mode);
}

#else

bool othersCanWrite(const QString &)
{
    return false;
}

static bool listToStartFrom(const QString &, const QString &list)
{
    return QFileInfo(list).isFile();
}

#endif

// A copy that cannot keep its files beside itself (a read-only share) still
// brings its list along, the first time only: a list the user's folder
// already has is never replaced.
static void startFromListBeside(const QString &programFolder, const QString &userFolder)
{
    const QString own = QDir(userFolder).filePath(QStringLiteral("ips.txt"));
    const QString list = QDir(programFolder).filePath(QStringLiteral("ips.txt"));
    if (QFileInfo::exists(own) || !listToStartFrom(programFolder, list))
        return;
    QByteArray bytes;
    if (textfile::readAll(list, bytes))
        return;
    filereplace::Options options;
    // Not even a dangling link at the name is replaced.
    options.keepExisting = true;
    options.noMoreOpenThan = list;
    (void)filereplace::replace(own, bytes, options);
}

QString refusal(const QString &folder)
{
    if (!othersCanWrite(folder))
        return QString();
    return QStringLiteral("d'autres utilisateurs peuvent écrire dans le dossier %1")
        .arg(QDir::toNativeSeparators(folder));
}

QString userFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// The one rule of both lookups: the program folder keeps the data when it
// is no shared program folder, no other user may write it, and we may.
static bool programFolderServes(const QString &programFolder,
                                const std::function<bool(const QString &)> &writable)
{
    return !programFolder.isEmpty() && !isSharedProgramFolder(programFolder)
        && !othersCanWrite(programFolder) && writable(programFolder);
}

Choice choose(const QString &programFolder, const QString &userFolder,
              const std::function<bool(const QString &)> &writable)
{
    if (programFolderServes(programFolder, writable))
        return {programFolder, {}};
    if (userFolder.isEmpty())
        return {programFolder, refusal(programFolder)};
    // A folder that cannot be made shows its error at the first file step.
    QDir().mkpath(userFolder);
    if (const QString refused = refusal(userFolder); !refused.isEmpty())
        return {userFolder, refused};   // nothing copied into it either
    if (!programFolder.isEmpty())
        startFromListBeside(programFolder, userFolder);
    return {userFolder, {}};
}

Choice locate(const QString &programFolder, const QString &userFolder)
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
    if (programFolderServes(programFolder, mayWrite))
        return {programFolder, {}};
    const QString folder = userFolder.isEmpty() ? programFolder : userFolder;
    return {folder, refusal(folder)};
}

}
