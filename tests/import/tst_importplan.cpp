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
    QStringList list;
    for (const Entry &e : plan.entries)
        list << e.ip + u';' + e.desc + u'@' + QString::number(e.line);
    return list;
}

}

class ImportPlanTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useFrenchLocale(); }

    void lineForms_data();
    void lineForms();
    void blocks_data();
    void blocks();
    void summaries_data();
    void summaries();
    void tableLimit();
    void bigTextIsQuick();
    void files_data();
    void files();
};

void ImportPlanTest::lineForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<int>("alreadyListed");
    QTest::addColumn<QList<int>>("refusedLines");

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

    const int none = -1;
    QTest::newRow("range, full form") << u"192.168.1.10-192.168.1.50"_s << 41 << u"192.168.1.10"_s
                                      << u"192.168.1.50"_s << none;
    QTest::newRow("range, short form") << u"192.168.1.10-50"_s << 41 << u"192.168.1.10"_s << u"192.168.1.50"_s << none;
    QTest::newRow("range over a byte") << u"10.0.0.250 - 10.0.1.5"_s << 12 << u"10.0.0.250"_s << u"10.0.1.5"_s << none;
    QTest::newRow("range of one") << u"10.0.0.7-7"_s << 1 << u"10.0.0.7"_s << u"10.0.0.7"_s << none;
    QTest::newRow("range backwards") << u"10.0.0.50-10"_s << 0 << QString() << QString() << int(Refusal::Unreadable);
    QTest::newRow("range end past a byte") << u"10.0.0.1-300"_s << 0 << QString() << QString() << int(Refusal::Unreadable);
    QTest::newRow("range of 4 096") << u"10.0.0.0-10.0.15.255"_s << 4096 << u"10.0.0.0"_s << u"10.0.15.255"_s << none;
    QTest::newRow("range of 4 097") << u"10.0.0.0-10.0.16.0"_s << 0 << QString() << QString() << int(Refusal::TooLarge);
    QTest::newRow("/24") << u"192.168.1.0/24"_s << 254 << u"192.168.1.1"_s << u"192.168.1.254"_s << none;
    QTest::newRow("/24 from a host address") << u"192.168.1.77/24"_s << 254 << u"192.168.1.1"_s << u"192.168.1.254"_s << none;
    QTest::newRow("/30") << u"10.0.0.4/30"_s << 2 << u"10.0.0.5"_s << u"10.0.0.6"_s << none;
    QTest::newRow("/31") << u"10.0.0.4/31"_s << 2 << u"10.0.0.4"_s << u"10.0.0.5"_s << none;
    QTest::newRow("/32") << u"10.0.0.4/32"_s << 1 << u"10.0.0.4"_s << u"10.0.0.4"_s << none;
    QTest::newRow("/20") << u"10.0.0.0/20"_s << 4094 << u"10.0.0.1"_s << u"10.0.15.254"_s << none;
    QTest::newRow("/19") << u"10.0.0.0/19"_s << 0 << QString() << QString() << int(Refusal::TooLarge);
    QTest::newRow("/16") << u"10.0.0.0/16"_s << 0 << QString() << QString() << int(Refusal::TooLarge);
    QTest::newRow("/0") << u"0.0.0.0/0"_s << 0 << QString() << QString() << int(Refusal::TooLarge);
    QTest::newRow("/33") << u"10.0.0.0/33"_s << 0 << QString() << QString() << int(Refusal::Unreadable);
    QTest::newRow("IPv6 subnet") << u"2001:db8::/120"_s << 0 << QString() << QString() << int(Refusal::IPv6Block);
    QTest::newRow("IPv6 range") << u"2001:db8::1-2001:db8::9"_s << 0 << QString() << QString() << int(Refusal::IPv6Block);
    QTest::newRow("a name with a dash is a name") << u"poste-12"_s << 1 << u"poste-12"_s << u"poste-12"_s << none;
}

void ImportPlanTest::blocks()
{
    QFETCH(QString, field);
    QFETCH(int, count);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(int, refusal);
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
    QTest::newRow("many unreadable lines, the first five named")
        << u"a?\nb?\nc?\nd?\ne?\nf?\n10.0.0.1\n"_s << QStringList()
        << u"1 machine à ajouter, 6 lignes illisibles : lignes 1, 2, 3, 4, 5…"_s;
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

void ImportPlanTest::tableLimit()
{
    // A list of 32 000 machines takes 768 more; the rest is refused, counted.
    QStringList listed;
    for (int i = 0; i < 32000; ++i)
        listed << u"10.%1.%2.1"_s.arg(i / 256).arg(i % 256);
    const Plan plan = make(u"172.16.0.0/22\n172.16.8.0/21\n"_s, listed);
    QCOMPARE(plan.entries.size(), 768);
    QCOMPARE(plan.entries.last().ip, u"172.16.3.0"_s);
    QCOMPARE(plan.beyondLimit, 1022 - 768 + 2046);
    QCOMPARE(summary(plan), u"768 machines à ajouter, 2\u202f300 refusées (la liste n'en tient que 32\u202f768)"_s);
}

void ImportPlanTest::bigTextIsQuick()
{
    // A line per row the table can hold, each a /20: past the limit the
    // blocks are only counted, never spelled out (134 million addresses).
    QString text;
    for (int i = 0; i < 32768; ++i)
        text += u"%1.%2.%3.0/20\n"_s.arg(10 + i / 4096).arg((i / 16) % 256).arg((i % 16) * 16);
    const Plan plan = make(text, {});
    QCOMPARE(plan.entries.size(), 32768);
    QCOMPARE(plan.entries.last().ip, u"10.0.128.16"_s);
    QCOMPARE(plan.entries.last().line, 9);
    QCOMPARE(plan.beyondLimit, 4094 - 16 + 32759 * 4094);
    QCOMPARE(plan.alreadyListed, 0);
}

void ImportPlanTest::files_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    using S = importfile::Read::Status;
    QTest::newRow("UTF-8 with accents") << QByteArray("10.0.0.1;Caf\xc3\xa9 \xe2\x82\xac\r\n") << int(S::Ok)
                                        << u"10.0.0.1;Café €\r\n"_s;
    QTest::newRow("UTF-8 with a BOM") << QByteArray("\xef\xbb\xbf" "10.0.0.1;\xc3\xa9t\xc3\xa9") << int(S::Ok)
                                      << u"10.0.0.1;été"_s;
    QTest::newRow("Windows-1252") << QByteArray("10.0.0.1;Caf\xe9 \x80") << int(S::Ok) << u"10.0.0.1;Café €"_s;
    QTest::newRow("binary") << QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0", 10) << int(S::NotText) << QString();
    QTest::newRow("too large") << QByteArray(importfile::maxBytes + 1, 'a') << int(S::TooLarge) << QString();
    QTest::newRow("a line of 10 000 characters") << (QByteArray("10.0.0.1;") + QByteArray(10000, 'x'))
                                                 << int(S::Ok) << u"10.0.0.1;"_s + QString(10000, u'x');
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

    // Something other than a file is refused at once, never waited on.
    const QString fifo = dir.filePath(u"fifo"_s);
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const importfile::Read fromFifo = importfile::read(fifo);
    QCOMPARE(int(fromFifo.status), int(importfile::Read::Status::Error));
    QCOMPARE(fromFifo.error->number, 75);
}

QTEST_GUILESS_MAIN(ImportPlanTest)
#include "tst_importplan.moc"
