#include "core/clock.h"

#include <QDateTime>
#include <QElapsedTimer>

quint32 SystemClock::GetTickCount()
{
    static QElapsedTimer since = [] { QElapsedTimer t; t.start(); return t; }();
    return quint32(since.elapsed());
}

QDate SystemClock::currentDate() { return QDate::currentDate(); }
QTime SystemClock::currentTime() { return QTime::currentTime(); }
