#pragma once
// The words of the desktop notification sent after a check with changes.
#include "check/checkreport.h"

#include <QList>
#include <QString>

struct NotificationText {
    QString summary;   // "Sentello : 2 changements"
    QString body;      // one line per change, at most a handful
};

// At most this many lines in the body; more changes end in "… et N autres".
inline constexpr int notificationLines = 5;

// "192.168.0.10 (Serveur) ne répond plus", "… répond de nouveau", or
// "… : ping impossible" when no echo could be sent at all.
QString changeText(const CheckReport::Change &change);

// The notification for these changes. markup: the service reads the body as
// markup, so &, < and > of the descriptions are escaped.
NotificationText notificationText(const QList<CheckReport::Change> &changes, bool markup);
