// What a pasted text or a file becomes: the machines to add, in order, and
// what is refused, with its line.
#include "import/importfile.h"
#include "import/importplan.h"
#include "tests/support/fakes.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace importplan;

namespace {

// "ip;desc@line" for every entry, for compact comparisons.
QStringList entries(const Plan &plan)
{
    // Descriptions may themselves contain ';', so this joined form is only for comparing against
    // the expected strings.
    QStringList list;
    for (const Entry &e : plan.entries)
        list << e.ip + u';' + e.desc + u'@' + QString::number(e.line);
    return list;
}

}

class ImportPlanTest : public QObject {
    Q_OBJECT
private slots:
    // The summary texts compared below are the French ones.
    void initTestCase() { useFrenchLocale(); }

    void lineForms_data();
    void lineForms();
    void blocks_data();
    void blocks();
    void summaries_data();
    void summaries();
    void unusableAddresses_data();
    void unusableAddresses();
    void tableLimit();
    void bigTextIsQuick();
    void repeatedBlocksAreCountedNotSpelledOut_data();
    void repeatedBlocksAreCountedNotSpelledOut();
    void files_data();
    void files();
};

// `listed` holds the addresses already in the list, `alreadyListed` counts the lines or addresses
// skipped as duplicates, and `refusedLines` lists the refused line numbers, counted from 1.
void ImportPlanTest::lineForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<int>("alreadyListed");
    QTest::addColumn<QList<int>>("refusedLines");

    // In the list's own form everything after the first ';' is the description, kept untouched
    // including an inner ';' and a trailing blank. A line ending in ';' gives an empty
    // description.
    QTest::newRow("list's own form, description kept as it stands")
        << u"10.0.0.1;Serveur; salle 2 \r\n10.0.0.2;\r\n"_s << QStringList()
        << QStringList{u"10.0.0.1;Serveur; salle 2 @1"_s, u"10.0.0.2;@2"_s} << 0 << QList<int>();
    QTest::newRow("address alone, blanks around")
        << u"  10.0.0.1  \n"_s << QStringList() << QStringList{u"10.0.0.1;@1"_s} << 0 << QList<int>();
    QTest::newRow("CSV with a header, ';' inside a description, quotes")
        << u"ip,description\n10.0.0.1, Poste; bureau 3 \n\"10.0.0.2\",\"Imprimante, \"\"couleur\"\"\"\n"_s
        << QStringList()
        << QStringList{u"10.0.0.1;Poste; bureau 3@2"_s, u"10.0.0.2;Imprimante, \"couleur\"@3"_s} << 0
        << QList<int>();
    // The comment and the blank lines are skipped, the header after them is still recognised, and
    // the one entry keeps its line number, 4.
    QTest::newRow("tab pairs, header after a comment and blank lines")
        << u"# export\n\nAdresse IP\tNom\n10.0.0.1\tRouteur\n"_s << QStringList()
        << QStringList{u"10.0.0.1;Routeur@4"_s} << 0 << QList<int>();
    QTest::newRow("a header word lower down is a line like any other")
        << u"10.0.0.1\nip,description\n"_s << QStringList() << QStringList{u"10.0.0.1;@1"_s, u"ip;description@2"_s}
        << 0 << QList<int>();
    QTest::newRow("names and IPv6 addresses, as the list takes them")
        << u"srv-01.example.org;Web\n2001:db8::1,Passerelle\nfe80::1%eth0\n"_s << QStringList()
        << QStringList{u"srv-01.example.org;Web@1"_s, u"2001:db8::1;Passerelle@2"_s, u"fe80::1%eth0;@3"_s}
        << 0 << QList<int>();
    QTest::newRow("unreadable lines named, short lines skipped")
        << u"x\n10.0.0.1\nceci n'est pas une adresse\n300.1.1.1\n;sans adresse\n10.0.0.2\n"_s << QStringList()
        << QStringList{u"10.0.0.1;@2"_s, u"10.0.0.2;@6"_s} << 0 << QList<int>{3, 4, 5};
    QTest::newRow("zero-padded addresses are the plain ones")
        << u"010.000.000.001;a\n10.0.0.2;b\n010.000.000.002;c\n"_s << QStringList{u"10.0.0.1"_s}
        << QStringList{u"10.0.0.2;b@2"_s} << 2 << QList<int>();
    QTest::newRow("already listed, or earlier in the text")
        << u"10.0.0.1;a\n10.0.0.2;b\n10.0.0.2;c\n10.0.0.0/30\n"_s << QStringList{u"10.0.0.1"_s}
        << QStringList{u"10.0.0.2;b@2"_s} << 4 << QList<int>();
    QTest::newRow("a line of 10 000 characters")
        << (QString(10000, u'a') + u"\n10.0.0.1;"_s + QString(10000, u'é')) << QStringList()
        << QStringList{u"10.0.0.1;"_s + QString(10000, u'é') + u"@2"_s} << 0 << QList<int>{1};
}

