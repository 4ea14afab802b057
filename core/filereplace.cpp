#include "core/filereplace.h"

#include "core/fileowner.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QSaveFile>
#endif

namespace filereplace {

QString finalTarget(const QString &path)
{
    QFileInfo info(path);
    // A chain that never ends is given up, as the kernel gives it up.
    for (int hops = 0; hops < 40 && info.isSymLink(); ++hops)
        info.setFile(info.symLinkTarget());
    return info.filePath();
}

#ifdef Q_OS_UNIX

namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// Writes every byte from `offset` on; false with errno set otherwise.
bool writeAll(int fd, const QByteArray &bytes, off_t offset = 0)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

// Flushes to the disk: a delayed write that fails (a full disk, a network
// file system) says so here. A file system that cannot flush is no error.
bool flushed(int fd)
{
    return ::fsync(fd) == 0 || errno == EINVAL;
}

bool readAll(int fd, QByteArray &bytes)
{
    bytes.clear();
    char buffer[64 * 1024];
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        bytes.append(buffer, n);
        offset += n;
    }
}

// A new file with a name of its own beside the target, made only if that
// name was free: never an existing file, never through a link. Hidden, and
// not ending like the target, so that nothing watching the folder takes it
// for the file itself.
int createTemporary(const QFileInfo &target, QString &temporary)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const QString stem = target.path() + QStringLiteral("/.") + target.fileName().left(200) + u'.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = stem;
        for (int i = 0; i < 6; ++i)
            temporary += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)]);
        const int fd = ::open(native(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void giveMetadata(int fd, const QString &target, const Options &options)
{
    if (!options.sameOwnerAs.isEmpty()) {
        fileowner::copyFrom(fd, options.sameOwnerAs, true);
        return;
    }
    struct stat old {};
    if (::lstat(native(target).constData(), &old) == 0 && S_ISREG(old.st_mode))
        (void)::fchmod(fd, old.st_mode & 07777);
    struct stat model {};
    struct stat made {};
    if (!options.noMoreOpenThan.isEmpty() && ::stat(native(options.noMoreOpenThan).constData(), &model) == 0
        && ::fstat(fd, &made) == 0)
        (void)::fchmod(fd, made.st_mode & model.st_mode & 0777);
}

// Gives `from` the name `to` unless a file already has it.
int placeWithoutReplacing(const QString &from, const QString &to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    // A file system without that rename: a hard link refuses an existing
    // name the same way.
    if (::link(native(from).constData(), native(to).constData()) != 0)
        return errno;
    (void)::unlink(native(from).constData());
    return 0;
}

// The folder took no new file (`cause`): rewrite the file itself when we may
// write to it, and put its previous content back when that fails part-way.
// The space the new content failed to find is the old content's own.
int rewriteInPlace(const QString &target, const QByteArray &bytes, int cause, bool onlyTheName)
{
    // Not blocked by a FIFO at the name, which fstat then refuses.
    const int fd = ::open(native(target).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ELOOP || errno == ENOENT ? cause : errno;
    struct stat st {};
    // Only an ordinary file; and where the name itself is meant, not one
    // that also stands under another name.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (onlyTheName && st.st_nlink > 1)) {
        ::close(fd);
        return cause;
    }
    QByteArray previous;
    if (!readAll(fd, previous)) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    if (::ftruncate(fd, 0) != 0 || !writeAll(fd, bytes) || !flushed(fd)) {
        const int error = errno;
        if (::ftruncate(fd, 0) == 0 && writeAll(fd, previous))
            (void)flushed(fd);
        ::close(fd);
        return error;
    }
    if (::close(fd) != 0)
        return errno;
    return 0;
}

}

int replace(const QString &path, const QByteArray &bytes, const Options &options)
{
    const QString target = options.links == Links::Follow ? finalTarget(path) : path;
    const QFileInfo info(target);
    QString temporary;
    const int fd = createTemporary(info, temporary);
    if (fd < 0) {
        const int cause = errno;
        const bool folderClosed = cause == EACCES || cause == EPERM || cause == EROFS;
        if (folderClosed && options.inPlaceWhenFolderIsClosed && !options.keepExisting)
            return rewriteInPlace(target, bytes, cause, options.links == Links::Replace);
        return cause;
    }
    giveMetadata(fd, target, options);
    int error = 0;
    if (!writeAll(fd, bytes) || !flushed(fd))
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0) {
        if (options.keepExisting)
            error = placeWithoutReplacing(temporary, target);
        else if (::rename(native(temporary).constData(), native(target).constData()) != 0)
            error = errno;
    }
    if (error != 0)
        (void)::unlink(native(temporary).constData());
    return error;
}

#else

int replace(const QString &path, const QByteArray &bytes, const Options &options)
{
    if (options.keepExisting && QFileInfo::exists(path))
        return EEXIST;
    QSaveFile file(options.links == Links::Follow ? finalTarget(path) : path);
    file.setDirectWriteFallback(options.inPlaceWhenFolderIsClosed);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size()
        || !file.commit())
        return errno != 0 ? errno : EIO;
    return 0;
}

#endif

}
