// Reading ips.txt into the host table.
#include "hosts/hostlist.h"
#include "core/textfile.h"
#include "tests/support/fakes.h"

#include <QtTest>

// Checks how hostlist::load fills the host table env.m.tab_ip from ips.txt in the folder
// env.m.chemin. Lines are cut at their first ';', any line end is accepted, and lines under two
// characters are skipped. Each test makes its own TestEnv, writes the file through prepare, calls
// load, then compares the LoadResult's rows and error with the table. The error cases are a line
// without ';' (number 5), more than 32768 lines (number 6) and a file that cannot be read.
class TestHostList : public QObject {
    Q_OBJECT
private slots:
    void oneLine_data();
    void oneLine();
    void lineEnds_data();
    void lineEnds();
    void shortLinesOnly_data();
    void shortLinesOnly();
    void missingFileIsCreatedEmpty();
    void duplicatesAreSeparateMachines();
    void accentsRoundTripAsBytes();
    void lineWithoutSemicolonStopsWithError5();
    void more32768LinesStopsWithError6();
    void unreadableFileIsAnError();
};

// chemin is given its trailing '/' because it serves as the folder prefix that ips.txt is joined
// to.
static void prepare(TestEnv &env, const QByteArray &content)
{
    env.m.chemin = env.dir.path() + u'/';
    env.write(QStringLiteral("ips.txt"), content);
}

void TestHostList::oneLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("desc");
    QTest::newRow("address and description") << QByteArray("10.0.0.1;Routeur") << "10.0.0.1" << "Routeur";
    QTest::newRow("empty description") << QByteArray("10.0.0.1;") << "10.0.0.1" << "";
    QTest::newRow("semicolon in description") << QByteArray("10.0.0.1;Serveur;salle 2") << "10.0.0.1" << "Serveur;salle 2";
    QTest::newRow("empty address") << QByteArray(";Imprimante") << "" << "Imprimante";
    QTest::newRow("blanks are kept") << QByteArray(" 10.0.0.1 ;x") << " 10.0.0.1 " << "x";
    QTest::newRow("two characters") << QByteArray("a;") << "a" << "";
    QTest::newRow("IPv6 address with its zone") << QByteArray("fe80::1%eth0;Routeur") << "fe80::1%eth0"
                                                << "Routeur";
}

void TestHostList::oneLine()
{
    QFETCH(QByteArray, line);
    TestEnv env;
    // Each case gets a CR LF end; the other line ends are covered by lineEnds.
    prepare(env, line + "\r\n");
    const hostlist::LoadResult r = hostlist::load(env.m);
    QVERIFY(!r.error);
    QCOMPARE(r.rows, 1);
    QCOMPARE(env.m.tab_ip.size(), 1);
    QTEST(env.m.tab_ip[0].ip, "ip");
    QTEST(env.m.tab_ip[0].desc, "desc");
    // A freshly loaded machine has no state yet.
    QVERIFY(env.m.tab_ip[0].etat.isEmpty());
}

void TestHostList::lineEnds_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("CR LF") << QByteArray("a;1\r\nb;2\r\nc;3\r\n");
    QTest::newRow("last line without end") << QByteArray("a;1\r\nb;2\r\nc;3");
    QTest::newRow("LF only") << QByteArray("a;1\nb;2\nc;3\n");
    QTest::newRow("CR only") << QByteArray("a;1\rb;2\rc;3");
    // Here the empty lines, ";" and "x" are each shorter than two characters, so they are skipped
    // without stopping the load, and exactly three rows remain.
    QTest::newRow("short lines between") << QByteArray("\r\na;1\r\n;\r\nx\r\nb;2\r\n\r\nc;3\r\n");
}

void TestHostList::lineEnds()
{
    QFETCH(QByteArray, content);
    TestEnv env;
    prepare(env, content);
    const hostlist::LoadResult r = hostlist::load(env.m);
    QVERIFY(!r.error);
    QCOMPARE(r.rows, 3);
    QStringList ips;
    for (const t_machine &m : env.m.tab_ip)
        ips << m.ip + u'=' + m.desc;
    QCOMPARE(ips, (QStringList{"a=1", "b=2", "c=3"}));
}

void TestHostList::shortLinesOnly_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("short lines") << QByteArray("\r\n;\r\nx\r\n\n");
}