void ImportPlanTest::lineForms()
{
    QFETCH(QString, text);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, added);
    QFETCH(int, alreadyListed);
    QFETCH(QList<int>, refusedLines);
    const Plan plan = make(text, listed);
    QCOMPARE(entries(plan), added);
    QCOMPARE(plan.alreadyListed, alreadyListed);
    QList<int> refused;
    for (const RefusedLine &r : plan.refused)
        refused << r.line;
    QCOMPARE(refused, refusedLines);
    QCOMPARE(plan.beyondLimit, 0);
}

void ImportPlanTest::blocks_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<int>("refusal");   // -1: none

    // Marks rows that expect addresses and therefore no refusal.
    const int none = -1;
    // Both ends are included: 10 to 50 is 50 − 10 + 1 = 41 addresses.
    QTest::newRow("range, full form") << u"192.168.1.10-192.168.1.50"_s << 41 << u"192.168.1.10"_s
                                      << u"192.168.1.50"_s << none;
    QTest::newRow("range, short form") << u"192.168.1.10-50"_s << 41 << u"192.168.1.10"_s << u"192.168.1.50"_s << none;
    // Blanks around the dash are allowed, and the range crosses a byte: 250–255 (6) plus 0–5 (6)
    // gives 12.
    QTest::newRow("range over a byte") << u"10.0.0.250 - 10.0.1.5"_s << 12 << u"10.0.0.250"_s << u"10.0.1.5"_s << none;
    QTest::newRow("range of one") << u"10.0.0.7-7"_s << 1 << u"10.0.0.7"_s << u"10.0.0.7"_s << none;
    QTest::newRow("range backwards") << u"10.0.0.50-10"_s << 0 << QString() << QString() << int(Refusal::Unreadable);
    QTest::newRow("range end past a byte") << u"10.0.0.1-300"_s << 0 << QString() << QString() << int(Refusal::Unreadable);
    // 16 × 256 = 4096 addresses is the largest block taken; one more address (the next row) is
    // refused as too large.
    QTest::newRow("range of 4 096") << u"10.0.0.0-10.0.15.255"_s << 4096 << u"10.0.0.0"_s << u"10.0.15.255"_s << none;
    QTest::newRow("range of 4 097") << u"10.0.0.0-10.0.16.0"_s << 0 << QString() << QString() << int(Refusal::TooLarge);
    // A subnet drops its network and broadcast addresses: 256 − 2 = 254, and a host address inside
    // it gives the same block.
    QTest::newRow("/24") << u"192.168.1.0/24"_s << 254 << u"192.168.1.1"_s << u"192.168.1.254"_s << none;
    QTest::newRow("/24 from a host address") << u"192.168.1.77/24"_s << 254 << u"192.168.1.1"_s << u"192.168.1.254"_s << none;
    QTest::newRow("/30") << u"10.0.0.4/30"_s << 2 << u"10.0.0.5"_s << u"10.0.0.6"_s << none;
    // /31 and /32 keep every address, since they have no network or broadcast address to drop.
    QTest::newRow("/31") << u"10.0.0.4/31"_s << 2 << u"10.0.0.4"_s << u"10.0.0.5"_s << none;
    QTest::newRow("/32") << u"10.0.0.4/32"_s << 1 << u"10.0.0.4"_s << u"10.0.0.4"_s << none;
    QTest::newRow("/20") << u"10.0.0.0/20"_s << 4094 << u"10.0.0.1"_s << u"10.0.15.254"_s << none;
    // A /19 holds 8192 addresses, past the 4096 a block may have.
    QTest::newRow("/19") << u"10.0.0.0/19"_s << 0 << QString() << QString() << int(Refusal::TooLarge);
    QTest::newRow("/16") << u"10.0.0.0/16"_s << 0 << QString() << QString() << int(Refusal::TooLarge);
    QTest::newRow("/0") << u"0.0.0.0/0"_s << 0 << QString() << QString() << int(Refusal::TooLarge);
    QTest::newRow("/33") << u"10.0.0.0/33"_s << 0 << QString() << QString() << int(Refusal::Unreadable);
    QTest::newRow("IPv6 subnet") << u"2001:db8::/120"_s << 0 << QString() << QString() << int(Refusal::IPv6Block);
    QTest::newRow("IPv6 range") << u"2001:db8::1-2001:db8::9"_s << 0 << QString() << QString() << int(Refusal::IPv6Block);
    // No request goes to 0.0.0.0 or 255.255.255.255: left out of blocks.
    QTest::newRow("/31 at the bottom") << u"0.0.0.0/31"_s << 1 << u"0.0.0.1"_s << u"0.0.0.1"_s << none;
    QTest::newRow("/31 at the top") << u"255.255.255.254/31"_s << 1 << u"255.255.255.254"_s << u"255.255.255.254"_s << none;
    QTest::newRow("range to the top") << u"255.255.255.250-255"_s << 5 << u"255.255.255.250"_s << u"255.255.255.254"_s << none;
    QTest::newRow("range from the bottom") << u"0.0.0.0-0.0.1.0"_s << 256 << u"0.0.0.1"_s << u"0.0.1.0"_s << none;
    // The /30's own network and broadcast addresses are already its two ends, so nothing more is
    // dropped.
    QTest::newRow("/30 at the bottom: no address left out") << u"0.0.0.0/30"_s << 2 << u"0.0.0.1"_s << u"0.0.0.2"_s << none;
    QTest::newRow("a name with a dash is a name") << u"poste-12"_s << 1 << u"poste-12"_s << u"poste-12"_s << none;
    // Spreadsheets pad addresses: zero-padded parts are decimal, and the
    // address is written as a plain dotted quad, which the list reads as meant.
    QTest::newRow("zero-padded range") << u"192.168.001.010-020"_s << 11 << u"192.168.1.10"_s << u"192.168.1.20"_s << none;
    // 8 and 9 are not octal digits, so these parts can only be read as decimal.
    QTest::newRow("zero-padded range, 8 and 9") << u"192.168.001.008-009"_s << 2 << u"192.168.1.8"_s << u"192.168.1.9"_s << none;
    QTest::newRow("zero-padded range, full form") << u"010.000.000.098-010.000.001.002"_s << 161 << u"10.0.0.98"_s
                                                   << u"10.0.1.2"_s << none;
    QTest::newRow("zero-padded subnet") << u"010.001.002.000/30"_s << 2 << u"10.1.2.1"_s << u"10.1.2.2"_s << none;
    QTest::newRow("zero-padded address") << u"192.168.001.010"_s << 1 << u"192.168.1.10"_s << u"192.168.1.10"_s << none;
    QTest::newRow("zero-padded 008") << u"192.168.001.008"_s << 1 << u"192.168.1.8"_s << u"192.168.1.8"_s << none;
    QTest::newRow("a padded part past a byte") << u"192.168.001.0256"_s << 0 << QString() << QString()
                                               << int(Refusal::Unreadable);
    // "0377" is read as decimal 377, which is past a byte, and never as octal.
    QTest::newRow("octal past a byte, not taken as 255") << u"10.0.0.0377"_s << 0 << QString() << QString()
                                                         << int(Refusal::Unreadable);
    // The list's other forms are imported as typed: only four decimal
    // parts are a spreadsheet's.
    QTest::newRow("hexadecimal, as typed") << u"0xC0.0xa8.0.1"_s << 1 << u"0xC0.0xa8.0.1"_s << u"0xC0.0xa8.0.1"_s << none;
}

