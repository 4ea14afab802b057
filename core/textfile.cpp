#include "core/textfile.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace textfile {

QString decode(const QByteArray &bytes)
{
    QStringDecoder decoder("windows-1252");
    return decoder.decode(bytes);
}

QByteArray encode(const QString &text)
{
    QStringEncoder encoder("windows-1252");
    return encoder.encode(text);
}

QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

MaybeError readAll(const QString &path, QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return runerror::fromFile(file);
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return runerror::fromFile(file);
    return std::nullopt;
}

MaybeError readLines(const QString &path, QStringList &lines)
{
    QByteArray bytes;
    if (auto error = readAll(path, bytes))
        return error;
    lines = splitLines(decode(bytes));
    return std::nullopt;
}

MaybeError appendLine(const QString &path, const QString &line)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return runerror::fromFile(file);
    const QByteArray bytes = encode(line) + "\r\n";
    if (file.write(bytes) != bytes.size() || !file.flush())
        return runerror::fromFile(file);
    file.close();
    return std::nullopt;
}

MaybeError createIfMissing(const QString &path)
{
    if (QFile::exists(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return runerror::fromFile(file);
    return std::nullopt;
}

MaybeError truncate(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return runerror::fromFile(file);
    return std::nullopt;
}

}
