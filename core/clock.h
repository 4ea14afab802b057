#pragma once
// Time seam: the millisecond counter that times probes, and the wall clock that
// dates log lines and summaries. Tests replace it with a fake.
#include <QDate>
#include <QTime>

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds from an arbitrary origin; only differences are used.
    virtual quint32 GetTickCount() = 0;
    virtual QDate currentDate() = 0;
    virtual QTime currentTime() = 0;
};

class SystemClock final : public Clock {
public:
    quint32 GetTickCount() override;
    QDate currentDate() override;
    QTime currentTime() override;
};