void ImportPlanTest::blocks()
{
    QFETCH(QString, field);
    QFETCH(int, count);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(int, refusal);
    // Set before the call and compared only when nothing is spelled out, so a row that expects
    // addresses never depends on it.
    Refusal why = Refusal::Unreadable;
    const QStringList addresses = expand(field, &why);
    QCOMPARE(addresses.size(), count);
    if (count > 0) {
        QCOMPARE(addresses.first(), first);
        QCOMPARE(addresses.last(), last);
    } else {
        QCOMPARE(int(why), refusal);
    }
    // The description of a block line goes to every machine of it.
    const Plan plan = make(field + u";Salle B"_s, {});
    QCOMPARE(plan.entries.size(), count);
    for (const Entry &e : plan.entries)
        QCOMPARE(e.desc, u"Salle B"_s);
}

void ImportPlanTest::summaries_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("summary");

    QTest::newRow("nothing") << QString() << QStringList() << u"Aucune machine à ajouter"_s;
    QTest::newRow("one") << u"10.0.0.1"_s << QStringList() << u"1 machine à ajouter"_s;
    QTest::newRow("a /24, three listed, one unreadable")
        << u"10.0.0.0/24\n#\n\n\n\n\nvoilà ?\n"_s << QStringList{u"10.0.0.1"_s, u"10.0.0.2"_s, u"10.0.0.3"_s}
        << u"251 machines à ajouter, 3 déjà dans la liste, 1 ligne illisible : ligne 7"_s;
    // Six lines are refused, but only the first five are named, followed by an ellipsis.
    QTest::newRow("many unreadable lines, the first five named")
        << u"a?\nb?\nc?\nd?\ne?\nf?\n10.0.0.1\n"_s << QStringList()
        << u"1 machine à ajouter, 6 lignes illisibles : lignes 1, 2, 3, 4, 5…"_s;
    // The thousands separator in "4 096" is the narrow no-break space the French text uses. The
    // two too-large blocks share one clause and the IPv6 subnet has its own.
    QTest::newRow("blocks too large, IPv6 subnet")
        << u"10.0.0.0/16\n10.1.0.0/8\n2001:db8::/64\n"_s << QStringList()
        << u"Aucune machine à ajouter, 2 blocs de plus de 4\u202f096 adresses : lignes 1, 2, 1 bloc refusé (IPv6 : une adresse par ligne) : ligne 3"_s;
}

