#pragma once
// The two times the program keeps, both 64-bit milliseconds: wall time since
// the epoch (what logs, the store and the history show), and a monotonic
// count that never steps back (for deadlines and ages; its zero means
// nothing).
#include <QtGlobal>

namespace monitor {

using WallMs = qint64;
using MonotonicMs = qint64;

}
