#pragma once

#include <QString>

// Whether this process holds a descriptor open on the file. Asks every
// descriptor number itself rather than listing /proc/self/fd, which an
// ordinary user may be denied.
bool heldOpen(const QString &path);
