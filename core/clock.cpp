/*
 * The real clock: milliseconds counted from the first monotonicMs call, plus the system's local
 * date and time.
 */
#include "core/clock.h"

#include <QDateTime>
#include <QElapsedTimer>

qint64 SystemClock::monotonicMs()
{
    static const QElapsedTimer since = [] { QElapsedTimer t; t.start(); return t; }();
    return since.elapsed();
}

QDate SystemClock::currentDate() { return QDate::currentDate(); }
QTime SystemClock::currentTime() { return QTime::currentTime(); }
