#include "store/storeerror.h"

QString StoreError::text() const
{
    QString why;
    switch (kind) {
    case Kind::CannotOpen:
        why = QStringLiteral("impossible d'ouvrir %1 (%2)").arg(file, detail);
        break;
    case Kind::Unsafe:
        why = QStringLiteral("%1 est refusé (%2)").arg(file, detail);
        break;
    case Kind::Locked:
        why = QStringLiteral("%1 est verrouillé par un autre programme").arg(file);
        break;
    case Kind::Corrupt:
        why = QStringLiteral("%1 est endommagé").arg(file);
        break;
    case Kind::DiskFull:
        why = QStringLiteral("le disque de %1 est plein").arg(file);
        break;
    case Kind::Other:
        why = QStringLiteral("erreur sur %1 (%2)").arg(file, detail);
        break;
    }
    return QStringLiteral("Résultats des vérifications non enregistrés : %1 ; les vérifications et "
                          "ips.log continuent.")
        .arg(why);
}
