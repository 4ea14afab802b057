#pragma once
// Reading the host list file ips.txt into the host table.
#include "core/module1.h"
#include "core/runerror.h"

namespace hostlist {

inline constexpr int maxMachines = 32768;   // the table's index is 16-bit

// Whether a line of ips.txt holds a machine: shorter lines (empty ones, a
// stray character) are skipped wherever the list is read.
inline bool isEntry(const QString &line)
{
    return line.size() >= 2;
}

struct LoadResult {
    // The first `rows` elements of tab_ip are complete and get a table row.
    // After an invalid line tab_ip holds one more element, left empty.
    int rows = 0;
    MaybeError error;
    // The number (from 1) of the file's line the error is about; 0 when
    // it is about no line.
    int line = 0;
};

// Fills m.tab_ip (expected empty) from chemin + "ips.txt". A missing file is
// created empty. Stops at the first fault, keeping what was loaded before it.
LoadResult load(Module1 &m);

}
