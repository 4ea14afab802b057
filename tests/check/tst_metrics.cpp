// The metrics file: the exposition text, its escaping and numbers, the
// atomic replacement, failures reported once, and promtool's verdict.
#include "check/metrics.h"
#include "tests/support/fakes.h"
#include "tests/support/filesystems.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds one report row whose result comes from resultFromText. As expositionAfterACheck reads it,
// "ok" with 16 gives a machine that answered in 16 ms (up 1, round trip 0.016). "erreur" gives one
// that did not answer (up 0, no round trip line), whatever number is passed.
CheckReport::Machine machine(int index, const QString &ip, const QString &desc, const QString &result,
                             quint32 ms)
{
    return {index, ip, desc, resultFromText(result, ms)};
}

// The shared fixture has one machine that answered and one that did not, one change of the second
// from Up to Down, and a duration of 2016 ms, which the exposition writes as 2.016 seconds.
CheckReport twoMachines()
{
    CheckReport report;
    report.machines = {machine(0, QStringLiteral("192.0.2.10"), QStringLiteral("Serveur"), QStringLiteral("ok"), 16),
                       machine(1, QStringLiteral("192.0.2.11"), QStringLiteral("Imprimante"), QStringLiteral("erreur"), 2000)};
    report.changes = {{QStringLiteral("192.0.2.11"), QStringLiteral("Imprimante"), monitor::State::Up,
                       monitor::State::Down}};
    report.durationMs = 2016;
    return report;
}

// This is the end time handed to every exposition and to every MetricsFile clock here.
// seconds_data expects it written as 1797170733.25: the last 250 ms become .25, with the trailing
// zero dropped.
const qint64 finished = 1797170733250;   // 2026-12-13 14:05:33.250 UTC

// Runs promtool on the text; an empty result means it found nothing wrong.
QString promtoolVerdict(const QByteArray &text)
{
    // Output and errors are merged, so whatever promtool prints on either stream becomes the
    // verdict text that the tests compare with an empty string.
    QProcess promtool;
    promtool.setProcessChannelMode(QProcess::MergedChannels);
    promtool.start(QStringLiteral("promtool"), {QStringLiteral("check"), QStringLiteral("metrics")});
    // The text goes in on standard input, and closing the write channel marks its end so that
    // promtool can read it all and finish.
    promtool.write(text);
    promtool.closeWriteChannel();
    // A run that has not ended after 60 s gives its own message, so a tool that hangs never yields
    // the empty verdict that counts as a pass.
    if (!promtool.waitForFinished(60000))
        return QStringLiteral("promtool did not finish");
    const QString output = QString::fromUtf8(promtool.readAll()).trimmed();
    // A crash or a non-zero exit with nothing printed still yields a non-empty verdict. A normal
    // exit that prints warnings also returns them, so those fail the comparison too.
    if (promtool.exitStatus() != QProcess::NormalExit || promtool.exitCode() != 0)
        return output.isEmpty() ? QStringLiteral("promtool failed") : output;
    return output;
}

}

class TestMetrics : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useFrenchLocale(); }
    void labelValues_data();
    void labelValues();
    void seconds_data();
    void seconds();
    void secondsOfUs();
    void expositionAfterACheck();
    void hostNames();
    void duplicatesStayDistinct();
    void promtoolAccepts_data();
    void promtoolAccepts();
    void fileIsReplacedWhole();
    void aLinkAtTheNameIsNeverFollowed_data();
    void aLinkAtTheNameIsNeverFollowed();
    void failuresAreReportedOncePerRun();
    void totalsAreCountedSinceStart();
};

// In each row the expected label has the value wrapped in double quotes. Only the double quote,
// backslash and line feed are escaped, each with a backslash. Braces, commas, equals and the
// zone's percent sign pass through unchanged, and accented letters come out as their UTF-8 bytes.
void TestMetrics::labelValues_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("label");
    QTest::newRow("plain") << QStringLiteral("Serveur") << QByteArray(R"("Serveur")");
    QTest::newRow("empty") << QString() << QByteArray(R"("")");
    QTest::newRow("double quote") << QStringLiteral("Salle \"B\"") << QByteArray(R"("Salle \"B\"")");
    QTest::newRow("backslash") << QStringLiteral("C:\\ips") << QByteArray(R"("C:\\ips")");
    QTest::newRow("line feed") << QStringLiteral("a\nb") << QByteArray(R"("a\nb")");
    QTest::newRow("accents in UTF-8") << QStringLiteral("Salle été") << QByteArray("\"Salle \xC3\xA9t\xC3\xA9\"");
    QTest::newRow("braces, comma, equals") << QStringLiteral("{a=b},c") << QByteArray(R"("{a=b},c")");
    QTest::newRow("IPv6 with its zone, as typed") << QStringLiteral("fe80::1%eth0")
                                                   << QByteArray(R"("fe80::1%eth0")");
}

