#include "log/eventlog.h"

#include "core/textfile.h"
#include "log/logline.h"

#include <QLocale>
#include <utility>

namespace eventlog {

QString formatDate(const QDate &date)
{
    return QLocale().toString(date, QLocale::ShortFormat);
}

// Characters that tie a zone field to the rest of a format: "HH:mm:ss t",
// "HH:mm:ss (t)", "h:mm:ss AP, t", "APh:mm:ss [t]", "t HH:mm:ss".
static bool joinsZone(QChar c)
{
    return c.isSpace() || c == u',' || c == u'(' || c == u')' || c == u'[' || c == u']';
}

QString timeFormatWithoutZone(const QString &format)
{
    QString result;
    bool quoted = false;   // inside '...', where a "t" is plain text
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        if (c == u'\'')
            quoted = !quoted;
        if (quoted || c != u't') {
            result += c;
            ++i;
            continue;
        }
        bool blank = false;
        while (!result.isEmpty() && joinsZone(result.back())) {
            blank = blank || result.back().isSpace();
            result.chop(1);
        }
        while (i < format.size() && format.at(i) == u't')
            ++i;
        while (i < format.size() && joinsZone(format.at(i))) {
            blank = blank || format.at(i).isSpace();
            ++i;
        }
        // A zone between two other fields leaves one blank between them.
        if (blank && !result.isEmpty() && i < format.size())
            result += u' ';
    }
    return result;
}

QString formatTime(const QTime &time)
{
    // A QTime has no zone, and the log line must carry none.
    const QLocale locale;
    return locale.toString(time, timeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat)));
}

// The clock is read twice, the date first, then the time.
static std::pair<QString, QString> now(Clock &clock)
{
    const QDate date = clock.currentDate();
    const QTime time = clock.currentTime();
    return {formatDate(date), formatTime(time)};
}

QString startLine(Clock &clock)
{
    const auto [date, time] = now(clock);
    return logline::runLine(logline::Kind::Start, date, time);
}

QString checkingLine(Clock &clock)
{
    const auto [date, time] = now(clock);
    return logline::runLine(logline::Kind::Checking, date, time);
}

QString stopLine(Clock &clock)
{
    const auto [date, time] = now(clock);
    return logline::runLine(logline::Kind::Stop, date, time);
}

QString changeLine(Clock &clock, const t_machine &machine, const QString &ancien,
                   const QString &nouveau)
{
    const auto [date, time] = now(clock);
    return logline::changeLine(date, time, machine.ip, machine.desc, ancien, nouveau);
}

QString path(const Module1 &m)
{
    return m.fichier(QStringLiteral("ips.log"));
}

MaybeError ecrire_log(const Module1 &m, const QString &line)
{
    return textfile::appendLine(path(m), line);
}

MaybeError vider_log(const Module1 &m)
{
    return textfile::truncate(path(m));
}

}
