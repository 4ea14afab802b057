/*
 * Places the store file in its folder and refuses to open it where it could be swapped or shared:
 * check looks at the folder's write rights, then at the database, its -wal and -shm names.
 * identity gives a mark of which file a path names now, so a caller can tell when it changed.
 */
#include "store/storefile.h"

#include "core/datafolder.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace storefile {

QString path(const QString &folder)
{
    return folder + name;
}

MaybeStoreError check(const QString &folder)
{
    const QString file = path(folder);
    // An empty folder means the working directory, so "." is the one whose rights are checked.
    const QString dir = folder.isEmpty() ? QStringLiteral(".") : folder;
    if (datafolder::othersCanWrite(dir))
        return StoreError{StoreError::Kind::Unsafe, file,
                          QStringLiteral("d'autres utilisateurs peuvent écrire dans le dossier")};
#ifdef Q_OS_UNIX
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        struct stat st {};
        // lstat does not follow links, so a link at any of the three names is refused as not
        // ordinary; a name with nothing at it fails lstat and passes.
        if (::lstat(QFile::encodeName(file + suffix).constData(), &st) == 0 && !S_ISREG(st.st_mode))
            return StoreError{StoreError::Kind::Unsafe, file + suffix,
                              QStringLiteral("ce n'est pas un fichier ordinaire")};
    }
#else
    const QFileInfo info(file);
    if (info.exists() && (info.isSymLink() || !info.isFile()))
        return StoreError{StoreError::Kind::Unsafe, file,
                          QStringLiteral("ce n'est pas un fichier ordinaire")};
#endif
    return std::nullopt;
}

std::optional<FileId> identity(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileId{quint64(st.st_dev), quint64(st.st_ino)};
#else
    // No inode here: the time the file was made stands for it.
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    // Device stays 0 here, so only the birth time in milliseconds tells files apart.
    return FileId{0, quint64(info.fileTime(QFileDevice::FileBirthTime).toMSecsSinceEpoch())};
#endif
}

}
