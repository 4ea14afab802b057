#pragma once
// The lines of ips.log, written and read back by the same rules:
//   [Démarrage de Sentello le <date> à <time>]
//   [Démarrage des vérifications le <date> à <time>]
//   [Arrêt du programme le <date> à <time>]
//   [<date> à <time>] IP: <ip> (<desc>) Change de <old> à <new>
// The date and time are in the user's formats (see eventlog and
// stampreader); lines are read on their Windows-1252 bytes, as the file
// holds them.
#include "log/stampreader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <string_view>
#include <utility>

namespace logline {

enum class Kind { Start, Checking, Stop, Change, Unreadable };

// ---- writing ----

// A start, checking-started or stop line.
QString runLine(Kind kind, const QString &date, const QString &time);
QString changeLine(const QString &date, const QString &time, const QString &ip, const QString &desc,
                   const QString &ancien, const QString &nouveau);

// ---- reading ----

// The states a change line names: "ok", "erreur", or nothing (the program
// had no means of probing).
inline constexpr std::string_view okText = "ok";
inline constexpr std::string_view erreurText = "erreur";
enum class Status : quint8 { None, Ok, Erreur };

// What a change between answering and not ends with after its machine:
// " Change de ok à erreur" and " Change de erreur à ok" are both this long
// in Windows-1252.
inline constexpr qsizetype changeTailLength = 22;

struct Line {
    Kind kind = Kind::Unreadable;
    qint64 when = 0;              // milliseconds since the epoch
    QByteArrayView body;          // a change line's "<ip> (<desc>"
    Status before = Status::None; // Ok or Erreur for a change line
    Status after = Status::None;
};

// Reads lines one at a time. Of the change lines, only those from "ok" or
// "erreur" to the other or to nothing are read; any other is Unreadable.
// A line's body points into the text given.
class Reader {
public:
    explicit Reader(history::StampReader &stamps) : stamps_(stamps) {}
    Line read(QByteArrayView line);

private:
    bool stamped(QByteArrayView line, const QByteArray &head, Kind kind, Line &result);
    bool readStamp(QByteArrayView stamp, qint64 &when);

    history::StampReader &stamps_;
};

// The body of a change line about this machine, as Reader gives it.
QByteArray body(const QString &ip, const QString &desc);
// The machine a body names: what stands before its first " (", and after.
std::pair<QString, QString> machineOf(QByteArrayView body);

}
