// The log analysis on any bytes: every entry it lists starts an entry of its
// buffer, in file order, and can be shown; and the text read in pieces cut
// anywhere (as a file is read) gives the same result as the text at once.
#include "log/analysis.h"

#include <cstdint>
#include <cstdlib>

static void checkEntries(const analysis::Result &result, const QList<qsizetype> &starts)
{
    qsizetype previous = -1;
    for (const qsizetype start : starts) {
        if (start <= previous || start < 0 || start >= result.entries.size())
            std::abort();
        if (start > 0 && result.entries.at(start - 1) != '\n')
            std::abort();
        (void)analysis::entryText(result.entries, start);
        previous = start;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const analysis::Result whole = analysis::analyseText(text);
    checkEntries(whole, whole.erreurs);
    checkEntries(whole, whole.oks);
    if (whole.entries.count('\n') != whole.erreurs.size() + whole.oks.size())
        std::abort();
    if (!whole.entries.isEmpty() && !whole.entries.endsWith('\n'))
        std::abort();

    // Pieces whose lengths are taken from the text itself (1 to 16 bytes).
    analysis::Splitter splitter;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype length = std::min<qsizetype>(1 + (std::uint8_t(text.at(at)) & 15), text.size() - at);
        splitter.feed(QByteArrayView(text.constData() + at, length));
        at += length;
    }
    const analysis::Result pieces = splitter.finish();
    if (pieces.entries != whole.entries || pieces.erreurs != whole.erreurs || pieces.oks != whole.oks
        || pieces.error != whole.error)
        std::abort();
    return 0;
}
