#include "hosts/hostlistfile.h"

#include "core/filereplace.h"
#include "core/textfile.h"
#include "hosts/entryline.h"
#include "hosts/hostlist.h"

#include <QFile>
#include <cerrno>

namespace hostlistfile {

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
    return entryline::join(ip, desc);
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
        if (hostlist::isEntry(line))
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
    filereplace::Options options;
    // The data folder is the user's own: a link there is theirs, and the
    // file it names is the list.
    options.links = filereplace::Links::Follow;
    options.inPlaceWhenFolderIsClosed = true;
    options.sameOwnerAs = filereplace::finalTarget(path);
    if (const int error = filereplace::replace(path, bytes, options))
        return runerror::fromErrno(error, path);
    return std::nullopt;
}

}