void TestMetrics::labelValues()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, label);
    QCOMPARE(metrics::labelValue(value), label);
}

// Trailing zeros and a bare dot are dropped: 16 ms gives 0.016, 250 gives 0.25 and 2000 gives 2.
// The largest 32-bit tick count, 0xFFFFFFFF ms, gives 4294967.295, and -1500 gives -1.5, with the
// sign kept.
void TestMetrics::seconds_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("zero") << qint64(0) << QByteArray("0");
    QTest::newRow("16 ms") << qint64(16) << QByteArray("0.016");
    QTest::newRow("250 ms") << qint64(250) << QByteArray("0.25");
    QTest::newRow("2 s") << qint64(2000) << QByteArray("2");
    QTest::newRow("2.016 s") << qint64(2016) << QByteArray("2.016");
    QTest::newRow("a date") << finished << QByteArray("1797170733.25");
    QTest::newRow("largest tick difference") << qint64(0xFFFFFFFF) << QByteArray("4294967.295");
    QTest::newRow("before the epoch") << qint64(-1500) << QByteArray("-1.5");
}

// Each row is checked a second time through secondsOfUs with ms times 1000. The guard keeps that
// product far inside the qint64 range, and every row here passes it.
void TestMetrics::seconds()
{
    QFETCH(qint64, ms);
    QFETCH(QByteArray, text);
    QCOMPARE(metrics::seconds(ms), text);   // a dot, whatever the locale
    // The same time in microseconds reads the same.
    if (ms > -9'000'000'000'000 && ms < 9'000'000'000'000)
        QCOMPARE(metrics::secondsOfUs(ms * 1000), text);
}

void TestMetrics::secondsOfUs()
{
    // A round trip on a LAN is well under a millisecond: every digit kept.
    QCOMPARE(metrics::secondsOfUs(412), QByteArray("0.000412"));
    // One microsecond past a whole second still shows: 1.000001 and not 1. So secondsOfUs keeps
    // six decimal places where they are needed, where seconds stops at three.
    QCOMPARE(metrics::secondsOfUs(1'000'001), QByteArray("1.000001"));
}

// HELP and TYPE come before each family. The silent machine gets up 0 and no round trip line, and
// sentello_machines counts the report's rows. The totals {7, 5, 4} come out as changes,
// confirmations and confirmed, in that order. This report has no resolved name, so no resolve
// family appears at all.
void TestMetrics::expositionAfterACheck()
{
    const QByteArray expected =
        "# HELP sentello_up Whether the machine answered ICMP echo at the last check (1) or not (0).\n"
        "# TYPE sentello_up gauge\n"
        "sentello_up{ip=\"192.0.2.10\",description=\"Serveur\"} 1\n"
        "sentello_up{ip=\"192.0.2.11\",description=\"Imprimante\"} 0\n"
        "# HELP sentello_rtt_seconds Time the machine took to answer at the last check, for machines that answered.\n"
        "# TYPE sentello_rtt_seconds gauge\n"
        "sentello_rtt_seconds{ip=\"192.0.2.10\",description=\"Serveur\"} 0.016\n"
        "# HELP sentello_machines Machines probed by the last check.\n"
        "# TYPE sentello_machines gauge\n"
        "sentello_machines 2\n"
        "# HELP sentello_check_duration_seconds How long the last check took.\n"
        "# TYPE sentello_check_duration_seconds gauge\n"
        "sentello_check_duration_seconds 2.016\n"
        "# HELP sentello_last_check_timestamp_seconds When the last check ended, in seconds since the Unix epoch.\n"
        "# TYPE sentello_last_check_timestamp_seconds gauge\n"
        "sentello_last_check_timestamp_seconds 1797170733.25\n"
        "# HELP sentello_changes_total Changes of state written to the event log since the program started.\n"
        "# TYPE sentello_changes_total counter\n"
        "sentello_changes_total 7\n"
        "# HELP sentello_confirmations_total Second echo requests sent, at once, to machines that answered before and were silent, since the program started.\n"
        "# TYPE sentello_confirmations_total counter\n"
        "sentello_confirmations_total 5\n"
        "# HELP sentello_confirmed_total Second echo requests that were answered: alarms not raised for one lost echo, since the program started.\n"
        "# TYPE sentello_confirmed_total counter\n"
        "sentello_confirmed_total 4\n";
    QCOMPARE(metrics::exposition(twoMachines(), finished, {7, 5, 4}), expected);
}

