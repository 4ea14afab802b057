/*
 * Appends the entries of ips.txt to m.tab_ip, skipping lines isEntry rejects; a missing list is
 * created empty and loads nothing. The result holds the rows added, or the error and the 1-based
 * line where loading stopped, with earlier rows left in place.
 */
#include "hosts/hostlist.h"

#include "core/textfile.h"
#include "hosts/entryline.h"

#include <QFile>

namespace hostlist {

LoadResult load(Module1 &m)
{
    LoadResult result;
    const QString path = m.fichier(QStringLiteral("ips.txt"));
    if (!QFile::exists(path)) {
        result.error = textfile::createIfMissing(path);
        return result;
    }
    QStringList lines;
    if ((result.error = textfile::readLines(path, lines)))
        return result;

    for (qsizetype number = 0; number < lines.size(); ++number) {
        const QString &line = lines.at(number);
        if (!isEntry(line))
            continue;
        // Checked before appending: the first entry beyond maxMachines stops the load with
        // overflow.
        if (m.tab_ip.size() >= maxMachines) {
            result.error = runerror::overflow();
            result.line = int(number + 1);
            return result;
        }
        m.tab_ip.append(t_machine{});
        std::optional<entryline::Entry> entry = entryline::split(line);
        if (!entry) {
            result.error = runerror::invalidArgument();
            result.line = int(number + 1);
            return result;
        }
        t_machine &machine = m.tab_ip.last();
        machine.ip = std::move(entry->ip);
        machine.desc = std::move(entry->desc);
        ++result.rows;
    }
    return result;
}

}
