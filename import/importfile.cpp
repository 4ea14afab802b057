#include "import/importfile.h"

#include "core/regularfile.h"
#include "core/textfile.h"

#include <QFile>
#include <QStringDecoder>
#include <cerrno>

namespace importfile {

namespace {

// The text of the bytes: after a byte-order mark in its encoding (a
// spreadsheet's "Unicode text" is UTF-16 with one), else UTF-8 when valid,
// else Windows-1252. Nothing when the bytes are no text: a NUL, or UTF-16
// that does not decode.
std::optional<QString> decoded(const QByteArray &bytes)
{
    std::optional<QStringDecoder::Encoding> marked;
    qsizetype markSize = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        marked = QStringDecoder::Utf8;
        markSize = 3;
    } else if (bytes.startsWith("\xFF\xFE")) {
        marked = QStringDecoder::Utf16LE;
        markSize = 2;
    } else if (bytes.startsWith("\xFE\xFF")) {
        marked = QStringDecoder::Utf16BE;
        markSize = 2;
    }
    QString text;
    // Half a UTF-16 character at the end: cut, or no UTF-16 at all.
    if (marked && *marked != QStringDecoder::Utf8 && (bytes.size() - markSize) % 2 != 0)
        return std::nullopt;
    if (marked) {
        QStringDecoder decoder(*marked, QStringDecoder::Flag::Stateless);
        text = decoder.decode(QByteArrayView(bytes).sliced(markSize));
        // A UTF-8 mark before bytes that are not UTF-8 is a stray mark;
        // UTF-16 that does not decode is not UTF-16 text.
        if (decoder.hasError()) {
            if (*marked != QStringDecoder::Utf8)
                return std::nullopt;
            text = textfile::decode(bytes.mid(markSize));
        }
    } else {
        // In UTF-8 or Windows-1252 a NUL byte is a NUL character: checked
        // below, once decoded.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(bytes);
        if (utf8.hasError())
            text = textfile::decode(bytes);
    }
    if (text.contains(QChar(0)))
        return std::nullopt;
    return text;
}

// The first line (from 1) longer than maxLineBytes characters, 0 when none.
int firstLongLine(const QString &text)
{
    int line = 1;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text.at(i) != u'\n')
            continue;
        if (i - start > maxLineBytes)
            return line;
        ++line;
        start = i + 1;
    }
    return 0;
}

}

Read read(const QString &path)
{
    Read result;
    QFile file(path);
    errno = 0;
    if ((result.error = regularfile::open(file, path, QIODevice::ReadOnly))) {
        result.status = Read::Status::Error;
        return result;
    }
    if (file.size() > maxBytes) {
        result.status = Read::Status::TooLarge;
        return result;
    }
    // One byte more than allowed tells a file that grew since.
    const QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes) {
        result.status = Read::Status::TooLarge;
        return result;
    }
    const std::optional<QString> text = decoded(bytes);
    if (!text) {
        result.status = Read::Status::NotText;
        return result;
    }
    if (const int line = firstLongLine(*text)) {
        result.status = Read::Status::LongLine;
        result.line = line;
        return result;
    }
    result.text = *text;
    return result;
}

}