void TestHostList::shortLinesOnly()
{
    QFETCH(QByteArray, content);
    TestEnv env;
    prepare(env, content);
    const hostlist::LoadResult r = hostlist::load(env.m);
    QVERIFY(!r.error);
    QCOMPARE(r.rows, 0);
    // With no row read, the table counts as not filled.
    QVERIFY(!env.m.tab_ip_rempli());
}

void TestHostList::missingFileIsCreatedEmpty()
{
    TestEnv env;
    env.m.chemin = env.dir.path() + u'/';
    const hostlist::LoadResult r = hostlist::load(env.m);
    QVERIFY(!r.error);
    QCOMPARE(r.rows, 0);
    // A missing ips.txt is not an error: load creates it with no content.
    QVERIFY(env.exists(QStringLiteral("ips.txt")));
    QCOMPARE(env.read(QStringLiteral("ips.txt")), QByteArray());
}

void TestHostList::duplicatesAreSeparateMachines()
{
    TestEnv env;
    prepare(env, "10.0.0.1;a\r\n10.0.0.1;a\r\n");
    QCOMPARE(hostlist::load(env.m).rows, 2);
    // The same address and description twice give two machines; nothing is merged.
    QCOMPARE(env.m.tab_ip.size(), 2);
}

void TestHostList::accentsRoundTripAsBytes()
{
    TestEnv env;
    prepare(env, "10.0.0.1;Bureau \xE9t\xE9 \xE0 c\xF4t\xE9\r\n");
    QVERIFY(!hostlist::load(env.m).error);
    // The file's bytes are read as Latin-1, and textfile::encode turns the text back into the same
    // bytes.
    QCOMPARE(env.m.tab_ip[0].desc, QStringLiteral("Bureau été à côté"));
    QCOMPARE(textfile::encode(env.m.tab_ip[0].desc), QByteArray("Bureau \xE9t\xE9 \xE0 c\xF4t\xE9"));
}

void TestHostList::lineWithoutSemicolonStopsWithError5()
{
    TestEnv env;
    prepare(env, "a;1\r\nb;2\r\n10.0.0.1\r\nc;3\r\n");
    const hostlist::LoadResult r = hostlist::load(env.m);
    QVERIFY(r.error);
    QCOMPARE(r.error->number, 5);
    QCOMPARE(r.error->description, QStringLiteral("Argument ou appel de procédure incorrect"));
    // rows counts only the two good lines before the faulty one.
    QCOMPARE(r.rows, 2);
    // The element of the faulty line stays, empty; the lines after it are not read.
    QCOMPARE(env.m.tab_ip.size(), 3);
    QVERIFY(env.m.tab_ip[2].ip.isEmpty() && env.m.tab_ip[2].desc.isEmpty());
}

void TestHostList::more32768LinesStopsWithError6()
{
    TestEnv env;
    QByteArray content;
    for (int i = 0; i < 32770; ++i)
        content += "10.0." + QByteArray::number(i / 256) + '.' + QByteArray::number(i % 256) + ";m\r\n";
    prepare(env, content);
    const hostlist::LoadResult r = hostlist::load(env.m);
    QVERIFY(r.error);
    QCOMPARE(r.error->number, 6);
    QCOMPARE(r.error->description, QStringLiteral("Dépassement de capacité"));
    QCOMPARE(r.rows, 32768);
    // Unlike error 5, overflow leaves no extra empty element: the table holds exactly the 32768
    // rows read.
    QCOMPARE(env.m.tab_ip.size(), 32768);
    QCOMPARE(env.m.tab_ip.last().ip, QStringLiteral("10.0.127.255"));
}

void TestHostList::unreadableFileIsAnError()
{
    TestEnv env;
    env.m.chemin = env.dir.path() + u'/';
    // A folder in place of the file cannot be read, for root too.
    QVERIFY(QDir(env.dir.path()).mkdir(QStringLiteral("ips.txt")));
    const hostlist::LoadResult r = hostlist::load(env.m);
    QVERIFY(r.error);
    // A failed read leaves no rows and an empty table.
    QCOMPARE(r.rows, 0);
    QVERIFY(!env.m.tab_ip_rempli());
}

QTEST_GUILESS_MAIN(TestHostList)
#include "tst_hostlist.moc"