void TestMetrics::hostNames()
{
    // A name probed at its address, one probed at its last good address
    // while no server answered, one that does not exist; an address.
    CheckReport report;
    report.machines = {machine(0, QStringLiteral("alpha.test"), QStringLiteral("A"), QStringLiteral("ok"), 1),
                       machine(1, QStringLiteral("beta.test"), QStringLiteral("B"), QStringLiteral("ok"), 2),
                       machine(2, QStringLiteral("gone.test"), QStringLiteral("C"), QStringLiteral("erreur"), 0),
                       machine(3, QStringLiteral("192.0.2.1"), QStringLiteral("D"), QStringLiteral("ok"), 3)};
    report.machines[0].result.probedAddress = QStringLiteral("127.0.0.7");
    report.machines[1].result.probedAddress = QStringLiteral("2001:db8::8");
    report.machines[1].result.lookupFailure = monitor::LookupFailure::NoAnswer;
    report.machines[2].result.lookupFailure = monitor::LookupFailure::NoSuchName;
    // The same report is counted twice, so each resolve failure total reaches 2.
    // sentello_resolved_info stays at 1 because it describes the last check only.
    metrics::Totals totals;
    metrics::count(totals, report);
    metrics::count(totals, report);
    const QByteArray text = metrics::exposition(report, finished, totals);
    QByteArrayList lines;
    for (const QByteArray &line : text.split('\n'))
        if (line.startsWith("sentello_resolve"))
            lines << line;
    // The prefix filter catches both sentello_resolved_info and sentello_resolve_failures_total.
    // Only rows with a probedAddress get an info line. Only rows with a lookupFailure get a
    // failure line, whose reason label is no_answer for beta and no_such_name for gone.
    QCOMPARE(lines, (QByteArrayList{
                        "sentello_resolved_info{ip=\"alpha.test\",description=\"A\",address=\"127.0.0.7\"} 1",
                        "sentello_resolved_info{ip=\"beta.test\",description=\"B\",address=\"2001:db8::8\"} 1",
                        "sentello_resolve_failures_total{ip=\"beta.test\",description=\"B\",reason=\"no_answer\"} 2",
                        "sentello_resolve_failures_total{ip=\"gone.test\",description=\"C\",reason=\"no_such_name\"} 2"}));
    // A list of addresses only gets neither family.
    QVERIFY(!metrics::exposition(twoMachines(), finished, {}).contains("sentello_resolve"));
    // Unlike promtoolAccepts, this check is simply left out when promtool is not installed, so the
    // line checks above still run everywhere.
    if (!QStandardPaths::findExecutable(QStringLiteral("promtool")).isEmpty())
        QCOMPARE(promtoolVerdict(text), QString());
}

// The four rows share one address. A row whose ip and description repeat an earlier row gets an
// occurrence label holding its count among those rows. Row 1 is the second Serveur and row 3 the
// third. Autre differs in description and needs none. Row 3's empty result writes up 0.
void TestMetrics::duplicatesStayDistinct()
{
    CheckReport report;
    const QString ip = QStringLiteral("192.0.2.10");
    report.machines = {machine(0, ip, QStringLiteral("Serveur"), QStringLiteral("ok"), 1),
                       machine(1, ip, QStringLiteral("Serveur"), QStringLiteral("erreur"), 2000),
                       machine(2, ip, QStringLiteral("Autre"), QStringLiteral("ok"), 2),
                       machine(3, ip, QStringLiteral("Serveur"), QString(), 3)};
    const QByteArray text = metrics::exposition(report, finished, {});
    QStringList up;
    for (const QByteArray &line : text.split('\n'))
        if (line.startsWith("sentello_up"))
            up << QString::fromUtf8(line);
    QCOMPARE(up, (QStringList{
                     QStringLiteral("sentello_up{ip=\"192.0.2.10\",description=\"Serveur\"} 1"),
                     QStringLiteral("sentello_up{ip=\"192.0.2.10\",description=\"Serveur\",occurrence=\"2\"} 0"),
                     QStringLiteral("sentello_up{ip=\"192.0.2.10\",description=\"Autre\"} 1"),
                     QStringLiteral("sentello_up{ip=\"192.0.2.10\",description=\"Serveur\",occurrence=\"3\"} 0")}));
    // Autre's 2 ms round trip reads 0.002, and its labels carry no occurrence since its
    // description is distinct.
    QVERIFY(text.contains("sentello_rtt_seconds{ip=\"192.0.2.10\",description=\"Autre\"} 0.002\n"));
    QVERIFY(!text.contains("occurrence=\"2\"} 2"));   // no time for the silent copy
}

