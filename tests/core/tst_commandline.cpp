// The command line: the metrics file option, help and version.
#include "core/commandline.h"

#include <QDir>
#include <QtTest>
#include <vector>

// Each slot makes its own QCommandLineParser and calls describe on it before parsing, so options
// never leak between rows.
class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void options_data();
    void options();
    void history();
    void helpAndVersion_data();
    void helpAndVersion();
    void toolkitOptions_data();
    void toolkitOptions();
    void unknownOptionsWarn_data();
    void unknownOptionsWarn();
};

void TestCommandLine::options_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("metricsFile");
    QTest::addColumn<QString>("error");
    // Read at run time, so the relative row expects the path joined onto whatever folder the tests
    // run from.
    const QString cwd = QDir::currentPath();
    QTest::newRow("none") << QStringList() << QString() << QString();
    QTest::newRow("absolute") << QStringList{QStringLiteral("--metrics-file"), QStringLiteral("/var/lib/node/sentello.prom")}
                              << QStringLiteral("/var/lib/node/sentello.prom") << QString();
    QTest::newRow("with equals") << QStringList{QStringLiteral("--metrics-file=/tmp/été.prom")}
                                 << QStringLiteral("/tmp/été.prom") << QString();
    QTest::newRow("relative, from the current folder")
        << QStringList{QStringLiteral("--metrics-file"), QStringLiteral("m/s.prom")} << cwd + QStringLiteral("/m/s.prom")
        << QString();
    // An empty value after "=" is an error with the program's French message, and metricsFile
    // stays empty.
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
    // The parser must accept the words. read then turns them into a Parsed whose metricsFile is
    // absolute, along with any error text.
    QVERIFY(parser.parse(QStringList{QStringLiteral("sentello")} + words));
    const commandline::Parsed parsed = commandline::read(parser);
    QCOMPARE(parsed.options.metricsFile, metricsFile);
    QCOMPARE(parsed.error, error);
}

// --history is a plain flag: off by default, on when given, with no error either way.
void TestCommandLine::history()
{
    QCommandLineParser parser;
    commandline::describe(parser);
    QVERIFY(parser.parse({QStringLiteral("sentello")}));
    QVERIFY(!commandline::read(parser).options.history);
    QVERIFY(parser.parse({QStringLiteral("sentello"), QStringLiteral("--history")}));
    const commandline::Parsed parsed = commandline::read(parser);
    QVERIFY(parsed.options.history);
    QVERIFY(parsed.error.isEmpty());
}

// asksHelpOrVersion must find -h, --help, --help-all, -v or --version after toolkit options and
// their values, such as "-platform offscreen". It must not take a toolkit option, joined or
// separate, for one of ours.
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
    QTest::newRow("-v after an option the window system takes")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-v")} << true;
    QTest::newRow("the window system's option only")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")} << false;
    QTest::newRow("--version after -platform offscreen")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--version")}
        << true;
    // Their letters are no -v or -h.
    QTest::newRow("-reverse") << QStringList{QStringLiteral("-reverse")} << false;
    QTest::newRow("-platformtheme") << QStringList{QStringLiteral("-platformtheme"), QStringLiteral("gtk3")}
                                    << false;
    QTest::newRow("-stylesheet=") << QStringList{QStringLiteral("-stylesheet=a.qss")} << false;
}

