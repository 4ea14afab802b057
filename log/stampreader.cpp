/*
 * Parses the date and time texts of log lines back into milliseconds since the epoch, using one
 * StampFormat per date or time format of each locale tried. When a StampFormat can compile its
 * format into Tokens, it matches the raw bytes against them, reading numbers, encoded month names
 * and AM/PM texts. A format it cannot compile is parsed by QLocale on the decoded text instead.
 * StampReader::read tries each locale's pair in order and takes the first that reads both texts,
 * caching the start of the last day so that lines of the same day cost only an addition.
 */
#include "log/stampreader.h"

#include "core/textfile.h"
#include "log/eventlog.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace history {

namespace {

// The numeric values of these fields also index the twelve-slot values array that match fills.
enum class Field {
    Literal, Day, Month, MonthName, LongMonthName, Year2, Year4,
    Hour24, Hour12, Minute, Second, AmPm
};

struct Token {
    Field field;
    QByteArray literal;   // Literal only
};

// Reads 1 or 2 digits (4 for a full year), as the writer drops leading zeros
// only for the one-letter fields.
bool readNumber(QByteArrayView text, qsizetype &pos, int maxDigits, int &value)
{
    // Reads at most maxDigits digits from pos and leaves pos just after them; false when no digit
    // is there. Example: "5/3" reads 5 and stops at the slash.
    int digits = 0;
    value = 0;
    while (pos < text.size() && digits < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++digits;
    }
    return digits > 0;
}

}

// One date or time format, compiled into fields and literal bytes.
class StampFormat {
public:
    // When compile fails, compiled_ stays false and both date and time fall back to QLocale.
    StampFormat(const QString &format, const QLocale &locale) : format_(format), locale_(locale)
    {
        compiled_ = compile();
    }

    bool isTime() const { return isTime_; }

    // The cache keeps the last result, an empty optional included, so a repeated unreadable date
    // also costs only one comparison.
    std::optional<QDate> date(QByteArrayView text)
    {
        // Lines come day after day: most dates are the one read just before.
        if (text == lastText_)
            return lastDate_;
        lastText_ = text.toByteArray();
        lastDate_ = readDate(text);
        return lastDate_;
    }

    std::optional<QDate> readDate(QByteArrayView text)
    {
        if (!compiled_)
            return slowDate(text);
        int values[12] = {};
        if (!match(text, values))
            return std::nullopt;
        int year = values[int(Field::Year4)];
        // A two-digit year is taken as 2000 plus its value: "24" gives 2024.
        if (hasYear2_)
            year = 2000 + values[int(Field::Year2)];
        const int month = values[int(Field::Month)];
        // QDate rejects impossible days such as 31 April, and also the month 0 left by a format
        // that has no month.
        const QDate d(year, month, values[int(Field::Day)]);
        if (!d.isValid())
            return std::nullopt;
        return d;
    }

