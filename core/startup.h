#pragma once
// The file steps of the main window's load sequence.
#include "core/module1.h"
#include "core/runerror.h"

namespace startup {

// The program folder with exactly one trailing separator.
QString dataFolder(const QString &programFolder);

// First start only: replace ips_anc.txt with a byte copy of ips.txt, made
// in a temporary file first, so that a copy that fails (a full disk) leaves
// the previous backup whole; with no ips.txt, ips_anc.txt is removed.
// Failures are ignored: the backup must never keep the program from starting.
void backupHostList(const Module1 &m);

}
