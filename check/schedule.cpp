/*
 * Validates typed intervals, turns them into the timer tag's text and counts minute ticks against
 * that tag. Both entry points first apply isNumber() under QLocale(). tagFromTextBox() then reads
 * the value through the locale, while tagFromMenu() reads it with leadingNumber(), and both floor
 * it. tick() compares the counter with tagValue() of the stored tag.
 */
#include "check/schedule.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace schedule {

bool isNumber(const QString &text)
{
    bool ok = false;
    const double value = QLocale().toDouble(text, &ok);
    // "inf" and "nan" parse, but no interval can be made of them.
    return ok && std::isfinite(value);
}

static QString flooredTag(double value)
{
    return tagText(std::floor(value));
}

std::optional<QString> tagFromTextBox(const QString &text)
{
    if (!isNumber(text))
        return std::nullopt;
    // Parsed a second time, since isNumber() only says whether the text parses.
    return flooredTag(QLocale().toDouble(text));
}

std::optional<QString> tagFromMenu(const QString &answer)
{
    if (!isNumber(answer))
        return std::nullopt;
    // Can differ from the locale's reading: under a comma-decimal locale "2,5" passes isNumber()
    // but gives 2.
    return flooredTag(leadingNumber(answer));
}

static bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

double leadingNumber(const QString &text)
{
    enum class Part { Sign, Whole, Fraction, ExponentSign, Exponent };
    Part part = Part::Sign;
    QByteArray number;          // what was read, in C notation
    qsizetype mantissaEnd = 0;  // the text up to the last digit of the mantissa
    bool mantissaDigits = false;
    // Traced: " -1.5e+2x" reads "-1.5e+2", stops at x and gives -150.
    for (const QChar c : text) {
        if (c.isSpace())
            continue;
        const char ascii = c.toLatin1();
        if (isAsciiDigit(c)) {
            if (part == Part::Sign)
                part = Part::Whole;
            else if (part == Part::ExponentSign)
                part = Part::Exponent;
            number += ascii;
            if (part == Part::Whole || part == Part::Fraction) {
                mantissaDigits = true;
                mantissaEnd = number.size();
            }
            continue;
        }
        if ((c == u'+' || c == u'-') && part == Part::Sign) {
            number += ascii;
            part = Part::Whole;
            continue;
        }
        if (c == u'.' && (part == Part::Sign || part == Part::Whole)) {
            number += '.';
            part = Part::Fraction;
            continue;
        }
        // An exponent mark counts only after a mantissa digit, so in ".e5" reading stops at the e.
        if ((c == u'e' || c == u'E') && mantissaDigits
            && (part == Part::Whole || part == Part::Fraction)) {
            number += 'e';
            part = Part::ExponentSign;
            continue;
        }
        // The exponent's sign is taken only directly after the e.
        if ((c == u'+' || c == u'-') && part == Part::ExponentSign
            && number.endsWith('e')) {
            number += ascii;
            continue;
        }
        break;
    }
    if (!mantissaDigits)
        return 0;
    // An exponent mark with no digit after it is not part of the number.
    if (part == Part::ExponentSign)
        number.truncate(mantissaEnd);
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok ? value : 0;
}

QString tagText(double wholeNumber)
{
    // Adding 0 turns -0 (typed as "-0") into 0: the tag never reads "-0".
    return QString::number(wholeNumber + 0.0, 'f', 0);
}

double tagValue(const QString &tag)
{
    bool ok = false;
    const double value = tag.toDouble(&ok);
    // NaN for a tag that is not a number equals no counter, so such a tag never comes due.
    return ok ? value : std::numeric_limits<double>::quiet_NaN();
}

Tick tick(qint16 nbMinutes, const QString &tag)
{
    // At 32767 the increment would overflow qint16, so the counter stays where it is.
    if (nbMinutes >= maxMinutes)
        return {nbMinutes, false};
    const qint16 counted = qint16(nbMinutes + 1);
    // Due only on the tick whose counter equals the interval exactly; once the counter has passed
    // it, no later tick matches.
    return {counted, tagValue(tag) == double(counted)};
}

}