    std::optional<QTime> time(QByteArrayView text)
    {
        if (!compiled_)
            return slowTime(text);
        int values[12] = {};
        // -1 marks that no AM/PM text has been read yet.
        values[int(Field::AmPm)] = -1;
        if (!match(text, values))
            return std::nullopt;
        int hour = values[int(Field::Hour24)];
        if (hasHour12_) {
            hour = values[int(Field::Hour12)];
            if (hour < 1 || hour > 12 || values[int(Field::AmPm)] < 0)
                return std::nullopt;
            // Example: 12 AM gives 0, 12 PM gives 12, 3 PM gives 15.
            hour = hour % 12 + (values[int(Field::AmPm)] == 1 ? 12 : 0);
        }
        // Second stays 0 when the format has no seconds; QTime rejects out-of-range minutes or
        // seconds such as 61.
        const QTime t(hour, values[int(Field::Minute)], values[int(Field::Second)]);
        if (!t.isValid())
            return std::nullopt;
        return t;
    }

private:
    // Walks the format one run of equal letters at a time and adds a token per run. It returns
    // false for any run it cannot match on bytes, which sends the whole format to QLocale. On
    // success it also encodes the locale's month names and AM/PM texts for match.
    bool compile()
    {
        const QString &f = format_;
        qsizetype i = 0;
        auto run = [&](QChar c) {
            qsizetype n = 0;
            while (i + n < f.size() && f.at(i + n) == c)
                ++n;
            return n;
        };
        while (i < f.size()) {
            const QChar c = f.at(i);
            if (c == u'\'') {
                // Quoted text; '' inside or alone is one quote.
                qsizetype end = i + 1;
                QString text;
                while (end < f.size()) {
                    if (f.at(end) == u'\'') {
                        if (end + 1 < f.size() && f.at(end + 1) == u'\'') {
                            text += u'\'';
                            end += 2;
                            continue;
                        }
                        break;
                    }
                    text += f.at(end++);
                }
                // A quote that opens and closes at once, as in "''", leaves text empty and so
                // becomes one quote; "'de'" gives the literal "de".
                if (end == i + 1 && end < f.size())
                    text = QStringLiteral("'");
                literal(text);
                // Skips the closing quote; an unclosed quote takes the rest of the format as text.
                i = end + 1;
                continue;
            }
            const qsizetype n = run(c);
            switch (c.unicode()) {
            case u'd':
                if (n > 2)
                    return false;   // day names: left to QLocale
                add(Field::Day);
                break;
            case u'M':
                if (n > 4)
                    return false;
                // M and MM are read as numbers, MMM as the short month name, MMMM as the long one.
                add(n == 4 ? Field::LongMonthName : n == 3 ? Field::MonthName : Field::Month);
                break;
            case u'y':
                if (n == 2)
                    hasYear2_ = true;
                else if (n != 4)
                    return false;
                add(n == 2 ? Field::Year2 : Field::Year4);
                break;
            case u'H':
                if (n > 2)
                    return false;
                add(Field::Hour24);
                isTime_ = true;
                break;
            case u'h':
                if (n > 2)
                    return false;
                add(Field::Hour12);   // 24-hour unless an AM/PM field follows
                isTime_ = true;
                break;
            case u'm':
                if (n > 2)
                    return false;
                add(Field::Minute);
                break;
            case u's':
                if (n > 2)
                    return false;
                add(Field::Second);
                break;
            case u'A':
            case u'a': {
                if (n > 1)
                    return false;
                const QChar p = c == u'A' ? u'P' : u'p';
                // An "AP" or "ap" pair is one field: i moves past both letters here, and continue
                // skips the i += n below.
                i += (i + 1 < f.size() && f.at(i + 1) == p) ? 2 : 1;
                add(Field::AmPm);
                hasAmPm_ = true;
                continue;
            }
            case u'z':
            case u't':
            case u'g':
                return false;
            default:
                // Any other character, such as '/' or ':', is matched as that many literal copies.
                literal(QString(n, c));
                break;
            }
            i += n;
        }
        // "h" is 12-hour only beside an AM/PM field.
        hasHour12_ = hasAmPm_;
        if (!hasAmPm_)
            for (Token &t : tokens_)
                if (t.field == Field::Hour12)
                    t.field = Field::Hour24;
        for (int m = 1; m <= 12; ++m) {
            // Month m is stored at index m - 1; readName adds one to turn it back.
            shortMonths_.append(textfile::encode(locale_.monthName(m, QLocale::ShortFormat)));
            longMonths_.append(textfile::encode(locale_.monthName(m, QLocale::LongFormat)));
        }
        am_ = textfile::encode(locale_.amText());
        pm_ = textfile::encode(locale_.pmText());
        return true;
    }

    void add(Field field) { tokens_.append(Token{field, {}}); }
    void literal(const QString &text)
    {
        // Adjacent pieces of literal text are joined into one token, so match tests them with a
        // single startsWith.
        if (!tokens_.isEmpty() && tokens_.last().field == Field::Literal)
            tokens_.last().literal += textfile::encode(text);
        else
            tokens_.append(Token{Field::Literal, textfile::encode(text)});
    }

    static bool startsWithNoCase(QByteArrayView text, qsizetype pos, const QByteArray &word)
    {
        // An empty word never matches, so an empty AM or PM text can never be read.
        if (word.isEmpty() || text.size() - pos < word.size())
            return false;
        return text.sliced(pos, word.size()).compare(word, Qt::CaseInsensitive) == 0;
    }

    static int readName(QByteArrayView text, qsizetype &pos, const QList<QByteArray> &names)
    {
        // The longest name that matches, so that "juil." wins over "juin" nowhere
        // by accident of order.
        int best = -1;
        for (int m = 0; m < names.size(); ++m)
            if (startsWithNoCase(text, pos, names[m]) && (best < 0 || names[m].size() > names[best].size()))
                best = m;
        if (best >= 0)
            pos += names[best].size();
        // Returns the month number 1 to 12, or 0 when no name matches.
        return best + 1;
    }

