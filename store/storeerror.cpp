/*
 * Turns a Qt SQL error into one of the store's error kinds, and a store error into the sentence
 * shown to the user. storeErrorOf reads the driver's native code and keeps SQLite's primary code
 * to choose Locked, Corrupt, DiskFull or CannotOpen; an unknown code, or one that is not a number,
 * stays Other. text() gives JournalLost and NoWal sentences of their own, and wraps every other
 * kind in one saying the results were not kept while the checks go on.
 */
#include "store/storeerror.h"

#include <QSqlError>

namespace {

// SQLite's primary result codes that say more than "it failed".
enum : int { busy = 5, locked = 6, readOnly = 8, ioError = 10, corrupt = 11, full = 13,
             cantOpen = 14, notADatabase = 26 };

}

MaybeStoreError storeErrorOf(const QString &file, const QSqlError &error)
{
    if (error.type() == QSqlError::NoError)
        return std::nullopt;
    // The detail is the database's own message, or Qt's text when the driver gave none.
    StoreError out{StoreError::Kind::Other, file, error.databaseText().isEmpty() ? error.text()
                                                                                 : error.databaseText()};
    bool known = false;
    // Extended result codes keep the primary code in their low byte: 266 & 0xff gives 10, ioError.
    const int code = error.nativeErrorCode().toInt(&known) & 0xff;
    if (known) {
        switch (code) {
        case busy:
        case locked:
            out.kind = StoreError::Kind::Locked;
            break;
        case corrupt:
        case notADatabase:
            out.kind = StoreError::Kind::Corrupt;
            break;
        case full:
            out.kind = StoreError::Kind::DiskFull;
            break;
        case cantOpen:
        case readOnly:
            out.kind = StoreError::Kind::CannotOpen;
            break;
        // An I/O fault stays Other, so failed() closes the store and it is opened again at the
        // next write.
        case ioError:
        default:
            break;
        }
    }
    return out;
}

QString StoreError::text() const
{
    // Neither of these two kinds lost a check, so neither says the results were not kept.
    if (kind == Kind::JournalLost)
        return QStringLiteral("Le journal %1-wal a été supprimé pendant que le programme écrivait : les "
                              "résultats enregistrés sont dans %1, qui est rouvert avec un journal neuf ; "
                              "les vérifications et ips.log continuent.")
            .arg(file);
    if (kind == Kind::NoWal)
        return QStringLiteral("SQLite refuse le journal écrit en avance (WAL) pour %1 (mode « %2 ») : les "
                              "résultats sont enregistrés avec un journal ordinaire, et la fenêtre "
                              "d'historique peut retarder leur écriture ; les vérifications et ips.log "
                              "continuent.")
            .arg(file, detail);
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
        why = QStringLiteral("%1 est endommagé, il n'est plus écrit ; le déplacer ou le supprimer pour "
                             "repartir d'un fichier neuf").arg(file);
        break;
    case Kind::DiskFull:
        why = QStringLiteral("le disque de %1 est plein").arg(file);
        break;
    // Never reached, since both kinds returned above; listed so that the switch names every kind.
    case Kind::JournalLost:
    case Kind::NoWal:
    case Kind::Other:
        why = QStringLiteral("erreur sur %1 (%2)").arg(file, detail);
        break;
    }
    return QStringLiteral("Résultats des vérifications non enregistrés : %1 ; les vérifications et "
                          "ips.log continuent.")
        .arg(why);
}
