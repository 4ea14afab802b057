/*
 * Copies a model file's owner and group, and its permission bits when asked, onto an open
 * descriptor. Only what differs is changed, failures are ignored, and errno is put back
 * afterwards.
 */
#include "core/fileowner.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace fileowner {

void copyFrom([[maybe_unused]] int fd, [[maybe_unused]] const QString &model,
              [[maybe_unused]] bool withMode)
{
#ifdef Q_OS_UNIX
    // Nothing here may leave errno changed: the caller's error report reads it.
    const int savedErrno = errno;
    struct stat wanted {};
    struct stat current {};
    if (fd >= 0 && ::stat(QFile::encodeName(model).constData(), &wanted) == 0
        && ::fstat(fd, &current) == 0) {
        if (wanted.st_uid != current.st_uid || wanted.st_gid != current.st_gid)
            (void)::fchown(fd, wanted.st_uid, wanted.st_gid);
        // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits
        // of st_mode.
        if (withMode && (wanted.st_mode & 07777) != (current.st_mode & 07777))
            (void)::fchmod(fd, wanted.st_mode & 07777);
    }
    errno = savedErrno;
#endif
}

}
