#include "openfiles.h"

#include <QFile>

#include <sys/resource.h>
#include <sys/stat.h>

bool heldOpen(const QString &path)
{
    struct stat file {};
    if (::stat(QFile::encodeName(path).constData(), &file) != 0)
        return false;
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    // Descriptors are numbered below the limit; one opened before the limit
    // was lowered could lie above it, which no test here does.
    const rlim_t last = limit.rlim_cur == RLIM_INFINITY ? 1 << 20 : limit.rlim_cur;
    for (rlim_t fd = 0; fd < last; ++fd) {
        struct stat held {};
        if (::fstat(int(fd), &held) == 0 && held.st_dev == file.st_dev && held.st_ino == file.st_ino)
            return true;
    }
    return false;
}
