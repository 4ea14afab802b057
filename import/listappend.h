#pragma once
// The import's entries appended to the host list as it is when they are
// written, not as it was when the window opened: lines another program
// added meanwhile stay. Pure: nothing is read or written here.
#include "import/importplan.h"

#include <QList>
#include <QStringList>

namespace listappend {

struct Result {
    QStringList lines;           // the list to save: `current`, then the new entries
    qsizetype added = 0;         // new entries (that would be, when tooMany)
    qsizetype listedMeanwhile = 0;   // entries whose address the list holds by now
    bool tooMany = false;        // past the table's size: `lines` is `current`
};

// `current`: the list's entry lines now. The entries whose address it holds
// by now are left out; the others follow it in order.
Result appended(const QStringList &current, const QList<importplan::Entry> &entries);

}
