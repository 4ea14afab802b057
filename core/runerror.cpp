#include "core/runerror.h"

#include <QFileInfo>
#include <cerrno>

namespace runerror {

RunError fromNumber(int number)
{
    switch (number) {
    case 5: return {5, QStringLiteral("Argument ou appel de procédure incorrect")};
    case 6: return {6, QStringLiteral("Dépassement de capacité")};
    case 7: return {7, QStringLiteral("Mémoire insuffisante")};
    case 53: return {53, QStringLiteral("Fichier introuvable")};
    case 57: return {57, QStringLiteral("Erreur d'entrée/sortie sur périphérique")};
    case 61: return {61, QStringLiteral("Disque plein")};
    case 70: return {70, QStringLiteral("Permission refusée")};
    case 75: return {75, QStringLiteral("Erreur d'accès au chemin/fichier")};
    case 76: return {76, QStringLiteral("Chemin d'accès introuvable")};
    default: return {number, QStringLiteral("Erreur définie par l'application ou par l'objet")};
    }
}

RunError invalidArgument() { return fromNumber(5); }
RunError overflow() { return fromNumber(6); }
RunError outOfMemory() { return fromNumber(7); }
RunError fileNotFound() { return fromNumber(53); }
RunError ioError() { return fromNumber(57); }
RunError diskFull() { return fromNumber(61); }
RunError permissionDenied() { return fromNumber(70); }
RunError pathFileAccess() { return fromNumber(75); }
RunError pathNotFound() { return fromNumber(76); }

// The table entry errno names, if it names one.
static std::optional<RunError> fromErrnoOnly(int err, const QString &path)
{
    // A folder in place of the file: Qt refuses to open it for reading
    // without any failing call, so errno says nothing about it.
    if (QFileInfo(path).isDir())
        return pathFileAccess();
    switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
        return permissionDenied();
    case ENOSPC:
#ifdef EDQUOT   // Windows has no disk quotas in errno
    case EDQUOT:
#endif
        return diskFull();
    case ENOENT: {
        const QString folder = QFileInfo(path).absolutePath();
        return QFileInfo::exists(folder) ? fileNotFound() : pathNotFound();
    }
    case ENOTDIR:
        return pathNotFound();
    case EISDIR:
    case EBUSY:
    case ETXTBSY:
        return pathFileAccess();
    case EIO:
        return ioError();
    default:
        return std::nullopt;
    }
}

RunError fromErrno(int err, const QString &path)
{
    return fromErrnoOnly(err, path).value_or(ioError());
}

RunError fromFile(const QFileDevice &file)
{
    // QFileDevice keeps only a coarse error kind; errno from the failing call
    // is still there and tells the cases apart. Callers clear errno before
    // the call, so that a stale value cannot be taken for its cause.
    if (const std::optional<RunError> error = fromErrnoOnly(errno, file.fileName()))
        return *error;
    switch (file.error()) {
    case QFileDevice::PermissionsError: return permissionDenied();
    case QFileDevice::ResourceError: return diskFull();
    case QFileDevice::OpenError: return pathFileAccess();
    default: return ioError();
    }
}

}
