#include "core/startup.h"

#include "core/filereplace.h"
#include "core/textfile.h"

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
    const QString list = m.fichier(QStringLiteral("ips.txt"));
    if (!QFile::exists(list)) {
        QFile::remove(backup);   // the backup is of the list as it stands: none
        return;
    }
    QByteArray bytes;
    if (textfile::readAll(list, bytes))
        return;   // an unreadable list leaves the previous backup
    filereplace::Options options;
    // The name itself: a link found there is replaced, never written through.
    options.links = filereplace::Links::Replace;
    // As the list is saved where the folder takes no new file.
    options.inPlaceWhenFolderIsClosed = true;
    // A copy: the owner, group and permissions of the list itself.
    options.sameOwnerAs = list;
    (void)filereplace::replace(backup, bytes, options);
}

}
