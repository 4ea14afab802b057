#include "core/startup.h"

#include <QDir>
#include <QFile>

namespace startup {

QString dataFolder(const QString &programFolder)
{
    QString folder = QDir::fromNativeSeparators(programFolder);
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

void backupHostList(const Module1 &m)
{
    const QString backup = m.fichier(QStringLiteral("ips_anc.txt"));
    QFile::remove(backup);
    const QString list = m.fichier(QStringLiteral("ips.txt"));
    if (QFile::exists(list))
        QFile::copy(list, backup);
}

}
