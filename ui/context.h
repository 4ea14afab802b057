#pragma once
// Everything a window needs from outside: the shared state and the seams.
#include "core/clock.h"
#include "core/module1.h"
#include "core/probe.h"
#include "ui/boxes.h"

#include <QString>
#include <functional>

struct Context {
    Module1 &m;
    Probe &probe;
    Clock &clock;
    Boxes &boxes;
    // The folder that holds the program; the data files live there.
    std::function<QString()> programFolder;
};
