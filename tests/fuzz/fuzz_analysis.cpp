// The log analysis on any bytes: every entry it lists starts a line of the
// text, in file order, and can be cut and shown.
#include "log/analysis.h"

#include <cstdint>
#include <cstdlib>

static void checkEntries(const analysis::Result &result, const QList<qsizetype> &starts)
{
    qsizetype previous = -1;
    for (const qsizetype start : starts) {
        if (start <= previous || start < 0 || start >= result.text.size())
            std::abort();
        if (start > 0 && result.text.at(start - 1) != '\n' && result.text.at(start - 1) != '\r')
            std::abort();
        (void)analysis::entryText(result.text, start);
        previous = start;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const analysis::Result result = analysis::analyseText(text);
    if (result.text != text)
        std::abort();
    checkEntries(result, result.erreurs);
    checkEntries(result, result.oks);
    return 0;
}