    // Consumes the text token by token from the left; each value goes to its field's slot, and a
    // month name goes to Month's. Example: "dd/MM/yyyy" on "05/03/2024" stores Day 5, Month 3,
    // Year4 2024.
    bool match(QByteArrayView text, int *values)
    {
        qsizetype pos = 0;
        for (const Token &t : tokens_) {
            int value = 0;
            switch (t.field) {
            case Field::Literal:
                if (!text.sliced(pos).startsWith(t.literal))
                    return false;
                pos += t.literal.size();
                continue;
            case Field::MonthName:
            case Field::LongMonthName:
                value = readName(text, pos, t.field == Field::MonthName ? shortMonths_ : longMonths_);
                if (!value)
                    return false;
                values[int(Field::Month)] = value;
                continue;
            case Field::AmPm:
                if (startsWithNoCase(text, pos, am_)) {
                    pos += am_.size();
                    value = 0;
                } else if (startsWithNoCase(text, pos, pm_)) {
                    pos += pm_.size();
                    value = 1;
                } else {
                    return false;
                }
                values[int(Field::AmPm)] = value;
                continue;
            default:
                if (!readNumber(text, pos, t.field == Field::Year4 ? 4 : 2, value))
                    return false;
                values[int(t.field)] = value;
                continue;
            }
        }
        // Text left over after the last token makes the match fail.
        return pos == text.size();
    }

    std::optional<QDate> slowDate(QByteArrayView text)
    {
        // The bytes are decoded back to a QString so QLocale can parse them with the original
        // format.
        const QDate d = locale_.toDate(textfile::decode(text.toByteArray()), format_);
        return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
    }

    std::optional<QTime> slowTime(QByteArrayView text)
    {
        const QTime t = locale_.toTime(textfile::decode(text.toByteArray()), format_);
        if (!t.isValid())
            return std::nullopt;
        return t;
    }

    QString format_;
    QLocale locale_;
    bool compiled_ = false;
    bool isTime_ = false;
    bool hasYear2_ = false;
    bool hasAmPm_ = false;
    bool hasHour12_ = false;
    QList<Token> tokens_;
    QList<QByteArray> shortMonths_, longMonths_;
    QByteArray am_, pm_;
    QByteArray lastText_ = QByteArray("\0", 1);   // matches no date text
    std::optional<QDate> lastDate_;
};

struct StampReader::Pair {
    StampFormat date;
    StampFormat time;
};

// Builds one Pair per locale: its short date format, and its long time format as passed through
// eventlog::timeFormatWithoutZone.
StampReader::StampReader(QList<QLocale> locales)
{
    for (const QLocale &locale : locales)
        pairs_.push_back(std::make_unique<Pair>(Pair{
            StampFormat(locale.dateFormat(QLocale::ShortFormat), locale),
            StampFormat(eventlog::timeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat)), locale)}));
}

// These are defined here, where Pair and StampFormat are complete types, because the unique_ptr
// members need the full types to be destroyed.
StampReader::~StampReader() = default;
StampReader::StampReader(StampReader &&) noexcept = default;
StampReader &StampReader::operator=(StampReader &&) noexcept = default;

std::optional<qint64> StampReader::read(QByteArrayView date, QByteArrayView time)
{
    // A locale whose date reads but whose time does not gives way to the next locale.
    for (const auto &pair : pairs_) {
        const std::optional<QDate> d = pair->date.date(date);
        if (!d)
            continue;
        const std::optional<QTime> t = pair->time.time(time);
        if (!t)
            continue;
        // day_ starts as an invalid QDate, so the first successful read always fills the cache.
        if (*d != day_) {
            day_ = *d;
            const QDateTime start = d->startOfDay();
            const QDateTime end = d->endOfDay();
            dayStart_ = start.toMSecsSinceEpoch();
            // A day is regular when it begins at midnight and keeps one UTC offset throughout, so
            // adding the time to its start is exact. Example: 14:30:00 gives dayStart_ +
            // 52,200,000.
            dayRegular_ = start.offsetFromUtc() == end.offsetFromUtc()
                && start.time() == QTime(0, 0);
        }
        if (dayRegular_)
            return dayStart_ + t->msecsSinceStartOfDay();
        // A day with a change of clock: let QDateTime place the time.
        return QDateTime(*d, *t).toMSecsSinceEpoch();
    }
    return std::nullopt;
}

}
