#pragma once
// Reads the date and time of a log line back. Lines were written with the
// short date and long time formats of whatever regional settings the program
// ran under, so the current locale's formats are tried first, then the C
// locale's. Reading a million lines must stay fast: formats made of numbers,
// month names and AM/PM are matched on the raw Windows-1252 bytes; any other
// format falls back to QLocale's parser.
#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QLocale>
#include <QTime>
#include <memory>
#include <optional>

namespace history {

class StampFormat;

class StampReader {
public:
    // The locales to try, in order; by default the current one, then C.
    explicit StampReader(QList<QLocale> locales = {QLocale(), QLocale::c()});
    ~StampReader();
    StampReader(StampReader &&) noexcept;
    StampReader &operator=(StampReader &&) noexcept;

    // Milliseconds since the epoch of the local date and time, or nothing
    // when neither text reads with one locale's pair of formats.
    std::optional<qint64> read(QByteArrayView date, QByteArrayView time);

private:
    struct Pair;
    std::vector<std::unique_ptr<Pair>> pairs_;
    // The start of the last day read, for lines of the same day.
    QDate day_;
    qint64 dayStart_ = 0;
    bool dayRegular_ = false;   // no change of UTC offset within the day
};

}
