#pragma once
// Time seam: the millisecond counter that times probes, and the wall clock that
// dates log lines and summaries. Tests replace it with a fake.
#include <QDate>
#include <QTime>

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds from an arbitrary origin, never going back and never
    // wrapping (64 bits: 292 million years); only differences are used.
    virtual qint64 monotonicMs() = 0;
    // The same counter cut to 32 bits: it wraps every 49.7 days, so only
    // differences of short spans (a probe, a check) are taken from it, modulo 2^32.
    quint32 GetTickCount() { return quint32(monotonicMs()); }
    virtual QDate currentDate() = 0;
    virtual QTime currentTime() = 0;
};

class SystemClock final : public Clock {
public:
    qint64 monotonicMs() override;
    QDate currentDate() override;
    QTime currentTime() override;
};
