#pragma once
// Ways of making file writes fail, for the tests of what is left on disk
// when they do, and of damaging a file for real.
#include <QString>

#include <sys/resource.h>

// Makes every file write beyond `bytes` fail (EFBIG), for root as well,
// while alive.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

// Root may write to any file; while this lives, this thread's file accesses
// are checked as those of the unprivileged user "nobody" (uid 65534).
class FilesAsNobody {
public:
    FilesAsNobody();
    ~FilesAsNobody();
    FilesAsNobody(const FilesAsNobody &) = delete;
    FilesAsNobody &operator=(const FilesAsNobody &) = delete;
    // False when running as root but the switch failed.
    bool usable() const;

private:
    bool active_ = false;
};

// A small, really full-able file system: a tmpfs of `bytes` mounted on
// `folder` in a mount namespace private to this process (needs root).
// error() says why it could not be made.
class SmallTmpfs {
public:
    SmallTmpfs(const QString &folder, qint64 bytes);
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs &) = delete;
    SmallTmpfs &operator=(const SmallTmpfs &) = delete;
    QString error() const { return error_; }
    // Fills the file system with a file of this name until the disk is full.
    bool fill(const QString &name) const;

private:
    QString folder_;
    bool mounted_ = false;
    QString error_;
};

// Random bytes over `count` pages of 16 KiB from page `first` (0 is the
// file's first), with dd, the file's size unchanged.
bool damagePages(const QString &file, qint64 first, qint64 count);
