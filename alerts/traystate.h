#pragma once
// What the tray shows after a check: the program's icon, marked red while a
// machine of the last check does not answer, and a one-line tooltip.
#include "check/checkreport.h"

#include <QIcon>
#include <QString>

struct TrayState {
    bool alarm = false;   // at least one machine of the last check in erreur
    QString toolTip;

    bool operator==(const TrayState &) const = default;
};

// Before the first check.
TrayState initialTrayState();
// "2 machines en erreur sur 12", "1 machine en erreur sur 12", or
// "Toutes les machines répondent".
TrayState trayState(const CheckReport &report);

// The program's icon, with a red disc in its lower right corner for an alarm.
QIcon trayIcon(bool alarm);
