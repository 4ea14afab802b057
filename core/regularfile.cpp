#include "core/regularfile.h"

#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace regularfile {

#ifdef Q_OS_UNIX

static int openFlags(QIODevice::OpenMode mode)
{
    int flags = O_CLOEXEC | O_NOCTTY
        // A FIFO without a writer (or reader) answers at once instead of
        // holding the open until someone comes.
        | O_NONBLOCK;
    const bool reads = mode & QIODevice::ReadOnly;
    const bool writes = mode & (QIODevice::WriteOnly | QIODevice::Append);
    flags |= reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
    if (writes)
        flags |= O_CREAT;
    if (mode & QIODevice::Append)
        flags |= O_APPEND;
    else if ((mode & QIODevice::Truncate) || (writes && !reads))
        flags |= O_TRUNC;   // as QFile does for a file opened to write only
    return flags;
}

MaybeError open(QFile &file, const QString &path, QIODevice::OpenMode mode)
{
    errno = 0;
    const int fd = ::open(QFile::encodeName(path).constData(), openFlags(mode), 0666);
    if (fd < 0) {
        // A FIFO nobody reads refuses a writer with ENXIO: not a file.
        const int error = errno;
        return error == ENXIO ? runerror::pathFileAccess() : runerror::fromErrno(error, path);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return runerror::pathFileAccess();
    }
    // An ordinary file: blocking reads and writes, as usual.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file.setFileName(path);
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return runerror::fromFile(file);
    }
    return std::nullopt;
}

#else

MaybeError open(QFile &file, const QString &path, QIODevice::OpenMode mode)
{
    errno = 0;
    file.setFileName(path);
    if (!file.open(mode))
        return runerror::fromFile(file);
    return std::nullopt;
}

#endif

}