void TestMetrics::promtoolAccepts_data()
{
    QTest::addColumn<CheckReport>("report");
    QTest::newRow("two machines") << twoMachines();
    // This report has a description that needs every escape, an ip that is not an address, and a
    // full copy of row 0 appended, which brings in the occurrence label under promtool.
    CheckReport awkward = twoMachines();
    awkward.machines[0].desc = QStringLiteral("Baie \"nord\" \\ salle été");
    awkward.machines[1].ip = QStringLiteral("pas une adresse");
    awkward.machines.append(awkward.machines.at(0));   // a duplicate line of the list
    QTest::newRow("quotes, backslash, accents, duplicate") << awkward;
    CheckReport nobodyAnswers = twoMachines();
    // Row 0 becomes unprobed and row 1 was already silent, so neither machine has a round trip to
    // write.
    nobodyAnswers.machines[0].result = monitor::unprobed();
    QTest::newRow("no machine answers") << nobodyAnswers;
}

void TestMetrics::promtoolAccepts()
{
    QFETCH(CheckReport, report);
    // A missing promtool skips the row rather than failing it, so the suite still passes on
    // machines without it.
    if (QStandardPaths::findExecutable(QStringLiteral("promtool")).isEmpty())
        QSKIP("promtool is not installed (Debian package prometheus)");
    QCOMPARE(promtoolVerdict(metrics::exposition(report, finished, {3, 2, 1})), QString());
}

void TestMetrics::fileIsReplacedWhole()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sentello.prom"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old content is 100000 bytes. If the file were rewritten in place without truncation,
        // a tail of x's would survive past the new text.
        old.write(QByteArray(100000, 'x'));   // longer than the new text
    }
    // The lambda is the clock that gives the end time. twoMachines carries one change, so after
    // this first update the file must equal the exposition with totals {1, 0, 0}.
    metrics::MetricsFile file(path, [] { return finished; });
    QCOMPARE(file.update(twoMachines()), std::nullopt);

    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), metrics::exposition(twoMachines(), finished, {1, 0, 0}));
    // Nothing left beside it that a textfile collector could pick up.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("sentello.prom")});
}

void TestMetrics::aLinkAtTheNameIsNeverFollowed_data()
{
    QTest::addColumn<bool>("othersLinkInStickyFolder");
    // Written as a new file under the name: the link goes, its target stays.
    QTest::newRow("a link in the user's folder") << false;
    // Another user's link in a folder everyone may write (/tmp): the user may
    // not replace it, and the file it names is left alone all the same.
    QTest::newRow("another user's link in a sticky folder") << true;
}

