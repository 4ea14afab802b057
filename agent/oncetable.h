#pragma once
// The results of one check as a table for a terminal or a script: the
// window's four columns, aligned, one machine per line, in table order; and
// when the list has host names, a fifth: the address probed, or why none.
#include "check/checkreport.h"

#include <QString>

namespace oncetable {

// Heading line and one line per machine, each ended by a line feed.
QString format(const CheckReport &report);

// 0 when every machine answered, 1 otherwise.
int exitStatus(const CheckReport &report);

}
