#pragma once
// What a pasted text or a file would add to the host list: one machine per
// line in the list's own form ("address;description"), an address alone, a
// spreadsheet's "address,description" or "address<TAB>description", an IPv4
// range ("10.0.0.10-10.0.0.50" or "10.0.0.10-50") or an IPv4 subnet
// ("10.0.0.0/24"). Pure: nothing is read or written here.
#include <QList>
#include <QString>
#include <QStringList>

namespace importplan {

// One range or subnet gives at most this many machines.
inline constexpr int maxPerBlock = 4096;

struct Entry {
    QString ip;
    QString desc;
    int line = 0;   // in the text, from 1
};

enum class Refusal {
    Unreadable,     // not an address, a range or a subnet
    TooLarge,       // a range or subnet of more than maxPerBlock machines
    IPv6Block,      // an IPv6 subnet or range: single IPv6 addresses only
};

struct RefusedLine {
    int line = 0;
    Refusal why = Refusal::Unreadable;
};

struct Plan {
    QList<Entry> entries;        // to add, in the text's order
    // Addresses, not lines: a long text of large blocks counts billions.
    qint64 alreadyListed = 0;    // in the list already, or earlier in the text
    qint64 beyondLimit = 0;      // would take the table past its size
    qint64 unusable = 0;         // 0.0.0.0 and 255.255.255.255, never asked
    QList<RefusedLine> refused;  // in line order
};

// The plan for `text` added to a list whose machines have the addresses
// `listed`, in table order. A header such as "ip,description" on the first
// line that says anything is skipped; so are blank lines, lines starting
// with '#' and the lines the list itself skips. Takes time in proportion to
// the text's length, whatever it repeats.
Plan make(const QString &text, const QStringList &listed);

// The addresses of one line's address field: one for an address, every
// machine of a range or subnet, none with `refusal` set when it is none of
// them. 0.0.0.0 and 255.255.255.255 are left out: no request goes there.
// Exposed for tests.
QStringList expand(const QString &field, Refusal *refusal);

// One line of what the plan will do, such as "254 machines à ajouter, 3 déjà
// dans la liste, 1 ligne illisible : ligne 7". Numbers as QLocale() writes
// them.
QString summary(const Plan &plan);

}
