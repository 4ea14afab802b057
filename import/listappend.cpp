/*
 * Copies `current`, then appends each entry whose address is not yet in a set seeded from the
 * current lines and grown as entries go in, so repeats among the entries also count as listed
 * meanwhile.
 */
#include "import/listappend.h"

#include "hosts/entryline.h"
#include "hosts/hostlist.h"
#include "hosts/hostlistfile.h"

#include <QSet>

namespace listappend {

Result appended(const QStringList &current, const QList<importplan::Entry> &entries)
{
    Result result;
    result.lines = current;
    QSet<QString> listed;
    for (const QString &entry : current)
        listed.insert(entryline::addressOf(entry));
    for (const importplan::Entry &entry : entries) {
        if (listed.contains(entry.ip)) {
            ++result.listedMeanwhile;
            continue;
        }
        listed.insert(entry.ip);
        result.lines << hostlistfile::newEntry(entry.ip, entry.desc);
        ++result.added;
    }
    // All or nothing: past the size nothing is appended, yet `added` still counts them.
    if (result.lines.size() > hostlist::maxMachines) {
        result.tooMany = true;
        result.lines = current;
    }
    return result;
}

}
