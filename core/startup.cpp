#include "core/startup.h"

#include "core/fileowner.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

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

// Copies `from` byte for byte into a temporary file beside `to`, which then
// replaces `to`; false, with `to` untouched, when anything fails.
static bool copyThroughTemporary(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    // A copy: the owner, group and permissions of the list itself.
    fileowner::copyFrom(target.handle(), from, true);
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = source.read(buffer, sizeof buffer);
        if (n < 0)
            return false;   // the temporary file is discarded
        if (n == 0)
            break;
        if (target.write(buffer, n) != n)
            return false;
    }
    return target.commit();
}

void backupHostList(const Module1 &m)
{
    const QString backup = m.fichier(QStringLiteral("ips_anc.txt"));
    const QString list = m.fichier(QStringLiteral("ips.txt"));
    if (QFile::exists(list))
        (void)copyThroughTemporary(list, backup);
    else
        QFile::remove(backup);   // the backup is of the list as it stands: none
}

}
