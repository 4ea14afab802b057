// The host list reader on any bytes: ips.txt as the main window loads it and
// as the editor reads it. A file line is "address;description"; a line
// without ";" stops the load, and file and editor forms convert both ways.
#include "hosts/hostlist.h"
#include "hosts/hostlistfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir dir;
    Module1 m;
    m.chemin = dir.path() + u'/';
    const QString path = m.fichier(QStringLiteral("ips.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();

    const hostlist::LoadResult loaded = hostlist::load(m);
    if (loaded.rows > m.tab_ip.size() || m.tab_ip.size() > loaded.rows + 1)
        std::abort();
    for (int i = 0; i < loaded.rows; ++i) {
        const t_machine &machine = m.tab_ip.at(i);
        if (machine.ip.contains(u';') || !machine.etat.isEmpty())
            std::abort();
    }

    QStringList lines;
    if (!hostlistfile::readEntries(path, lines)) {
        for (const QString &line : std::as_const(lines)) {
            if (line.size() < 2)
                std::abort();
            // Lines without tabs go to the editor and back unchanged.
            if (!line.contains(u'\t') && hostlistfile::toFileForm(hostlistfile::toRow(line)) != line)
                std::abort();
        }
    }
    return 0;
}