// A real argc/argv pair is built, because asksHelpOrVersion works on raw arguments rather than on
// a parsed list.
void TestCommandLine::helpAndVersion()
{
    QFETCH(QStringList, words);
    QFETCH(bool, asks);
    // bytes owns every argument's storage and argv only points into it, so bytes must stay alive
    // and unmodified until the call returns.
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

// withoutToolkitOptions drops toolkit options with one or two dashes, together with a following
// value or a joined "=value", and flags such as -widgetcount. The program name, our options and
// unknown ones stay.
void TestCommandLine::toolkitOptions_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("kept");
    const QString sentello = QStringLiteral("sentello");
    QTest::newRow("none") << QStringList{sentello} << QStringList{sentello};
    QTest::newRow("-platform and its value")
        << QStringList{sentello, QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--version")}
        << QStringList{sentello, QStringLiteral("--version")};
    QTest::newRow("two dashes")
        << QStringList{sentello, QStringLiteral("--platform"), QStringLiteral("xcb"), QStringLiteral("--reverse"),
                       QStringLiteral("--metrics-file"), QStringLiteral("m.prom")}
        << QStringList{sentello, QStringLiteral("--metrics-file"), QStringLiteral("m.prom")};
    QTest::newRow("joined values and flags")
        << QStringList{sentello, QStringLiteral("-style=Fusion"), QStringLiteral("-qmljsdebugger=port:1"),
                       QStringLiteral("-widgetcount"), QStringLiteral("-display"), QStringLiteral(":1"),
                       QStringLiteral("-h")}
        << QStringList{sentello, QStringLiteral("-h")};
    QTest::newRow("ours and unknown ones kept")
        << QStringList{sentello, QStringLiteral("--bogus"), QStringLiteral("-x"), QStringLiteral("--metrics-file=a")}
        << QStringList{sentello, QStringLiteral("--bogus"), QStringLiteral("-x"), QStringLiteral("--metrics-file=a")};
    // After "--" nothing is dropped, and a value option at the very end is dropped alone.
    QTest::newRow("after --, nothing is an option")
        << QStringList{sentello, QStringLiteral("--"), QStringLiteral("-platform"), QStringLiteral("x")}
        << QStringList{sentello, QStringLiteral("--"), QStringLiteral("-platform"), QStringLiteral("x")};
    QTest::newRow("a value option at the end")
        << QStringList{sentello, QStringLiteral("-platform")} << QStringList{sentello};
}

void TestCommandLine::toolkitOptions()
{
    QFETCH(QStringList, words);
    QFETCH(QStringList, kept);
    QCOMPARE(commandline::withoutToolkitOptions(words), kept);
}

// Unknown options give one warning, singular or plural, naming each with its own dashes and
// without its value: "--y=2" shows as "--y".
void TestCommandLine::unknownOptionsWarn_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("metricsFile");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("warnings");
    QTest::newRow("known only") << QStringList{QStringLiteral("--metrics-file=/m.prom")} << QStringLiteral("/m.prom")
                                << QString() << QStringList();
    QTest::newRow("one unknown") << QStringList{QStringLiteral("--bogus")} << QString() << QString()
                                 << QStringList{QStringLiteral("Option inconnue ignorée : --bogus")};
    QTest::newRow("unknown beside a known one")
        << QStringList{QStringLiteral("--bogus=1"), QStringLiteral("--metrics-file"), QStringLiteral("/m.prom"),
                       QStringLiteral("-x")}
        << QStringLiteral("/m.prom") << QString()
        << QStringList{QStringLiteral("Options inconnues ignorées : --bogus, -x")};
    // The parser keeps only names: "--x" must not come out as "-x".
    QTest::newRow("a letter with two dashes") << QStringList{QStringLiteral("--x")} << QString() << QString()
                                              << QStringList{QStringLiteral("Option inconnue ignorée : --x")};
    QTest::newRow("two dashes and a value, one dash")
        << QStringList{QStringLiteral("--y=2"), QStringLiteral("-x")} << QString() << QString()
        << QStringList{QStringLiteral("Options inconnues ignorées : --y, -x")};
    // Alone, a missing value yields QCommandLineParser's own English error. Beside an unknown
    // option, the program's French message comes instead.
    QTest::newRow("missing value is still an error")
        << QStringList{QStringLiteral("--metrics-file")} << QString() << QStringLiteral("Missing value after '--metrics-file'.")
        << QStringList();
    QTest::newRow("missing value beside an unknown one")
        << QStringList{QStringLiteral("--bogus"), QStringLiteral("--metrics-file")} << QString()
        << QStringLiteral("--metrics-file : il manque le nom du fichier")
        << QStringList{QStringLiteral("Option inconnue ignorée : --bogus")};
}

// An unknown option is left aside with a warning; the program starts.
void TestCommandLine::unknownOptionsWarn()
{
    QFETCH(QStringList, words);
    QFETCH(QString, metricsFile);
    QFETCH(QString, error);
    QFETCH(QStringList, warnings);
    QCommandLineParser parser;
    commandline::describe(parser);
    // parse takes the words itself and returns the metrics file, error and warnings together. An
    // unknown option therefore does not keep the metrics file from being read.
    const commandline::Parsed parsed = commandline::parse(parser, QStringList{QStringLiteral("sentello")} + words);
    QCOMPARE(parsed.options.metricsFile, metricsFile);
    QCOMPARE(parsed.error, error);
    QCOMPARE(parsed.warnings, warnings);
}

// These tests run under QCoreApplication and need no window system.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