void ImportPlanTest::summaries()
{
    QFETCH(QString, text);
    QFETCH(QStringList, listed);
    QFETCH(QString, summary);
    QCOMPARE(importplan::summary(make(text, listed)), summary);
}

void ImportPlanTest::unusableAddresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<qint64>("unusable");
    QTest::addColumn<QString>("summary");

    QTest::newRow("the two /31 at the ends")
        << u"0.0.0.0/31\n255.255.255.254/31;Haut\n"_s << QStringList{u"0.0.0.1;@1"_s, u"255.255.255.254;Haut@2"_s}
        << qint64(2) << u"2 machines à ajouter, 2 adresses inutilisables refusées (0.0.0.0 ou 255.255.255.255)"_s;
    QTest::newRow("a range to the top")
        << u"255.255.255.253-255.255.255.255"_s << QStringList{u"255.255.255.253;@1"_s, u"255.255.255.254;@1"_s}
        << qint64(1) << u"2 machines à ajouter, 1 adresse inutilisable refusée (0.0.0.0 ou 255.255.255.255)"_s;
    QTest::newRow("alone, as /32 or in the inet_addr forms")
        << u"0.0.0.0\n255.255.255.255;Diffusion\n0.0.0.0/32\n255.255.255.255/32\n0x0\n0xffffffff\n"_s << QStringList()
        << qint64(6) << u"Aucune machine à ajouter, 6 adresses inutilisables refusées (0.0.0.0 ou 255.255.255.255)"_s;
    QTest::newRow("already listed or not, still unusable")
        << u"10.0.0.1\n0.0.0.0/31\n0.0.0.0/31\n"_s << QStringList{u"10.0.0.1;@1"_s, u"0.0.0.1;@2"_s} << qint64(2)
        << u"2 machines à ajouter, 1 déjà dans la liste, 2 adresses inutilisables refusées (0.0.0.0 ou 255.255.255.255)"_s;
    QTest::newRow("a /30 has no unusable address") << u"0.0.0.0/30"_s << QStringList{u"0.0.0.1;@1"_s, u"0.0.0.2;@1"_s}
                                                   << qint64(0) << u"2 machines à ajouter"_s;
}

