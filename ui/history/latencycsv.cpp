/*
 * Builds the export table for one machine: a header line, then one line per point with its date,
 * kind, counts and round trips, encoded by csvtext::lines.
 */
#include "ui/history/latencycsv.h"

#include "core/csvtext.h"
#include "log/history.h"

#include <QLocale>

namespace latencycsv {

QByteArray csv(const QString &ip, const QString &desc, const QList<storereading::Point> &points)
{
    // The default locale formats the numbers, so their separators follow the user's settings.
    const QLocale locale;
    QList<QStringList> lines{{QStringLiteral("IP"), QStringLiteral("Description"), QStringLiteral("Date"),
                              QStringLiteral("Durée"), QStringLiteral("Vérifications"),
                              QStringLiteral("Réponses"), QStringLiteral("Minimum (ms)"),
                              QStringLiteral("Moyenne (ms)"), QStringLiteral("Maximum (ms)"),
                              QStringLiteral("Seconde demande")}};
    for (const storereading::Point &p : points) {
        // With no answer, the minimum, mean and maximum cells stay empty rather than showing
        // zeros. A nonzero spanMs marks a folded hour, whose mean gets one decimal and whose last
        // cell stays empty; a single check shows a whole-number mean and "oui" or "non".
        const bool any = p.answered > 0;
        lines.append({ip, desc, history::dateTimeText(p.time),
                      p.spanMs ? QStringLiteral("1 h") : QStringLiteral("vérification"),
                      locale.toString(p.checks), locale.toString(p.answered),
                      any ? locale.toString(p.minMs) : QString(),
                      any ? locale.toString(p.meanMs, 'f', p.spanMs ? 1 : 0) : QString(),
                      any ? locale.toString(p.maxMs) : QString(),
                      p.spanMs ? QString() : p.askedAgain ? QStringLiteral("oui") : QStringLiteral("non")});
    }
    return csvtext::lines(lines);
}

}
