// The texts of the history: the table's cells, availability, durations and
// dates in the user's settings, and the table as CSV for a spreadsheet.
#include "log/history.h"

#include "core/csvtext.h"
#include "log/eventlog.h"

#include <QDateTime>
#include <QLocale>

namespace history {

QString availabilityText(const Row &row)
{
    const std::optional<qint64> perMille = availabilityPerMille(row);
    if (!perMille)
        return QStringLiteral("—");
    // The per-mille value divided by ten gives a percent with one decimal in the user's number
    // format, e.g. 995 gives "99,5 %" with French settings.
    return QLocale().toString(double(*perMille) / 10.0, 'f', 1) + QStringLiteral(" %");
}

QString durationText(qint64 ms)
{
    // Negative durations count as zero; milliseconds are cut to whole seconds, so 59 999 ms shows
    // as "59 s".
    const qint64 s = std::max<qint64>(0, ms) / 1000;
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (s < 60)
        return QStringLiteral("%1 s").arg(s);
    if (s < 3600)
        return QStringLiteral("%1 min %2 s").arg(s / 60).arg(two(s % 60));
    if (s < 86400)
        return QStringLiteral("%1 h %2 min").arg(s / 3600).arg(two(s % 3600 / 60));
    return QStringLiteral("%1 j %2 h").arg(s / 86400).arg(two(s % 86400 / 3600));
}

QString dateTimeText(std::optional<qint64> when)
{
    if (!when)
        return {};
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(*when);
    // Uses the same date and time formats as log lines, so the last change reads like its line in
    // ips.log.
    return eventlog::formatDate(t.date()) + u' ' + eventlog::formatTime(t.time());
}

QString unreadableText(qsizetype count)
{
    // Zero or a negative count gives no text at all.
    if (count <= 0)
        return {};
    if (count == 1)
        return QStringLiteral("1 ligne illisible");
    return QStringLiteral("%1 lignes illisibles").arg(count);
}

QString cellText(const Row &row, int column)
{
    switch (column) {
    case 0:
        return row.ip;
    case 1:
        return row.desc;
    case 2:
        return availabilityText(row);
    case 3:
        return QString::number(row.outages.size());
    case 4:
        return durationText(row.downMs);
    case 5:
        // With no outage the longest is a dash, not "0 s".
        return row.outages.isEmpty() ? QStringLiteral("—") : durationText(row.longestMs);
    case 6:
        return dateTimeText(row.lastChange);
    }
    return {};
}

QByteArray csv(const QList<Row> &rows)
{
    // The titles come first, and each row gets one field per title, in cellText's column order.
    QList<QStringList> lines{columnTitles};
    for (const Row &row : rows) {
        QStringList fields;
        for (int c = 0; c < columnTitles.size(); ++c)
            fields << cellText(row, c);
        lines.append(fields);
    }
    return csvtext::lines(lines);
}

}