void ImportPlanTest::unusableAddresses()
{
    QFETCH(QString, text);
    QFETCH(QStringList, added);
    QFETCH(qint64, unusable);
    QFETCH(QString, summary);
    const Plan plan = make(text, {});
    QCOMPARE(entries(plan), added);
    QCOMPARE(plan.unusable, unusable);
    QCOMPARE(plan.beyondLimit, 0);
    // Unusable addresses are counted apart from refused lines.
    QVERIFY(plan.refused.isEmpty());
    QCOMPARE(importplan::summary(plan), summary);
}

void ImportPlanTest::tableLimit()
{
    // A list of 32 000 machines takes 768 more; the rest is refused, counted.
    QStringList listed;
    for (int i = 0; i < 32000; ++i)
        listed << u"10.%1.%2.1"_s.arg(i / 256).arg(i % 256);
    const Plan plan = make(u"172.16.0.0/22\n172.16.8.0/21\n"_s, listed);
    QCOMPARE(plan.entries.size(), 768);
    QCOMPARE(plan.entries.last().ip, u"172.16.3.0"_s);
    // 254 left from the /22 plus all 2046 of the /21, the 2 300 of the summary.
    QCOMPARE(plan.beyondLimit, 1022 - 768 + 2046);
    QCOMPARE(summary(plan), u"768 machines à ajouter, 2\u202f300 refusées (la liste n'en tient que 32\u202f768)"_s);
}

void ImportPlanTest::bigTextIsQuick()
{
    // A line per row the table can hold, each a /20: past the limit the
    // blocks are only counted, never spelled out (134 million addresses).
    QString text;
    // 32 768 distinct /20 blocks: i / 4096 picks the first byte from 10, (i / 16) % 256 the
    // second, (i % 16) × 16 the third.
    for (int i = 0; i < 32768; ++i)
        text += u"%1.%2.%3.0/20\n"_s.arg(10 + i / 4096).arg((i / 16) % 256).arg((i % 16) * 16);
    const Plan plan = make(text, {});
    QCOMPARE(plan.entries.size(), 32768);
    QCOMPARE(plan.entries.last().ip, u"10.0.128.16"_s);
    QCOMPARE(plan.entries.last().line, 9);
    QCOMPARE(plan.beyondLimit, 4094 - 16 + 32759 * 4094);
    QCOMPARE(plan.alreadyListed, 0);
}

