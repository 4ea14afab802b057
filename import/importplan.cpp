#include "import/importplan.h"

#include "core/textfile.h"
#include "hosts/hostlist.h"
#include "hosts/hostlistfile.h"
#include "icmp/address.h"

#include <QLocale>
#include <QSet>
#include <iterator>
#include <map>
#include <optional>
#include <utility>

namespace importplan {

namespace {

// The machines of one address field: a text as typed, or `count` IPv4
// addresses from `first` on.
struct Block {
    QString single;
    quint32 first = 0;
    quint32 count = 0;
};

// No request goes to these: 0.0.0.0 is this very host, 255.255.255.255 the
// broadcast address.
bool isUnusable(quint32 address)
{
    return address == 0 || address == 0xFFFFFFFFu;
}

// The usable addresses of a block: `count` from `first`, with the number of
// unusable ones left out (they can only sit at either end).
struct Stretch {
    quint32 first = 0;
    qint64 count = 0;
    qint64 unusable = 0;
};

Stretch usable(const Block &b)
{
    if (!b.single.isEmpty()) {
        const auto address = probeaddress::parse(b.single);
        return address && isUnusable(*address) ? Stretch{0, 0, 1} : Stretch{0, 1, 0};
    }
    qint64 first = b.first;
    qint64 last = qint64(b.first) + b.count - 1;
    Stretch s;
    if (b.count > 0 && isUnusable(quint32(first))) {
        ++first;
        ++s.unusable;
    }
    if (first <= last && isUnusable(quint32(last))) {
        --last;
        ++s.unusable;
    }
    s.first = quint32(first);
    s.count = qMax<qint64>(0, last - first + 1);
    return s;
}

// A block's two sides, "<left> <sep> <right>" cut at the first `sep`, the
// blanks around it dropped; nothing when the field has no `sep`.
std::optional<std::pair<QString, QString>> sides(const QString &field, QChar sep)
{
    const qsizetype at = field.indexOf(sep);
    if (at < 0)
        return std::nullopt;
    QStringView left = QStringView(field).left(at);
    QStringView right = QStringView(field).mid(at + 1);
    while (!left.isEmpty() && probeaddress::isBlank(left.back()))
        left.chop(1);
    while (!right.isEmpty() && probeaddress::isBlank(right.front()))
        right = right.mid(1);
    return std::pair{left.toString(), right.toString()};
}

// 1 to `most` ASCII decimal digits.
bool isNumber(const QString &text, int most)
{
    if (text.isEmpty() || text.size() > most)
        return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// "10.0.0.10-10.0.0.50" or "10.0.0.10-50": the first address and the end.
std::optional<std::pair<QString, QString>> rangeForm(const QString &field)
{
    auto range = sides(field, u'-');
    if (range && probeaddress::isDecimalQuad(range->first, 3)
        && (probeaddress::isDecimalQuad(range->second, 3) || isNumber(range->second, 3)))
        return range;
    return std::nullopt;
}

// "10.0.0.0/24": the address and the prefix length.
std::optional<std::pair<QString, QString>> subnetForm(const QString &field)
{
    auto subnet = sides(field, u'/');
    if (subnet && probeaddress::isDecimalQuad(subnet->first, 3) && isNumber(subnet->second, 2))
        return subnet;
    return std::nullopt;
}

std::optional<Block> block(const QString &field, Refusal *refusal)
{
    *refusal = Refusal::Unreadable;
    // The separator is looked for first: most lines are single addresses,
    // and a text may have millions of them.
    if (const auto range = rangeForm(field)) {
        const auto first = probeaddress::parseDecimal(range->first);
        const QString &end = range->second;
        std::optional<quint32> last;
        if (end.contains(u'.')) {
            last = probeaddress::parseDecimal(end);
        } else if (first && end.toUInt() <= 255) {
            last = (*first & 0xFFFFFF00u) | end.toUInt();
        }
        if (!first || !last || *last < *first)
            return std::nullopt;
        const qint64 count = qint64(*last) - qint64(*first) + 1;
        if (count > maxPerBlock) {
            *refusal = Refusal::TooLarge;
            return std::nullopt;
        }
        return Block{QString(), *first, quint32(count)};
    }
    if (const auto subnet = subnetForm(field)) {
        const auto base = probeaddress::parseDecimal(subnet->first);
        const uint prefix = subnet->second.toUInt();
        if (!base || prefix > 32)
            return std::nullopt;
        const quint32 mask = prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
        const qint64 all = qint64(1) << (32 - prefix);
        // Up to /30 the network and broadcast addresses are no machines; a
        // /31 is a point-to-point link of two, a /32 one machine.
        const qint64 count = prefix <= 30 ? all - 2 : all;
        if (count > maxPerBlock) {
            *refusal = Refusal::TooLarge;
            return std::nullopt;
        }
        return Block{QString(), (*base & mask) + (prefix <= 30 ? 1 : 0), quint32(count)};
    }
    if (field.contains(u':') && (field.contains(u'/') || field.contains(u'-'))
        && probeaddress::kindOf(field) == probeaddress::AddressKind::Nothing) {
        *refusal = Refusal::IPv6Block;
        return std::nullopt;
    }
    // Written as a plain dotted quad, which the list reads as meant.
    if (probeaddress::isDecimalQuad(field)) {
        const auto address = probeaddress::parseDecimal(field);
        if (!address)
            return std::nullopt;
        return Block{probeaddress::dottedQuad(*address), 0, 0};
    }
    if (probeaddress::kindOf(field) == probeaddress::AddressKind::Nothing)
        return std::nullopt;
    return Block{field, 0, 0};
}

QString unquoted(QString text)
{
    text = text.trimmed();
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"'))
        text = text.mid(1, text.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return text;
}

struct Fields {
    QString address;
    QString desc;
    bool hasDesc = false;
};

Fields fields(const QString &line)
{
    // The first separator splits: a CSV description may hold ';' and a
    // list's description ','.
    qsizetype at = -1;
    for (qsizetype i = 0; i < line.size() && at < 0; ++i) {
        const QChar c = line.at(i);
        if (c == u';' || c == u',' || c == u'\t')
            at = i;
    }
    if (at < 0)
        return {unquoted(line), QString(), false};
    Fields f{unquoted(line.left(at)), line.mid(at + 1), true};
    // The list's own form keeps its description as it stands.
    if (line.at(at) != u';')
        f.desc = unquoted(f.desc);
    return f;
}

bool isHeader(const Fields &f)
{
    static const QSet<QString> names{
        QStringLiteral("ip"),       QStringLiteral("adresse"),    QStringLiteral("adresse ip"),
        QStringLiteral("address"),  QStringLiteral("ip address"), QStringLiteral("adresse_ip"),
        QStringLiteral("ipv4"),     QStringLiteral("host"),       QStringLiteral("hostname"),
        QStringLiteral("hôte"),     QStringLiteral("machine"),    QStringLiteral("nom")};
    return f.hasDesc && names.contains(f.address.toLower());
}

QString lineNumbers(const QList<int> &lines)
{
    // A few are enough to find the rest.
    constexpr int shown = 5;
    QStringList numbers;
    for (int i = 0; i < lines.size() && i < shown; ++i)
        numbers << QLocale().toString(lines.at(i));
    QString text = (lines.size() == 1 ? QStringLiteral("ligne ") : QStringLiteral("lignes "))
                   + numbers.join(QStringLiteral(", "));
    if (lines.size() > shown)
        text += QStringLiteral("…");
    return text;
}

}

QStringList expand(const QString &field, Refusal *refusal)
{
    Refusal why;
    const auto found = block(field.trimmed(), &why);
    if (refusal)
        *refusal = why;
    QStringList addresses;
    if (!found)
        return addresses;
    const Stretch s = usable(*found);
    if (!found->single.isEmpty()) {
        if (s.count)
            addresses << found->single;
        return addresses;
    }
    for (qint64 i = 0; i < s.count; ++i)
        addresses << probeaddress::dottedQuad(quint32(s.first + i));
    return addresses;
}

namespace {

// The addresses listed or planned so far: every text as typed, and the
// dotted quads among them also as merged runs of numbers, so that a block
// is checked against them run by run, never address by address. A text
// that repeats a /20 half a million times is planned in a moment.
class Seen {
public:
    bool contains(const QString &text) const { return texts_.contains(text); }

    void insert(const QString &text)
    {
        texts_.insert(text);
        // Only the canonical form: a block's addresses are written so, and
        // "010.0.0.1" is no "10.0.0.1".
        if (const auto address = probeaddress::parse(text); address && probeaddress::dottedQuad(*address) == text)
            insertNumber(*address);
    }

    void insertNumber(quint32 address)
    {
        auto next = runs_.upper_bound(address);
        if (next != runs_.begin()) {
            auto before = std::prev(next);
            if (before->second >= address)
                return;
            if (before->second + 1 == address) {
                before->second = address;
                if (next != runs_.end() && next->first == quint64(address) + 1) {
                    before->second = next->second;
                    runs_.erase(next);
                }
                return;
            }
        }
        if (next != runs_.end() && next->first == quint64(address) + 1) {
            const quint32 last = next->second;
            runs_.erase(next);
            runs_.emplace(address, last);
            return;
        }
        runs_.emplace(address, address);
    }

    // From `address` on: how many are seen in a row (covered > 0), or how
    // many in a row are not (covered == 0, free > 0), at most `limit`.
    struct Span {
        qint64 covered = 0;
        qint64 free = 0;
    };
    Span spanAt(quint32 address, qint64 limit) const
    {
        auto next = runs_.upper_bound(address);
        if (next != runs_.begin()) {
            const auto before = std::prev(next);
            if (before->second >= address)
                return {qMin<qint64>(limit, qint64(before->second) - address + 1), 0};
        }
        const qint64 gap = next == runs_.end() ? limit : qint64(next->first) - address;
        return {0, qMin(limit, gap)};
    }

private:
    QSet<QString> texts_;
    std::map<quint32, quint32> runs_;   // first -> last, disjoint, never adjacent
};

}

Plan make(const QString &text, const QStringList &listed)
{
    Plan plan;
    Seen seen;
    for (const QString &address : listed)
        seen.insert(address);
    const qint64 room = qMax<qint64>(0, hostlist::maxMachines - listed.size());
    const QStringList lines = textfile::splitLines(text);
    bool first = true;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString &line = lines.at(n);
        const QString trimmed = line.trimmed();
        if (!hostlist::isEntry(trimmed) || trimmed.startsWith(u'#'))
            continue;
        const Fields f = fields(line);
        const bool wasFirst = std::exchange(first, false);
        if (wasFirst && isHeader(f))
            continue;
        Refusal why;
        const auto found = block(f.address, &why);
        if (!found) {
            plan.refused.append({int(n + 1), why});
            continue;
        }
        const Stretch s = usable(*found);
        plan.unusable += s.unusable;
        // Past the table's size only the count matters: a text of many
        // large blocks is not spelled out.
        if (plan.entries.size() >= room) {
            plan.beyondLimit += s.count;
            continue;
        }
        const QString desc = hostlistfile::singleLine(f.desc);
        if (!found->single.isEmpty()) {
            if (s.count == 0)
                continue;
            if (seen.contains(found->single)) {
                ++plan.alreadyListed;
                continue;
            }
            seen.insert(found->single);
            plan.entries.append({found->single, desc, int(n + 1)});
            continue;
        }
        // Run by run: those seen are counted at once, the others added in
        // order while there is room, and counted past it.
        qint64 done = 0;
        while (done < s.count) {
            const quint32 at = quint32(s.first + done);
            const Seen::Span span = seen.spanAt(at, s.count - done);
            if (span.covered > 0) {
                plan.alreadyListed += span.covered;
                done += span.covered;
                continue;
            }
            const qint64 taken = qMin(span.free, qMax<qint64>(0, room - plan.entries.size()));
            for (qint64 i = 0; i < taken; ++i) {
                const quint32 address = at + quint32(i);
                const QString ip = probeaddress::dottedQuad(address);
                seen.insert(ip);
                plan.entries.append({ip, desc, int(n + 1)});
            }
            plan.beyondLimit += span.free - taken;
            done += span.free;
        }
    }
    return plan;
}

QString summary(const Plan &plan)
{
    const QLocale locale;
    QStringList parts;
    const qsizetype adding = plan.entries.size();
    if (adding == 0)
        parts << QStringLiteral("Aucune machine à ajouter");
    else
        parts << QStringLiteral("%1 %2 à ajouter")
                     .arg(locale.toString(adding),
                          adding == 1 ? QStringLiteral("machine") : QStringLiteral("machines"));
    if (plan.alreadyListed > 0)
        parts << QStringLiteral("%1 déjà dans la liste").arg(locale.toString(plan.alreadyListed));
    if (plan.beyondLimit > 0)
        parts << QStringLiteral("%1 %2 (la liste n'en tient que %3)")
                     .arg(locale.toString(plan.beyondLimit),
                          plan.beyondLimit == 1 ? QStringLiteral("refusée") : QStringLiteral("refusées"),
                          locale.toString(hostlist::maxMachines));
    if (plan.unusable > 0)
        parts << QStringLiteral("%1 %2 (0.0.0.0 ou 255.255.255.255)")
                     .arg(locale.toString(plan.unusable),
                          plan.unusable == 1 ? QStringLiteral("adresse inutilisable refusée")
                                             : QStringLiteral("adresses inutilisables refusées"));
    const auto linesOf = [&plan](Refusal why) {
        QList<int> lines;
        for (const RefusedLine &r : plan.refused)
            if (r.why == why)
                lines << r.line;
        return lines;
    };
    if (const QList<int> l = linesOf(Refusal::Unreadable); !l.isEmpty())
        parts << QStringLiteral("%1 %2 : %3")
                     .arg(locale.toString(l.size()),
                          l.size() == 1 ? QStringLiteral("ligne illisible") : QStringLiteral("lignes illisibles"),
                          lineNumbers(l));
    if (const QList<int> l = linesOf(Refusal::TooLarge); !l.isEmpty())
        parts << QStringLiteral("%1 %2 de plus de %3 adresses : %4")
                     .arg(locale.toString(l.size()),
                          l.size() == 1 ? QStringLiteral("bloc") : QStringLiteral("blocs"),
                          locale.toString(maxPerBlock), lineNumbers(l));
    if (const QList<int> l = linesOf(Refusal::IPv6Block); !l.isEmpty())
        parts << QStringLiteral("%1 %2 (IPv6 : une adresse par ligne) : %3")
                     .arg(locale.toString(l.size()),
                          l.size() == 1 ? QStringLiteral("bloc refusé") : QStringLiteral("blocs refusés"),
                          lineNumbers(l));
    return parts.join(QStringLiteral(", "));
}

}
