#include "log/eventlog.h"

#include "core/textfile.h"

#include <QLocale>
#include <QRegularExpression>

namespace eventlog {

QString formatDate(const QDate &date)
{
    return QLocale().toString(date, QLocale::ShortFormat);
}

QString formatTime(const QTime &time)
{
    // A QTime has no zone, and the log line must carry none: drop the zone
    // fields ("t", "tt", ...) of the long format and the blanks around them.
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    static const QRegularExpression zone(QStringLiteral("\\s*\\(?t+\\)?\\s*"));
    format.replace(zone, QStringLiteral(" "));
    return QLocale().toString(time, format.trimmed());
}

static QString stamped(Clock &clock, const QString &head)
{
    const QDate date = clock.currentDate();
    const QTime time = clock.currentTime();
    return head + formatDate(date) + QStringLiteral(" à ") + formatTime(time) + u']';
}

QString startLine(Clock &clock)
{
    return stamped(clock, QStringLiteral("[Démarrage de Sentello le "));
}

QString checkingLine(Clock &clock)
{
    return stamped(clock, QStringLiteral("[Démarrage des vérifications le "));
}

QString stopLine(Clock &clock)
{
    return stamped(clock, QStringLiteral("[Arrêt du programme le "));
}

QString changeLine(Clock &clock, const t_machine &machine, const QString &ancien,
                   const QString &nouveau)
{
    return stamped(clock, QStringLiteral("[")) + QStringLiteral(" IP: ") + machine.ip
        + QStringLiteral(" (") + machine.desc + QStringLiteral(") Change de ") + ancien
        + QStringLiteral(" à ") + nouveau;
}

QString path(const Module1 &m)
{
    return m.fichier(QStringLiteral("ips.log"));
}

MaybeError ecrire_log(const Module1 &m, const QString &line)
{
    return textfile::appendLine(path(m), line);
}

}