// A pasted text of 7 MB that repeats blocks: the blocks seen are counted run
// by run, never address by address, so the plan ends in well under a second
// where spelling them out took hours. The counts pass 2^31. No time is
// measured: the test's own time-out (300 s) catches a plan that spells out.
void ImportPlanTest::repeatedBlocksAreCountedNotSpelledOut_data()
{
    QTest::addColumn<QString>("line");       // %1: the line's number from 0
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<qint64>("entries");
    QTest::addColumn<qint64>("alreadyListed");
    QTest::addColumn<qint64>("beyondLimit");

    constexpr qint64 lines = 600'000;
    // The same /20 again and again: one line adds, the rest are seen.
    QTest::newRow("one /20 repeated") << u"10.0.0.0/20"_s << QStringList() << qint64(4094)
                                      << (lines - 1) * 4094 << qint64(0);
    // A /20 of the list itself, listed address by address, with holes.
    QStringList listed;
    // Odd host numbers from 1 to 4093: 2047 addresses of the /20 are listed, and the 2047 even
    // ones from 2 to 4094 are added.
    for (int i = 1; i < 4095; i += 2)
        listed << u"10.0.%1.%2"_s.arg(i / 256).arg(i % 256);
    QTest::newRow("a /20 over a list with holes") << u"10.0.0.0/20"_s << listed << qint64(2047)
                                                  << qint64(2047) + (lines - 1) * 4094 << qint64(0);
    // 4 096 different /20 in turn: past the table's size they are counted.
    QTest::newRow("every /20 in turn") << u"%1.%2.%3.0/20"_s << QStringList() << qint64(32768) << qint64(0)
                                       << lines * 4094 - 32768;
}

void ImportPlanTest::repeatedBlocksAreCountedNotSpelledOut()
{
    QFETCH(QString, line);
    QFETCH(QStringList, listed);
    QFETCH(qint64, entries);
    QFETCH(qint64, alreadyListed);
    QFETCH(qint64, beyondLimit);
    QString text;
    // Room for all 600 000 lines at once, so building the text does not reallocate.
    text.reserve(12 * 1024 * 1024);
    for (int i = 0; i < 600'000; ++i) {
        const int block = i % 4096;
        // `block` cycles through 0–4095: first byte 64 + block / 256, second (block / 16) % 16,
        // third (block % 16) × 16. Lines without '%' are repeated as they stand.
        text += (line.contains(u'%') ? line.arg(64 + block / 256).arg((block / 16) % 16).arg((block % 16) * 16) : line)
                + u"\r\n"_s;
    }
    QVERIFY(text.size() > 7'000'000);
    const Plan plan = make(text, listed);
    QCOMPARE(plan.entries.size(), entries);
    QCOMPARE(plan.alreadyListed, alreadyListed);
    QCOMPARE(plan.beyondLimit, beyondLimit);
    QVERIFY(plan.refused.isEmpty());
    // For example, 599 999 × 4094 ≈ 2.46 × 10⁹, past the largest int.
    QVERIFY(qMax(plan.alreadyListed, plan.beyondLimit) > std::numeric_limits<int>::max());
}

