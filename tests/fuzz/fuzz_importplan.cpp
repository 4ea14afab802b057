// The import's reading of a pasted text on any bytes: whatever it is given,
// every entry it plans is one the list takes back as it was written (an
// address the list reads as one, no line break, no ';' in the address),
// none is planned twice, and the counts stay within the table's size.
#include "hosts/hostlist.h"
#include "import/importplan.h"
#include "icmp/address.h"

#include <QSet>
#include <QString>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList listed{QStringLiteral("10.0.0.1"), QStringLiteral("serveur")};
    const importplan::Plan plan = importplan::make(text, listed);
    if (plan.entries.size() > hostlist::maxMachines - listed.size())
        std::abort();
    QSet<QString> seen;
    int lastLine = 0;
    for (const importplan::Entry &e : plan.entries) {
        if (e.ip.contains(u';') || e.ip.contains(u'\n') || e.ip.contains(u'\r') || e.desc.contains(u'\n')
            || e.desc.contains(u'\r') || listed.contains(e.ip) || seen.contains(e.ip) || e.line < lastLine
            || probeaddress::kindOf(e.ip) == probeaddress::AddressKind::Nothing)
            std::abort();
        seen.insert(e.ip);
        lastLine = e.line;
    }
    (void)importplan::summary(plan);
    return 0;
}
