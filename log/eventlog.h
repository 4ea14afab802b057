#pragma once
// The event log ips.log: its four kinds of line stamped with the clock (their
// form is log/logline's) and the writer that appends them, one open, write
// and close per line.
#include "core/clock.h"
#include "core/module1.h"
#include "core/runerror.h"

namespace eventlog {

// The user's short date format, e.g. 13/12/2026 with French settings.
QString formatDate(const QDate &date);
// The user's long time format without its time zone, e.g. 14:05:33.
QString formatTime(const QTime &time);
// A QLocale time format with its zone field ("t" to "tttt") removed, together
// with the blanks, commas and brackets that join it to the rest.
QString timeFormatWithoutZone(const QString &format);

// Each reads the clock twice, the date first, then the time.
QString startLine(Clock &clock);      // [Démarrage de Sentello le <date> à <time>]
QString checkingLine(Clock &clock);   // [Démarrage des vérifications le <date> à <time>]
QString stopLine(Clock &clock);       // [Arrêt du programme le <date> à <time>]
QString changeLine(Clock &clock, const t_machine &machine,
                   const QString &ancien, const QString &nouveau);

QString path(const Module1 &m);

// Appends the line and CR LF to chemin + "ips.log", creating the file.
MaybeError ecrire_log(const Module1 &m, const QString &line);

// Cuts ips.log to zero bytes, creating it empty when missing. When it cannot
// be opened for writing it is left as it was.
MaybeError vider_log(const Module1 &m);

}
