// The texts of the history: the table's cells, availability, durations and
// dates in the user's settings, and the table as CSV for a spreadsheet.
#include "log/history.h"

#include "log/eventlog.h"

#include <QDateTime>
#include <QLocale>

namespace history {

std::optional<qint64> availabilityPerMille(const Row &row)
{
    const qint64 known = row.upMs + row.downMs;
    if (known <= 0)
        return std::nullopt;
    return row.upMs * 1000 / known;
}

QString availabilityText(const Row &row)
{
    const std::optional<qint64> perMille = availabilityPerMille(row);
    if (!perMille)
        return QStringLiteral("—");
    return QLocale().toString(double(*perMille) / 10.0, 'f', 1) + QStringLiteral(" %");
}

QString durationText(qint64 ms)
{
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
    return eventlog::formatDate(t.date()) + u' ' + eventlog::formatTime(t.time());
}

QString unreadableText(qsizetype count)
{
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
        return row.outages.isEmpty() ? QStringLiteral("—") : durationText(row.longestMs);
    case 6:
        return dateTimeText(row.lastChange);
    }
    return {};
}

// A spreadsheet runs a cell that starts so as a formula: a description like
// "=HYPERLINK(…)" in ips.txt would become a live link.
static bool startsFormula(QChar c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@';
}

// Where a reader that ignores our quotes, or splits at another character
// than ours, starts a new cell: a spreadsheet set to ',' reads "x,=1+1"
// inside a quoted field as a cell "=1+1".
static bool endsCell(QChar c)
{
    return c == u';' || c == u',' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The text with a "'" before every formula start a reader could see at the
// start of a cell, blanks skipped: at the field's start, where a field
// starting with a tab or a carriage return gets one as well (a spreadsheet
// drops those before it reads), and after every character that ends a cell
// for some reader. The program's own texts (numbers, durations, dates, "—")
// have none of these.
static QString neutralised(const QString &text, bool *changed)
{
    QString out;
    out.reserve(text.size() + 1);
    *changed = false;
    bool cellStart = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (cellStart && (startsFormula(c) || (i == 0 && (c == u'\t' || c == u'\r')))) {
            out += u'\'';
            *changed = true;
        }
        out += c;
        if (endsCell(c))
            cellStart = true;
        else if (c != u' ')
            cellStart = false;
    }
    return out;
}

// Every field goes through here. Quoted as RFC 4180 says, for ';' and for
// ',' alike (a spreadsheet in a locale whose separator is ',' opens the same
// file), and once neutralised, so that the quotes never stand before a
// formula.
static QByteArray csvField(const QString &text)
{
    bool formula = false;
    QByteArray field = neutralised(text, &formula).toUtf8();
    if (formula || field.contains(';') || field.contains(',') || field.contains('"') || field.contains('\r')
        || field.contains('\n')) {
        field.replace("\"", "\"\"");
        field = '"' + field + '"';
    }
    return field;
}

QByteArray csvLines(const QList<QStringList> &lines)
{
    QByteArray out("\xEF\xBB\xBF");   // spreadsheets take UTF-8 for their own only with it
    for (const QStringList &fields : lines) {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i)
                out += ';';
            out += csvField(fields[i]);
        }
        out += "\r\n";
    }
    return out;
}

QByteArray csv(const QList<Row> &rows)
{
    QList<QStringList> lines{columnTitles};
    for (const Row &row : rows) {
        QStringList fields;
        for (int c = 0; c < columnTitles.size(); ++c)
            fields << cellText(row, c);
        lines.append(fields);
    }
    return csvLines(lines);
}

}
