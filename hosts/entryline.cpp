/*
 * Cuts an ips.txt entry line at its first ";" into address and description, and joins them back
 * the same way.
 */
#include "hosts/entryline.h"

namespace entryline {

std::optional<Entry> split(const QString &line)
{
    const qsizetype p = line.indexOf(u';');
    if (p < 0)
        return std::nullopt;
    return Entry{line.left(p), line.mid(p + 1)};
}

QString addressOf(const QString &line)
{
    const qsizetype p = line.indexOf(u';');
    return p < 0 ? line : line.left(p);
}

QString join(const QString &ip, const QString &desc)
{
    return ip + u';' + desc;
}

}
