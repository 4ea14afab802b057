#include "log/analysis.h"

#include "core/regularfile.h"
#include "core/textfile.h"

#include <QFile>

#include <algorithm>
#include <new>
#include <cerrno>
#include <cstring>
#ifdef __linux__
#include <sys/mman.h>
#endif

namespace analysis {

namespace {

// Asks for 2 MB pages over the whole 2 MB blocks of a buffer about to be
// filled: a few dozen page faults instead of thousands of 4 kB ones, which
// is most of what filling a fresh buffer costs. Only advice; elsewhere
// nothing is done.
void preferHugePages(const void *data, qsizetype bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr quintptr huge = quintptr(2) << 20;
    const quintptr begin = (quintptr(data) + huge - 1) & ~(huge - 1);
    const quintptr end = (quintptr(data) + quintptr(bytes)) & ~(huge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

bool endsWith(const char *line, qsizetype length, const char *ending, qsizetype endingLength)
{
    return length >= endingLength
        && std::memcmp(line + length - endingLength, ending, size_t(endingLength)) == 0;
}

}

bool Splitter::line(const char *data, qsizetype length)
{
    using logline::erreurText;
    using logline::okText;
    const bool erreur = endsWith(data, length, erreurText.data(), qsizetype(erreurText.size()));
    if (!erreur && !endsWith(data, length, okText.data(), qsizetype(okText.size())))
        return true;
    // Only a line edited by hand is too short to lose its ending.
    if (length < cutLength)
        return false;
    (erreur ? result_.erreurs : result_.oks).append(result_.entries.size());
    result_.entries.append(data, length - cutLength).append('\n');
    return true;
}

bool Splitter::feed(QByteArrayView bytes)
{
    if (stopped_)
        return false;
    if (!lines_.feed(bytes, [this](QByteArrayView l) { return line(l.data(), l.size()); }))
        stopped_ = true;
    return !stopped_;
}

void Splitter::reserve(qsizetype textBytes)
{
    // Every entry is shorter than its line, and a matching line takes at
    // least cutLength + 1 bytes; what is reserved and never written costs
    // address space only, and finish() gives it back. Past a cap the room
    // grows as entries come instead: a log of several gigabytes, mostly of
    // other lines, must not fail for room it would never use.
    textBytes = std::min(textBytes, maxReservedBytes);
    result_.entries.reserve(textBytes);
    preferHugePages(result_.entries.constData(), textBytes);
    const qsizetype most = textBytes / (cutLength + 1) + 1;
    for (QList<qsizetype> *starts : {&result_.erreurs, &result_.oks}) {
        starts->reserve(most);
        preferHugePages(starts->constData(), most * qsizetype(sizeof(qsizetype)));
    }
}

Result Splitter::finish(bool endOfText)
{
    if (endOfText && !stopped_ && !lines_.finish([this](QByteArrayView l) { return line(l.data(), l.size()); }))
        stopped_ = true;
    if (stopped_)
        result_.error = runerror::invalidArgument();
    // The entries are kept as long as the panel shows them: give back the
    // room left for growth (shrunk in place). The lists of offsets are left
    // as they are: squeezing copies them, and the room never written takes
    // no memory, only address space.
    result_.entries.squeeze();
    return std::move(result_);
}

Result analyseText(QByteArrayView text)
{
    Splitter splitter;
    splitter.feed(text);
    return splitter.finish();
}

Result analyse(const QString &path, const std::atomic<bool> &cancelled)
{
    QFile file;
    if (MaybeError error = regularfile::open(file, path, QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        Result failed;
        failed.error = std::move(error);
        return failed;
    }
    // This runs on a thread of its own: memory running out there would end
    // the program. The log is then one that cannot be read, said as such.
    try {
        Splitter splitter;
        // The log may still grow while it is read: the room then grows too.
        splitter.reserve(file.size());
        QByteArray piece(LineSplitter::pieceSize, Qt::Uninitialized);
        for (;;) {
            if (cancelled.load(std::memory_order_relaxed))
                return {};
            errno = 0;
            const qint64 read = file.read(piece.data(), LineSplitter::pieceSize);
            if (read < 0) {
                Result partial = splitter.finish(false);
                if (!partial.error)
                    partial.error = runerror::fromFile(file);
                return partial;
            }
            if (read == 0 || !splitter.feed(QByteArrayView(piece.constData(), read)))
                break;
        }
        return splitter.finish();
    } catch (const std::bad_alloc &) {
        Result failed;
        failed.error = runerror::outOfMemory();
        return failed;
    }
}

Result analyse(const QString &path)
{
    const std::atomic<bool> never{false};
    return analyse(path, never);
}

QString entryText(const QByteArray &entries, qsizetype start)
{
    if (start < 0 || start >= entries.size())
        return {};
    const void *end = std::memchr(entries.constData() + start, '\n', size_t(entries.size() - start));
    const qsizetype length =
        (end ? static_cast<const char *>(end) - entries.constData() : entries.size()) - start;
    return textfile::decode(QByteArray::fromRawData(entries.constData() + start, length));
}

}
