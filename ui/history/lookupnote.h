#pragma once
// What the history says of how a host name was reached over a period: the
// times its lookup failed, so that a name server gone silent is told from
// the machine itself.
#include "store/storereading.h"

#include <QString>

// "nom introuvable : 1 fois, la dernière le 12/12/2026 18:00:00 ; serveur de
// noms muet : 2 fois, la dernière le 13/12/2026 09:05:00": each spell of
// failure that began in [from, to), or was going on at `from`; empty when
// there was none.
QString lookupNote(const QList<storereading::LookupChange> &changes, qint64 from, qint64 to);
