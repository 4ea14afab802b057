#pragma once
// Connects the main window's completed checks to the desktop notification,
// the tray status and, when asked for, the metrics file.
#include "core/commandline.h"

#include <QString>
#include <functional>

class CheckSource;

struct Watchers {
    bool trayAvailable = false;
    // Where a metrics file that cannot be written is reported.
    std::function<void(const QString &message)> reportError;
    // The wall clock, in milliseconds since the epoch.
    std::function<qint64()> now;
};

// The defaults of the running program: the desktop's tray if it has one,
// standard error, the system clock.
Watchers systemWatchers();

// Everything made here belongs to the window.
void watchChecks(CheckSource &form, const commandline::Options &options, const Watchers &watchers);