void TestMetrics::aLinkAtTheNameIsNeverFollowed()
{
    QFETCH(bool, othersLinkInStickyFolder);
    // The second row has to chown files to other owners, which only root may do.
    if (othersLinkInStickyFolder && geteuid() != 0)
        QSKIP("needs root to make a link that another user owns");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString shared = dir.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(home));
    QVERIFY(QDir().mkpath(shared));
    const QString victim = home + QStringLiteral("/.bashrc");
    const QByteArray profile = "export PATH=$HOME/bin:$PATH\n";
    {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(profile), profile.size());
    }
    const QString path = shared + QStringLiteral("/lan.prom");
    // A symbolic link at the metrics name points at the profile file, which must come through
    // untouched.
    QVERIFY(QFile::link(victim, path));
    std::optional<FilesAsNobody> nobody;
    if (othersLinkInStickyFolder) {
        // The victim is "nobody"; the link belongs to yet another user.
        for (const QString &folder : {dir.path(), home})
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
        QCOMPARE(::chown(QFile::encodeName(victim).constData(), 65534, 65534), 0);
        QCOMPARE(::lchown(QFile::encodeName(path).constData(), 65533, 65533), 0);
        // Mode 01777 lets everyone write the shared folder and sets the sticky bit, as /tmp has.
        // With the sticky bit, only the link's owner may remove or rename the link.
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        nobody.emplace();
        if (!nobody->usable())
            QSKIP("running as root without a way to drop file access rights");
    }
    metrics::MetricsFile file(path, [] { return finished; });
    const std::optional<QString> error = file.update(twoMachines());
    // nobody is reset as soon as update returns, so the reads and listings below happen after it
    // has been released.
    nobody.reset();

    QFile target(victim);
    QVERIFY(target.open(QIODevice::ReadOnly));
    QCOMPARE(target.readAll(), profile);
    // In the user's folder the link has been replaced by a regular file holding the new text. In
    // the sticky folder the link is still there and update returned an error.
    QCOMPARE(QFileInfo(path).isSymLink(), othersLinkInStickyFolder);
    if (othersLinkInStickyFolder) {
        QVERIFY(error.has_value());
    } else {
        QCOMPARE(error, std::nullopt);
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), metrics::exposition(twoMachines(), finished, {1, 0, 0}));
    }
    // No temporary file left in either folder.
    QCOMPARE(QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
             QStringList{QStringLiteral("lan.prom")});
    QCOMPARE(QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral(".bashrc")});
}

void TestMetrics::failuresAreReportedOncePerRun()
{
    QTemporaryDir dir;
    // A folder that is a plain file: not even root can write below it.
    const QString blocker = dir.filePath(QStringLiteral("pas-un-dossier"));
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The metrics path lies below a regular file, so creating it fails on every attempt.
    metrics::MetricsFile file(blocker + QStringLiteral("/sentello.prom"), [] { return finished; });
    // Only the first failure of a run returns a message. Each later failure in the same run
    // returns nullopt.
    QVERIFY(file.update(twoMachines()).has_value());
    QCOMPARE(file.update(twoMachines()), std::nullopt);   // still failing: said already
    QCOMPARE(file.update(twoMachines()), std::nullopt);

    // Writable again, then failing again: a new run of failures is reported.
    QVERIFY(QFile::remove(blocker));
    QVERIFY(QDir().mkpath(blocker));
    // A successful write ends the run of failures. So when the folder becomes a file again, the
    // next failure is reported anew.
    QCOMPARE(file.update(twoMachines()), std::nullopt);
    QVERIFY(QFile::exists(file.path()));
    QVERIFY(QDir(blocker).removeRecursively());
    {
        QFile again(blocker);
        QVERIFY(again.open(QIODevice::WriteOnly));
    }
    QVERIFY(file.update(twoMachines()).has_value());
}

void TestMetrics::totalsAreCountedSinceStart()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sentello.prom"));
    // The totals add up across updates. Changes are 1, 0 and 1, giving 2, because quiet clears its
    // changes. Confirmations are 0, 3 and 1, giving 4. Confirmed are 0, 2 and 0, giving 2.
    metrics::MetricsFile file(path, [] { return finished; });
    CheckReport quiet = twoMachines();
    quiet.changes.clear();
    quiet.confirmations = 3;   // three machines asked again, two answered
    quiet.confirmed = 2;
    CheckReport confirmedDown = twoMachines();
    confirmedDown.confirmations = 1;   // the silent one, asked again in vain
    QCOMPARE(file.update(twoMachines()), std::nullopt);
    QCOMPARE(file.update(quiet), std::nullopt);
    QCOMPARE(file.update(confirmedDown), std::nullopt);
    QCOMPARE(file.changesTotal(), quint64(2));
    QCOMPARE(file.totals().confirmations, quint64(4));
    QCOMPARE(file.totals().confirmed, quint64(2));
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    QVERIFY(text.contains("\nsentello_changes_total 2\n"));
    QVERIFY(text.contains("\nsentello_confirmations_total 4\n"));
    // endsWith also shows that the confirmed total is the file's last line, ended by a line feed.
    QVERIFY(text.endsWith("\nsentello_confirmed_total 2\n"));
}

// QTEST_GUILESS_MAIN gives the tests a QCoreApplication. That is enough for QProcess and file
// work, with no widgets.
QTEST_GUILESS_MAIN(TestMetrics)
#include "tst_metrics.moc"
