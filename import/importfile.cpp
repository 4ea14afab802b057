#include "import/importfile.h"

#include "core/regularfile.h"
#include "core/textfile.h"

#include <QFile>
#include <QStringDecoder>
#include <cerrno>

namespace importfile {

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
    if (bytes.contains('\0')) {
        result.status = Read::Status::NotText;
        return result;
    }
    int line = 1;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes.at(i) != '\n')
            continue;
        if (i - start > maxLineBytes) {
            result.status = Read::Status::LongLine;
            result.line = line;
            return result;
        }
        ++line;
        start = i + 1;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = textfile::decode(bytes);
    else if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    result.text = text;
    return result;
}

}
