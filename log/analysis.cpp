#include "log/analysis.h"

#include "core/textfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace analysis {

namespace {

// Finds the next occurrence of one byte from a position on. The position
// found is kept and reused until the scan passes it, so each byte of the text
// is searched at most once per kind of line end, whatever the mix of ends.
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

qsizetype lineEnd(const char *data, qsizetype size, qsizetype start)
{
    NextByte cr(data, size, '\r');
    NextByte lf(data, size, '\n');
    return std::min(cr.from(start), lf.from(start));
}

bool endsWith(const char *line, qsizetype length, const char *ending, qsizetype endingLength)
{
    return length >= endingLength
        && std::memcmp(line + length - endingLength, ending, size_t(endingLength)) == 0;
}

enum class Kind { Erreur, Ok };

// Calls onEntry(kind, lineStart) for each change line in file order. Stops at
// a matching line too short to cut and returns false; true at the end.
template <typename OnEntry>
bool forEachEntry(const QByteArray &text, OnEntry onEntry)
{
    const char *data = text.constData();
    const qsizetype size = text.size();
    NextByte nextCr(data, size, '\r');
    NextByte nextLf(data, size, '\n');
    qsizetype start = 0;
    while (start < size) {
        const qsizetype end = std::min(nextCr.from(start), nextLf.from(start));
        const qsizetype length = end - start;
        const char *line = data + start;
        const bool erreur = endsWith(line, length, "erreur", 6);
        if (erreur || endsWith(line, length, "ok", 2)) {
            // Only a line edited by hand is too short to lose its ending.
            if (length < cutLength)
                return false;
            onEntry(erreur ? Kind::Erreur : Kind::Ok, start);
        }
        start = end + 1;
        if (end + 1 < size && data[end] == '\r' && data[end + 1] == '\n')
            ++start;
    }
    return true;
}

}

Result analyseText(QByteArray text)
{
    Result result;
    result.text = std::move(text);
    // Counted first, so that each list is allocated once at its exact size:
    // growing a list of a million entries step by step costs more than
    // scanning the text twice.
    qsizetype counts[2] = {0, 0};
    forEachEntry(result.text, [&](Kind kind, qsizetype) { ++counts[int(kind)]; });
    result.erreurs.reserve(counts[int(Kind::Erreur)]);
    result.oks.reserve(counts[int(Kind::Ok)]);
    const bool complete = forEachEntry(result.text, [&](Kind kind, qsizetype start) {
        (kind == Kind::Erreur ? result.erreurs : result.oks).append(start);
    });
    if (!complete)
        result.error = runerror::invalidArgument();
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
    // Reading leaves room to grow at the end of the buffer; the text is kept
    // as long as the panel shows it, so give that room back.
    bytes.squeeze();
    return analyseText(std::move(bytes));
}

QString entryText(const QByteArray &text, qsizetype lineStart)
{
    if (lineStart < 0 || lineStart >= text.size())
        return {};
    const qsizetype length = lineEnd(text.constData(), text.size(), lineStart) - lineStart;
    if (length <= cutLength)
        return {};
    return textfile::decode(
        QByteArray::fromRawData(text.constData() + lineStart, length - cutLength));
}

}
