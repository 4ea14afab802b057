#pragma once
// The file steps of the main window's load sequence.
#include "core/module1.h"
#include "core/runerror.h"

namespace startup {

// The program folder with exactly one trailing separator.
QString dataFolder(const QString &programFolder);

// First start only: replace ips_anc.txt with a byte copy of ips.txt, made
// whole in a temporary file first, so that a copy that fails (a full disk)
// leaves the previous backup byte for byte; with no ips.txt, ips_anc.txt is
// removed. A link at ips_anc.txt is replaced, never written through. Where
// the folder takes no new file, a backup we may write to is rewritten in
// place, and put back when that fails. Failures are ignored: the backup
// must never keep the program from starting.
void backupHostList(const Module1 &m);

}
