#include "hosts/hostlistfile.h"

#include "core/fileowner.h"
#include "core/textfile.h"

#include <QFile>
#include <QSaveFile>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace hostlistfile {

namespace {

// True when the open file is the file at `path` itself, not a temporary
// file beside it: the list is being rewritten in place.
bool isFileItself([[maybe_unused]] int fd, [[maybe_unused]] const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat open {};
    struct stat named {};
    return fd >= 0 && ::fstat(fd, &open) == 0
        && ::stat(QFile::encodeName(path).constData(), &named) == 0
        && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
#else
    return false;
#endif
}

// Writes `bytes` back as the whole content of the open file, as well as it
// can: the space the new content failed to find is the old content's own.
void putBack([[maybe_unused]] int fd, [[maybe_unused]] const QByteArray &bytes)
{
#ifdef Q_OS_UNIX
    if (::ftruncate(fd, 0) != 0)
        return;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), done);
        if (n <= 0)
            return;
        done += n;
    }
#endif
}

}

QString toRow(const QString &fileLine)
{
    QString row = fileLine;
    row.replace(u';', separateur);
    return row;
}

QString toFileForm(const QString &row)
{
    // QString::replace scans from the left and resumes after each match, so
    // runs of three tabs never overlap.
    QString line = row;
    line.replace(separateur, QStringLiteral(";"));
    return line;
}

QString newEntry(const QString &ip, const QString &desc)
{
    return ip + u';' + desc;
}

MaybeError readEntries(const QString &path, QStringList &lines)
{
    lines.clear();
    if (!QFile::exists(path))
        return std::nullopt;
    // The error is told from errno when the open fails; start from a clean one
    // so that a stale value cannot name the wrong error.
    errno = 0;
    QStringList all;
    if (auto error = textfile::readLines(path, all))
        return error;
    for (const QString &line : std::as_const(all))
        if (line.size() >= 2)
            lines.append(line);
    return std::nullopt;
}

QString singleLine(const QString &text)
{
    if (!text.contains(u'\r') && !text.contains(u'\n'))
        return text;
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            line += u' ';
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else {
            line += c;
        }
    }
    return line;
}

MaybeError save(const QString &path, const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines) {
        // A line break inside an entry would cut it in two in the file.
        bytes += textfile::encode(singleLine(line));
        bytes += "\r\n";
    }
    // Kept in case the list must be rewritten in place: opening it so empties it.
    QByteArray previous;
    const bool hadPrevious = !textfile::readAll(path, previous);
    errno = 0;
    QSaveFile file(path);
    // A folder we may not create files in still lets us rewrite a list we
    // may write to: then the file is rewritten in place.
    file.setDirectWriteFallback(true);
    // Unbuffered, so that a failing write reports at once, while errno
    // still tells why.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return runerror::fromFile(file);
    fileowner::copyFrom(file.handle(), path);
    errno = 0;
    if (file.write(bytes) != bytes.size()) {
        // A temporary file is simply discarded; a list rewritten in place
        // gets its previous content back.
        const RunError error = runerror::fromFile(file);
        if (hadPrevious && isFileItself(file.handle(), path))
            putBack(file.handle(), previous);
        return error;
    }
    if (!file.commit())
        return runerror::fromFile(file);
    return std::nullopt;
}

}
