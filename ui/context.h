#pragma once
// Everything a window needs from outside: the shared state and the seams.
#include "core/clock.h"
#include "core/datafolder.h"
#include "core/module1.h"
#include "icmp/probe.h"
#include "ui/boxes.h"

#include <QString>
#include <functional>

struct Context {
    Module1 &m;
    Probe &probe;
    Clock &clock;
    Boxes &boxes;
    // The folder that holds the program; the data files live there when the
    // program can write there, otherwise in the user's data folder.
    std::function<QString()> programFolder;
    std::function<QString()> userDataFolder = datafolder::userFolder;
};
