#include "ui/history/timelineticks.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <optional>

namespace timeline {

namespace {

enum class Unit { Hour, SixHours, Day, TwoDays, Week, Month, Year };
constexpr Unit units[] = {Unit::Hour, Unit::SixHours, Unit::Day, Unit::TwoDays, Unit::Week, Unit::Month, Unit::Year};
constexpr int gap = 6;        // pixels between one label's end and the next label
constexpr int bareTick = 4;   // the closest bare ticks may stand

bool withinADay(Unit unit)
{
    return unit == Unit::Hour || unit == Unit::SixHours;
}

double typicalHours(Unit unit)
{
    switch (unit) {
    case Unit::Hour:
        return 1;
    case Unit::SixHours:
        return 6;
    case Unit::Day:
        return 24;
    case Unit::TwoDays:
        return 48;
    case Unit::Week:
        return 7 * 24;
    case Unit::Month:
        return 30 * 24;
    case Unit::Year:
        break;
    }
    return 365 * 24;
}

// The user's short date without its year ("dd/MM" for "dd/MM/yyyy",
// "MM-dd" for "yyyy-MM-dd").
QString dayMonthFormat(const QLocale &locale)
{
    const QString full = locale.dateFormat(QLocale::ShortFormat);
    QString format = full;
    static const QRegularExpression yearLast(QStringLiteral("[^dMy']*y+[^dMy']*$"));
    static const QRegularExpression yearFirst(QStringLiteral("y+[^dMy']*"));
    format.remove(yearLast.match(format).hasMatch() ? yearLast : yearFirst);
    return format.contains(u'd') && format.contains(u'M') ? format : full;
}

// A midnight is named by its date (its month or year when those are what
// is marked), any other hour by its time.
QString label(const QDateTime &when, Unit unit, const QLocale &locale)
{
    switch (unit) {
    case Unit::Hour:
    case Unit::SixHours:
        if (when.time() != QTime(0, 0))
            return locale.toString(when.time(), QLocale::ShortFormat);
        [[fallthrough]];
    case Unit::Day:
    case Unit::TwoDays:
    case Unit::Week:
        return locale.toString(when.date(), dayMonthFormat(locale));
    case Unit::Month:
        return locale.toString(when.date(), QStringLiteral("MMM yyyy"));
    case Unit::Year:
        break;
    }
    return locale.toString(when.date(), QStringLiteral("yyyy"));
}

// The first day at or after `date` that starts a unit of a day or more.
QDate firstDay(QDate date, Unit unit, const QLocale &locale)
{
    switch (unit) {
    case Unit::Hour:
    case Unit::SixHours:
    case Unit::Day:
        return date;
    case Unit::TwoDays:
        return date.addDays(date.toJulianDay() % 2);
    case Unit::Week:
        return date.addDays((int(locale.firstDayOfWeek()) - date.dayOfWeek() + 7) % 7);
    case Unit::Month:
        return date.day() == 1 ? date : QDate(date.year(), date.month(), 1).addMonths(1);
    case Unit::Year:
        break;
    }
    return date.dayOfYear() == 1 ? date : QDate(date.year() + 1, 1, 1);
}

// The first moment at or after `t` (milliseconds since the epoch, local
// time) that starts a unit.
std::optional<qint64> startAtOrAfter(qint64 t, Unit unit, const QLocale &locale)
{
    QDate day = QDateTime::fromMSecsSinceEpoch(t).date();
    if (withinADay(unit)) {
        const int step = unit == Unit::Hour ? 1 : 6;
        for (int hour = 0; hour < 24; hour += step) {
            const qint64 start = QDateTime(day, QTime(hour, 0)).toMSecsSinceEpoch();
            if (start >= t)
                return start;
        }
        return day.addDays(1).startOfDay().toMSecsSinceEpoch();
    }
    if (day.startOfDay().toMSecsSinceEpoch() < t)
        day = day.addDays(1);
    day = firstDay(day, unit, locale);
    if (!day.isValid())
        return std::nullopt;
    return day.startOfDay().toMSecsSinceEpoch();
}

// Calls `each` with every moment of the period that starts a unit.
template <typename Each>
void starts(history::Period period, Unit unit, const QLocale &locale, Each each)
{
    for (std::optional<qint64> t = startAtOrAfter(period.from, unit, locale); t && *t <= period.to;
         t = startAtOrAfter(*t + 1, unit, locale))
        each(*t);
}

}

QList<Tick> ticks(history::Period period, const QRect &rect, const QFontMetrics &metrics)
{
    if (period.to <= period.from || rect.width() <= 0)
        return {};
    const QLocale locale;
    const double pxPerHour = 3'600'000.0 * rect.width() / double(period.to - period.from);
    const auto x = [&](qint64 when) {
        return rect.left() + int(double(when - period.from) * rect.width() / double(period.to - period.from));
    };
    // The finest unit whose labels fit side by side; years in any case.
    const QDateTime sampleDay = QDateTime::fromMSecsSinceEpoch(period.to).date().startOfDay();
    const auto sampleWidth = [&](Unit unit) {
        int width = metrics.horizontalAdvance(label(sampleDay, unit, locale));
        if (withinADay(unit))
            width = std::max(width, metrics.horizontalAdvance(label(sampleDay.addSecs(12 * 3600), unit, locale)));
        return width;
    };
    Unit labelled = Unit::Year;
    for (Unit unit : units)
        if (typicalHours(unit) * pxPerHour >= sampleWidth(unit) + gap) {
            labelled = unit;
            break;
        }
    // Bare ticks between the labels: hours between the hours marked, else
    // days (or months) when they stand a few pixels apart.
    std::optional<Unit> bare;
    for (Unit unit : units)
        if (unit < labelled && unit != Unit::TwoDays && withinADay(unit) == withinADay(labelled)
            && typicalHours(unit) * pxPerHour >= bareTick) {
            bare = unit;
            break;
        }

    QList<Tick> labels;
    int labelsEnd = rect.left() - gap;
    starts(period, labelled, locale, [&](qint64 when) {
        Tick tick{when, x(when), label(QDateTime::fromMSecsSinceEpoch(when), labelled, locale)};
        const int left = tick.x + 3;
        const int right = left + metrics.horizontalAdvance(tick.label);
        // A label that would touch the one before or run past the end stays off.
        if (left < labelsEnd + gap || right > rect.left() + rect.width())
            tick.label.clear();
        else
            labelsEnd = right;
        labels.append(tick);
    });
    QList<Tick> result;
    if (bare) {
        // Not where a labelled tick stands, nor across a label's text.
        const auto taken = [&](qint64 when, int at) {
            return std::any_of(labels.cbegin(), labels.cend(), [&](const Tick &t) {
                return t.when == when
                    || (!t.label.isEmpty() && at >= t.x && at <= t.x + 4 + metrics.horizontalAdvance(t.label));
            });
        };
        starts(period, *bare, locale, [&](qint64 when) {
            if (!taken(when, x(when)))
                result.append(Tick{when, x(when), {}});
        });
    }
    result.append(labels);
    std::sort(result.begin(), result.end(), [](const Tick &a, const Tick &b) { return a.when < b.when; });
    return result;
}

void paintTicks(QPainter &painter, const QRect &band, history::Period period, const QColor &text,
                const QColor &line)
{
    painter.setPen(line);
    for (const Tick &tick : ticks(period, band, painter.fontMetrics())) {
        // A bare tick is short, at the foot of the band, by the bars.
        const int top = tick.label.isEmpty() ? band.bottom() - band.height() / 4 : band.top();
        painter.drawLine(tick.x, top, tick.x, band.bottom());
        if (tick.label.isEmpty())
            continue;
        painter.setPen(text);
        painter.drawText(QRect(tick.x + 3, band.top(), band.right() - tick.x - 2, band.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, tick.label);
        painter.setPen(line);
    }
}

}
