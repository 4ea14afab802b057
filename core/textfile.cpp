#include "core/textfile.h"

#include "core/regularfile.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <cerrno>

namespace textfile {

QString decode(const QByteArray &bytes)
{
    QStringDecoder decoder("windows-1252");
    return decoder.decode(bytes);
}

namespace {

// The byte of every character Windows-1252 can hold, built from the decoder
// so that encoding is its exact inverse.
class Windows1252Table {
public:
    Windows1252Table()
    {
        QStringDecoder decoder("windows-1252");
        for (int byte = 0; byte < 256; ++byte) {
            const char c = char(byte);
            const QString decoded = decoder.decode(QByteArrayView(&c, 1));
            if (decoded.size() != 1)
                continue;
            const char16_t unit = decoded.at(0).unicode();
            if (unit == QChar::ReplacementCharacter || (unit == 0x1A && byte != 0x1A))
                continue;
            bytes_.insert(unit, char(byte));
        }
    }
    // '?' for a character the code page lacks, as Windows writes it.
    char byteOf(QChar character) const { return bytes_.value(character.unicode(), '?'); }

private:
    QHash<char16_t, char> bytes_;
};

}

QByteArray encode(const QString &text)
{
    static const Windows1252Table table;
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A pair of surrogates is one character, and one "?".
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        bytes += table.byteOf(c);
    }
    return bytes;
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
    // The error is told from errno; start from a clean one so that a value
    // left by an earlier call cannot name the wrong error.
    QFile file;
    if (MaybeError error = regularfile::open(file, path, QIODevice::ReadOnly))
        return error;
    errno = 0;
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

// What must come before a new line so that it starts on a line of its own:
// nothing after a line end, the LF of a CR left alone, or a whole CR LF.
static QByteArray lineBreakBefore(QFile &file)
{
    const qint64 size = file.size();
    if (size == 0 || !file.seek(size - 1))
        return {};
    char last = 0;
    if (!file.getChar(&last) || last == '\n')
        return {};
    return last == '\r' ? QByteArray("\n") : QByteArray("\r\n");
}

MaybeError appendLine(const QString &path, const QString &line)
{
    QFile file;
    // Read access only serves to look at the last byte; a log we may only
    // write to is appended to all the same.
    if (regularfile::open(file, path, QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)) {
        if (MaybeError error =
                regularfile::open(file, path, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return error;
    }
    const qint64 before = file.size();
    QByteArray bytes;
    if (file.isReadable())
        bytes = lineBreakBefore(file);
    bytes += encode(line) + "\r\n";
    errno = 0;
    if (file.write(bytes) != bytes.size()) {
        // A line is written whole or not at all: cut off what part of it
        // went in, so that the next line does not carry it.
        const RunError error = runerror::fromFile(file);
        file.resize(before);
        return error;
    }
    file.close();
    return std::nullopt;
}

MaybeError createIfMissing(const QString &path)
{
    if (QFile::exists(path))
        return std::nullopt;
    errno = 0;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return runerror::fromFile(file);
    return std::nullopt;
}

MaybeError truncate(const QString &path)
{
    QFile file;
    return regularfile::open(file, path, QIODevice::WriteOnly | QIODevice::Truncate);
}

}
