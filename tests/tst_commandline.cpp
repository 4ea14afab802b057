// The command line: the metrics file option, help and version.
#include "core/commandline.h"

#include <QDir>
#include <QtTest>
#include <vector>

// Each slot builds a fresh QCommandLineParser and lets commandline::describe register the options
// before parsing, so every case checks describe together with read or asksHelpOrVersion.
class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void options_data();
    void options();
    void history();
    void helpAndVersion_data();
    void helpAndVersion();
};

void TestCommandLine::options_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("metricsFile");
    QTest::addColumn<QString>("error");
    // A relative name is expected to be resolved against the process's current folder, so the
    // expected path is built from QDir::currentPath rather than fixed; with a current folder of
    // /home/x, "m/s.prom" must read back as /home/x/m/s.prom.
    const QString cwd = QDir::currentPath();
    QTest::newRow("none") << QStringList() << QString() << QString();
    QTest::newRow("absolute") << QStringList{QStringLiteral("--metrics-file"), QStringLiteral("/var/lib/node/sentello.prom")}
                              << QStringLiteral("/var/lib/node/sentello.prom") << QString();
    QTest::newRow("with equals") << QStringList{QStringLiteral("--metrics-file=/tmp/été.prom")}
                                 << QStringLiteral("/tmp/été.prom") << QString();
    QTest::newRow("relative, from the current folder")
        << QStringList{QStringLiteral("--metrics-file"), QStringLiteral("m/s.prom")} << cwd + QStringLiteral("/m/s.prom")
        << QString();
    // An empty value after "=" still parses (options checks parse() with QVERIFY), so the fault
    // surfaces only through read, as this message with an empty metricsFile.
    QTest::newRow("empty name") << QStringList{QStringLiteral("--metrics-file=")} << QString()
                                << QStringLiteral("--metrics-file : il manque le nom du fichier");
}

void TestCommandLine::options()
{
    QFETCH(QStringList, words);
    QFETCH(QString, metricsFile);
    QFETCH(QString, error);
    QCommandLineParser parser;
    commandline::describe(parser);
    // parse treats the first word as the program name and skips it, so "sentello" is put in front
    // of each row's words.
    QVERIFY(parser.parse(QStringList{QStringLiteral("sentello")} + words));
    const commandline::Parsed parsed = commandline::read(parser);
    QCOMPARE(parsed.options.metricsFile, metricsFile);
    QCOMPARE(parsed.error, error);
}

void TestCommandLine::history()
{
    QCommandLineParser parser;
    commandline::describe(parser);
    QVERIFY(parser.parse({QStringLiteral("sentello")}));
    // Without --history the flag reads false; the same parser is then parsed again with the flag,
    // and read must report it with no error.
    QVERIFY(!commandline::read(parser).options.history);
    QVERIFY(parser.parse({QStringLiteral("sentello"), QStringLiteral("--history")}));
    const commandline::Parsed parsed = commandline::read(parser);
    QVERIFY(parsed.options.history);
    QVERIFY(parsed.error.isEmpty());
}

void TestCommandLine::helpAndVersion_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<bool>("asks");
    QTest::newRow("nothing") << QStringList() << false;
    QTest::newRow("metrics") << QStringList{QStringLiteral("--metrics-file"), QStringLiteral("x")} << false;
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << true;
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << true;
    QTest::newRow("--help-all") << QStringList{QStringLiteral("--help-all")} << true;
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << true;
    // "-platform" takes the next word as its value, so asksHelpOrVersion has to step over both
    // words and still find the later -v.
    QTest::newRow("-v after an option the window system takes")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-v")} << true;
    // The value "offscreen" alone must not be taken for a request.
    QTest::newRow("the window system's option only")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")} << false;
}

void TestCommandLine::helpAndVersion()
{
    QFETCH(QStringList, words);
    QFETCH(bool, asks);
    // asksHelpOrVersion takes argc and argv as main receives them, so each word becomes local
    // 8-bit bytes. argv holds pointers into these QByteArrays, so bytes must not change size after
    // the pointers are taken and must outlive the call.
    std::vector<QByteArray> bytes{"sentello"};
    for (const QString &word : words)
        bytes.push_back(word.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    QCommandLineParser parser;
    commandline::describe(parser);
    QCOMPARE(commandline::asksHelpOrVersion(parser, int(argv.size()), argv.data()), asks);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
