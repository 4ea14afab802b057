/*
 * Makes file writes fail for real, for tests: a lowered file-size limit, file access checked as
 * uid 65534 while running as root, a tiny tmpfs that can be filled to the brim, and random bytes
 * written over pages of a file. The classes undo their changes when destroyed. FilesAsNobody and
 * SmallTmpfs remember whether their change took effect.
 */
#include "tests/support/filesystems.h"

#include <QFile>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sched.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <unistd.h>

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    getrlimit(RLIMIT_FSIZE, &saved_);
    // By default a write past the limit raises SIGXFSZ and kills the process. With the signal
    // ignored, the write fails with EFBIG instead.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit changes; the hard limit stays as it was saved.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
}

FilesAsNobody::FilesAsNobody()
{
    if (geteuid() != 0)
        return;
    setfsuid(65534);
    // setfsuid returns the previous id, and -1 is not a valid id, so this second call only reads
    // back the current one to see whether the switch took.
    active_ = setfsuid(static_cast<uid_t>(-1)) == 65534;
}

FilesAsNobody::~FilesAsNobody()
{
    if (active_)
        setfsuid(0);
}

bool FilesAsNobody::usable() const
{
    return geteuid() != 0 || active_;
}

SmallTmpfs::SmallTmpfs(const QString &folder, qint64 bytes) : folder_(folder)
{
    if (geteuid() != 0) {
        error_ = QStringLiteral("needs root to mount a small file system");
        return;
    }
    // Once per process: the mounts below are seen by this test only.
    static const int unshared = [] {
        if (unshare(CLONE_NEWNS) != 0)
            return errno;
        // Making "/" recursively private stops later mounts from propagating back out of the new
        // namespace. The result, 0 or an errno, is kept for every later constructor.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return errno;
        return 0;
    }();
    if (unshared != 0) {
        error_ = QStringLiteral("no private mount namespace: %1").arg(strerror(unshared));
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
              options.constData()) != 0) {
        error_ = QStringLiteral("cannot mount a tmpfs: %1").arg(strerror(errno));
        return;
    }
    mounted_ = true;
}

SmallTmpfs::~SmallTmpfs()
{
    // MNT_DETACH unmounts even while files there are still open.
    if (mounted_)
        umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}

bool SmallTmpfs::fill(const QString &name) const
{
    QFile file(folder_ + u'/' + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(512, 'x');
    // Smaller and smaller writes until not even one byte goes in.
    for (qint64 size = block.size(); size > 0;) {
        // A write that fails or comes up short halves the size: 512, 256, down to 1, and then 0
        // ends the loop. Successful writes repeat at the same size.
        if (file.write(block.constData(), size) != size)
            size /= 2;
    }
    return true;
}

bool damagePages(const QString &file, qint64 first, qint64 count)
{
    QProcess dd;
    // seek and count are in 16384-byte blocks: first 2 and count 1 overwrite bytes 32768 to 49151.
    // conv=notrunc leaves the rest of the file in place.
    dd.start(QStringLiteral("dd"), {QStringLiteral("if=/dev/urandom"), QStringLiteral("of=") + file,
                                    QStringLiteral("bs=16384"), QStringLiteral("seek=%1").arg(first),
                                    QStringLiteral("count=%1").arg(count), QStringLiteral("conv=notrunc")});
    return dd.waitForFinished(30000) && dd.exitStatus() == QProcess::NormalExit && dd.exitCode() == 0;
}
