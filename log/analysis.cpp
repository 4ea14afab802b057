#include "log/analysis.h"

#include "core/textfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace analysis {

namespace {

// Finds the next occurrence of one byte from `from` on. The position found is
// kept and reused until the scan passes it, so each byte of the text is
// searched at most once per kind of line end, whatever the mix of ends.
class NextByte {
public:
    NextByte(const char *data, qsizetype size, char byte) : data_(data), size_(size), byte_(byte) {}

    qsizetype from(qsizetype start)
    {
        if (found_ < start) {
            const void *hit = std::memchr(data_ + start, byte_, size_t(size_ - start));
            found_ = hit ? static_cast<const char *>(hit) - data_ : size_;
        }
        return found_;
    }

private:
    const char *data_;
    qsizetype size_;
    char byte_;
    qsizetype found_ = -1;
};

bool endsWith(const char *line, qsizetype length, const char *ending, qsizetype endingLength)
{
    return length >= endingLength
        && std::memcmp(line + length - endingLength, ending, size_t(endingLength)) == 0;
}

}

Result analyseText(QByteArray text)
{
    Result result;
    result.text = std::move(text);
    const char *data = result.text.constData();
    const qsizetype size = result.text.size();
    NextByte nextCr(data, size, '\r');
    NextByte nextLf(data, size, '\n');

    qsizetype start = 0;
    while (start < size) {
        const qsizetype end = std::min(nextCr.from(start), nextLf.from(start));
        const qsizetype length = end - start;
        const char *line = data + start;

        QList<Span> *list = nullptr;
        if (endsWith(line, length, "erreur", 6))
            list = &result.erreurs;
        else if (endsWith(line, length, "ok", 2))
            list = &result.oks;
        if (list) {
            // Only a line edited by hand is too short to lose its ending.
            if (length < cutLength) {
                result.error = runerror::invalidArgument();
                return result;
            }
            list->append(Span{start, length - cutLength});
        }

        start = end + 1;
        if (end + 1 < size && data[end] == '\r' && data[end + 1] == '\n')
            ++start;
    }
    return result;
}

Result analyse(const QString &path)
{
    QByteArray bytes;
    errno = 0;   // the file error is told apart by the errno of the failing call
    if (MaybeError error = textfile::readAll(path, bytes)) {
        Result failed;
        failed.error = std::move(error);
        return failed;
    }
    return analyseText(std::move(bytes));
}

QString entryText(const QByteArray &text, Span span)
{
    if (span.start < 0 || span.length <= 0 || span.start + span.length > text.size())
        return {};
    return textfile::decode(QByteArray::fromRawData(text.constData() + span.start, span.length));
}

}
