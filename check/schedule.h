#pragma once
// When the check runs: the interval held as decimal text in the timer's tag,
// the minute counter, and the two ways of typing a new interval.
#include <QString>
#include <optional>

namespace schedule {

// The minute counter is 16-bit; it stays at its limit instead of wrapping.
inline constexpr qint16 maxMinutes = 32767;

// The one test both interval commands apply: a finite number under the
// user's regional settings (QLocale()).
bool isNumber(const QString &text);

// The "OK" button: the number as the regional settings read it, floored.
// Nothing when the text is not a number.
std::optional<QString> tagFromTextBox(const QString &text);
// The menu command: once the text passes isNumber, the number formed by its
// leading characters with "." as the only decimal point and blanks ignored
// (so "2,5" gives 2), floored. Nothing when the text is not a number.
std::optional<QString> tagFromMenu(const QString &answer);

// The number formed by the leading characters of text: optional sign,
// digits, "." and digits, exponent; blanks anywhere are skipped; reading
// stops at the first character that cannot continue the number; 0 if none.
double leadingNumber(const QString &text);

// A whole number as the tag's decimal text ("3", "-3", "40000").
QString tagText(double wholeNumber);
// The tag read back as a number.
double tagValue(const QString &tag);

struct Tick {
    qint16 nbMinutes = 0;   // the counter after the tick
    bool due = false;       // this tick brought the counter to the interval
};
// One minute tick: counts it, and tells whether the scheduled check is due.
// A counter already at its limit does not move, so it never comes due again.
Tick tick(qint16 nbMinutes, const QString &tag);

}
