#pragma once
// Reading the host list file ips.txt into the host table.
#include "core/module1.h"
#include "core/runerror.h"

namespace hostlist {

inline constexpr int maxMachines = 32768;   // the table's index is 16-bit

struct LoadResult {
    // The first `rows` elements of tab_ip are complete and get a table row.
    // After an invalid line tab_ip holds one more element, left empty.
    int rows = 0;
    MaybeError error;
};

// Fills m.tab_ip (expected empty) from chemin + "ips.txt". A missing file is
// created empty. Stops at the first fault, keeping what was loaded before it.
LoadResult load(Module1 &m);

}