void ImportPlanTest::files_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    using S = importfile::Read::Status;
    // Valid UTF-8 is decoded as such and the CRLF is kept in the text.
    QTest::newRow("UTF-8 with accents") << QByteArray("10.0.0.1;Caf\xc3\xa9 \xe2\x82\xac\r\n") << int(S::Ok)
                                        << u"10.0.0.1;Café €\r\n"_s;
    QTest::newRow("UTF-8 with a BOM") << QByteArray("\xef\xbb\xbf" "10.0.0.1;\xc3\xa9t\xc3\xa9") << int(S::Ok)
                                      << u"10.0.0.1;été"_s;
    // Bytes that are not valid UTF-8 are read as Windows-1252.
    QTest::newRow("Windows-1252") << QByteArray("10.0.0.1;Caf\xe9 \x80") << int(S::Ok) << u"10.0.0.1;Café €"_s;
    // The length is given because the bytes contain NULs.
    QTest::newRow("binary") << QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0", 10) << int(S::NotText) << QString();
    QTest::newRow("too large") << QByteArray(importfile::maxBytes + 1, 'a') << int(S::TooLarge) << QString();
    QTest::newRow("a line of 10 000 characters") << (QByteArray("10.0.0.1;") + QByteArray(10000, 'x'))
                                                 << int(S::Ok) << u"10.0.0.1;"_s + QString(10000, u'x');
    // A spreadsheet's "Unicode text": UTF-16 with its byte-order mark,
    // columns split by tabs.
    const QString unicodeText = u"Adresse IP\tNom\r\n10.0.0.1\tCafé €\r\n10.0.0.2\t日本 😀\r\n"_s;
    // Writes the byte-order mark for the chosen order, then each UTF-16 unit with its bytes in
    // that order. The emoji is two surrogate units and is written as two.
    const auto utf16 = [](const QString &text, bool bigEndian) {
        QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
        for (const QChar c : text) {
            const char high = char(c.unicode() >> 8);
            const char low = char(c.unicode() & 0xFF);
            bytes += bigEndian ? QByteArray{&high, 1} + QByteArray{&low, 1} : QByteArray{&low, 1} + QByteArray{&high, 1};
        }
        return bytes;
    };
    QTest::newRow("UTF-16 LE with a BOM") << utf16(unicodeText, false) << int(S::Ok) << unicodeText;
    QTest::newRow("UTF-16 BE with a BOM") << utf16(unicodeText, true) << int(S::Ok) << unicodeText;
    // A mark with nothing after it is valid, empty text.
    QTest::newRow("UTF-16 LE, a mark and nothing else") << QByteArray("\xFF\xFE") << int(S::Ok) << QString();
    // An odd byte count leaves half a unit, which is refused.
    QTest::newRow("UTF-16 LE cut in a character") << utf16(u"10.0.0.1"_s, false).chopped(1) << int(S::NotText)
                                                  << QString();
    QTest::newRow("UTF-16 LE with a NUL character") << utf16(u"10.0.0.1\u0000"_s, false) << int(S::NotText)
                                                    << QString();
    QTest::newRow("UTF-32 LE is no text here") << QByteArray("\xFF\xFE\0\0" "1\0\0\0", 8) << int(S::NotText)
                                               << QString();
    // The longest line counts characters, two bytes each here.
    QTest::newRow("UTF-16 BE, a line of 64 Ki characters")
        << utf16(QString(importfile::maxLineBytes, u'x'), true) << int(S::Ok) << QString(importfile::maxLineBytes, u'x');
    QTest::newRow("UTF-16 BE, a line of 64 Ki characters and one more")
        << utf16(u"10.0.0.1\r\n"_s + QString(importfile::maxLineBytes + 1, u'x'), true) << int(S::LongLine) << QString();
    // The UTF-8 mark is dropped even though the bytes after it are then read as Windows-1252.
    QTest::newRow("UTF-8 BOM before Windows-1252 bytes") << QByteArray("\xef\xbb\xbf" "10.0.0.1;Caf\xe9") << int(S::Ok)
                                                          << u"10.0.0.1;Café"_s;
    QTest::newRow("a line of 64 KiB and one more byte")
        << (QByteArray("10.0.0.1\r\n") + QByteArray(importfile::maxLineBytes + 1, 'x')) << int(S::LongLine) << QString();
}

void ImportPlanTest::files()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"liste.csv"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    const importfile::Read read = importfile::read(path);
    QCOMPARE(int(read.status), status);
    QCOMPARE(read.text, text);
    // Both LongLine rows put their long line second.
    if (status == int(importfile::Read::Status::LongLine))
        QCOMPARE(read.line, 2);

    // Something other than a file is refused at once, never waited on.
    const QString fifo = dir.filePath(u"fifo"_s);
    // Opening a FIFO for reading would block until a writer appears, so the read must refuse it
    // without waiting.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const importfile::Read fromFifo = importfile::read(fifo);
    QCOMPARE(int(fromFifo.status), int(importfile::Read::Status::Error));
    QCOMPARE(fromFifo.error->number, 75);
}

QTEST_GUILESS_MAIN(ImportPlanTest)
#include "tst_importplan.moc"
