// The probe's choice of means and its ping program means, with stand-in
// "ping" scripts that record how they were started and print what a real
// ping would: nothing is sent. Also the probe with no means at all, as the
// main window shows it.
#include "icmp/address.h"
#include "icmp/ping_program.h"
#include "icmp/program_means.h"
#include "icmp/unix_probe.h"
#include "icmp/probe_wait.h"
#include "tests/support/fakes.h"
#include "ui/form1.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder of stand-in ping programs; each records its arguments and its
// environment, then runs `body`.
struct FakePings {
    QTemporaryDir dir;

    // Writes a shell script that first records its $0 and arguments one per line in "args", its
    // environment in "env" and its process id in "pid", then runs `body`. It returns the script's
    // path, or an empty string if the file cannot be opened. Each script of one FakePings writes
    // the same three files, so the last one started overwrites what earlier ones recorded. The
    // multi-argument arg() fills all four markers in a single pass, so a `%` inside `body` (such
    // as "%lo") stays as written.
    QString make(const QString &name, const QString &body, bool executable = true) const
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(QStringLiteral("#!/bin/sh\n"
                                  "printf '%s\\n' \"$0\" \"$@\" > '%1'\n"
                                  "env > '%2'\n"
                                  "echo $$ > '%3'\n"
                                  "%4\n")
                       .arg(dir.filePath(QStringLiteral("args")), dir.filePath(QStringLiteral("env")),
                            dir.filePath(QStringLiteral("pid")), body)
                       .toUtf8());
        file.close();
        // Owner read and write, plus owner execute only when `executable` is set. Without it the
        // file exists but cannot be run, which programLookup relies on for a candidate that must
        // be passed over.
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            permissions |= QFile::ExeOwner;
        file.setPermissions(permissions);
        return path;
    }
    // Reads one of the recorded files and splits it on newlines. The empty piece after the final
    // newline is dropped, so "a\nb\n" gives {a, b}. A file that was never written gives an empty
    // list.
    QStringList lines(const QString &name) const
    {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList list = QString::fromUtf8(file.readAll()).split(u'\n');
        if (!list.isEmpty() && list.last().isEmpty())
            list.removeLast();
        return list;
    }
    // True once any script has started, because writing "args" is the first thing each script
    // does.
    bool ran() const { return QFile::exists(dir.filePath(QStringLiteral("args"))); }
};

const QString replyLine = QStringLiteral("echo 'PING 10.0.0.1 (10.0.0.1) 32(60) bytes of data.'\n"
                                         "echo '40 bytes from 10.0.0.1: icmp_seq=1 ttl=64 time=0.05 ms'");

}

class ProbeUnixTest : public QObject {
    Q_OBJECT
private slots:
    // The expected texts below ("ok", "erreur") are the French ones.
    void initTestCase() { useFrenchLocale(); }

    // Each row's body is appended to the script, and `result` is the text of the outcome. A reply
    // counts only with exit status 0, the destination matching as a whole, sequence 1 and no line
    // reporting a problem. The empty text is the result of a means that cannot be opened.
    void programOutcome_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("result");
        QTest::newRow("reply, status 0") << replyLine + "\nexit 0" << "ok";
        QTest::newRow("reply, status 1") << replyLine + "\nexit 1" << "erreur";
        QTest::newRow("no reply, status 0") << QStringLiteral("exit 0") << "erreur";
        QTest::newRow("from another address")
            << QStringLiteral("echo '40 bytes from 10.0.0.2: icmp_seq=1 ttl=64 time=0.05 ms'") << "erreur";
        QTest::newRow("marked different address")
            << QStringLiteral("echo '40 bytes from 10.0.0.1: icmp_seq=1 ttl=64 time=0.05 ms "
                              "(DIFFERENT ADDRESS!)'") << "erreur";
        QTest::newRow("another sequence number")
            << QStringLiteral("echo '40 bytes from 10.0.0.1: icmp_seq=2 ttl=64 time=0.05 ms'") << "erreur";
        QTest::newRow("wrong data byte")
            << QStringLiteral("echo '40 bytes from 10.0.0.1: icmp_seq=1 ttl=64 time=0.05 ms'\n"
                              "echo 'wrong data byte #39 should be 0x41 but was 0x42'\n"
                              "echo '#16\t41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41'\nexit 0")
            << "erreur";
        QTest::newRow("a longer address")
            << QStringLiteral("echo '40 bytes from 10.0.0.11: icmp_seq=1 ttl=64 time=0.05 ms'") << "erreur";
        // The script prints a valid reply and then kills itself with signal 9, so it has no normal
        // exit status and the reply is not taken.
        QTest::newRow("killed") << replyLine + "\nkill -9 $$" << "erreur";
        // It could not open its own socket: nothing was sent, and the
        // window says so as for any means that cannot be opened.
        QTest::newRow("no capability (iputils)")
            << QStringLiteral("echo 'ping: socket: Operation not permitted' >&2\n"
                              "echo '=> missing cap_net_raw+p capability or setuid?' >&2\nexit 2")
            << "";
        QTest::newRow("socket refused (iputils)")
            << QStringLiteral("echo 'ping: socket: Permission denied' >&2\nexit 2") << "";
        QTest::newRow("not root (busybox)")
            << QStringLiteral("echo 'ping: permission denied (are you root?)' >&2\nexit 1") << "";
        // Same status 2 as the socket refusal above, but an ordinary failure. The message, not the
        // status, is what marks a program that had no right to open its socket.
        QTest::newRow("other failure, status 2")
            << QStringLiteral("echo 'ping: connect: Network is unreachable' >&2\nexit 2") << "erreur";
    }
    // The probe is allowed only the program means and given the script as its only candidate.
    // means() reports Program even for the rows with the empty result, and the script ran in every
    // row. So a permission refusal is recognised from the program's output after it has started.
    void programOutcome()
    {
        QFETCH(QString, body);
        QFETCH(QString, result);
        FakePings pings;
        UnixProbe probe({EchoMeans::Program}, {pings.make(QStringLiteral("ping"), body)});
        QCOMPARE(monitor::textOf(probeAndWait(probe, QStringLiteral("10.0.0.1")).state), result);
        QCOMPARE(probe.means(), std::optional(EchoMeans::Program));
        QVERIFY(pings.ran());
    }

    // "Temps" is the round trip ping reports, in whole milliseconds, not
    // the time it took to start it.
    void programRoundTrip_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<quint32>("ms");
        // The reported time is truncated, not rounded: 0.05 gives 0, 12.7 gives 12 and 1999.999
        // gives 1999.
        QTest::newRow("fraction") << "0.05" << 0u;
        QTest::newRow("whole part") << "12.7" << 12u;
        QTest::newRow("seconds") << "1999.999" << 1999u;
    }
    void programRoundTrip()
    {
        QFETCH(QString, time);
        QFETCH(quint32, ms);
        FakePings pings;
        // The script sleeps 0.2 s after printing. The process therefore lives over 200 ms, yet the
        // "fraction" row still expects 0, which shows the figure comes from the printed time.
        UnixProbe probe({EchoMeans::Program},
                        {pings.make(QStringLiteral("ping"),
                                    QStringLiteral("echo '40 bytes from 10.0.0.1: icmp_seq=1 ttl=64 "
                                                   "time=%1 ms'\nsleep 0.2").arg(time))});
        const ProbeResult result = probeAndWait(probe, QStringLiteral("10.0.0.1"));
        QCOMPARE(result.state, monitor::State::Up);
        QCOMPARE(result.roundTripMs(), ms);
    }

    // The pool's size is the means' own: 64 ping processes at once, each
    // kept as long as it runs. The means itself gives no request up (the
    // engine times them out), so the 64 may take whatever time they need to
    // start; every one has counted the others before any may leave.
    void programMeansCarriesItsCapacity()
    {
        FakePings pings;
        const QString running = pings.dir.filePath(QStringLiteral("running"));
        QVERIFY(QDir().mkpath(running));
        const QString release = pings.dir.filePath(QStringLiteral("release"));
        const QString counts = pings.dir.filePath(QStringLiteral("counts"));
        // Each script adds a file named after its pid to `running`, appends the number of files
        // there to `counts`, then loops until `release` exists before printing its reply. None can
        // finish before every one has counted, so the last to start counts 64 only if all 64 were
        // started together.
        const QString program = pings.make(
            QStringLiteral("ping"),
            QStringLiteral("touch '%1/'$$\nls '%1' | wc -l >> '%2'\n"
                           "while [ ! -e '%3' ]; do sleep 0.05; done\n")
                    .arg(running, counts, release)
                + replyLine);
        // The means is built straight from the script's path, without a probe around it, so its
        // own pool can be read.
        echo::ProgramMeans means(program);
        QCOMPARE(means.capacity(), 64);
        int ok = 0;
        QList<quint16> answered;
        // Records each answer's sequence and counts those whose state is Up.
        means.onAnswer([&](const echo::Answer &a) {
            answered << a.sequence;
            ok += a.state == monitor::State::Up;
        });
        for (quint16 sequence = 1; sequence <= 64; ++sequence) {
            qint64 sentAt = 0;
            QVERIFY(means.send(sequence, echoaddr::ipv4(0x0A000001u), sentAt));
        }
        // Straight after the 64 sends, all 64 are counted as running, before any script can have
        // finished.
        QCOMPARE(means.running(), 64);
        // Up to 120 s for 64 shells to start and count, however slow the machine is.
        QTRY_COMPARE_WITH_TIMEOUT(pings.lines(QStringLiteral("counts")).size(), 64, 120000);
        int most = 0;
        for (const QString &count : pings.lines(QStringLiteral("counts")))
            most = qMax(most, count.trimmed().toInt());
        QCOMPARE(most, 64);   // all of them at once
        // No answer can exist yet, since every script is still waiting for `release`.
        QVERIFY(answered.isEmpty());
        // Creating the file ends every script's wait loop within about 0.05 s.
        QFile(release).open(QIODevice::WriteOnly);
        QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 64, 120000);
        QCOMPARE(ok, 64);
        // Once all 64 answers have arrived, the pool holds no process.
        QCOMPARE(means.running(), 0);
    }

    // Through the probe, more requests than the pool holds: never more than
    // 64 ping processes alive at once, and every request gets its answer.
    // Each program only stays a moment, well inside its own time-out
    // (counted from its own start), however slowly the others start.
    void programPoolLimit()
    {
        FakePings pings;
        const QString running = pings.dir.filePath(QStringLiteral("running"));
        QVERIFY(QDir().mkpath(running));
        // Counts the programs still alive (a killed one leaves its file).
        const QString program = pings.make(
            QStringLiteral("ping"),
            QStringLiteral("touch '%1/'$$\nn=0\n"
                           "for f in '%1'/*; do kill -0 \"${f##*/}\" 2>/dev/null && n=$((n+1)); done\n"
                           "echo $n >> '%2'\nsleep 0.2\nrm '%1/'$$\n")
                    .arg(running, pings.dir.filePath(QStringLiteral("counts")))
                + replyLine);
        // 100 requests to the same address through the probe, which holds them beyond the 64 its
        // means runs at once.
        UnixProbe probe({EchoMeans::Program}, {program});
        QStringList addresses;
        for (int i = 0; i < 100; ++i)
            addresses << QStringLiteral("10.0.0.1");
        int answered = 0, ok = 0;
        // The returned batch is kept in a local until the test ends.
        const auto batch = probe.start(addresses, [&](int, const ProbeResult &result) {
            ++answered;
            ok += result.up();
        });
        QTRY_COMPARE_WITH_TIMEOUT(answered, 100, 120000);
        QCOMPARE(ok, 100);
        const QStringList seen = pings.lines(QStringLiteral("counts"));
        // Exactly 100 counts means one program per request.
        QCOMPARE(seen.size(), 100);
        int most = 0;
        for (const QString &count : seen)
            most = qMax(most, count.trimmed().toInt());
        // Each count is the number of scripts still alive when one started. It must be at least
        // itself and never above the pool's 64.
        QVERIFY2(most >= 1 && most <= 64, qPrintable(QString::number(most)));
    }

    // The program gets descriptors 0, 1 and 2 and nothing else of ours,
    // not even one this process left open across exec.
    void programGetsOnlyStandardDescriptors()
    {
        // The open descriptors are listed through /proc, so the test is skipped where that cannot
        // be read.
        if (!QFileInfo(QStringLiteral("/proc/self/fd")).isReadable())
            QSKIP("needs /proc to list the program's descriptors, and /proc is closed to this user");
        FakePings pings;
        // Without O_CLOEXEC this descriptor survives an exec, unless the probe closes it for the
        // child itself.
        const int leaked = ::open("/dev/null", O_RDONLY);   // no O_CLOEXEC
        // It must be above 2 so that it cannot be confused with a standard descriptor.
        QVERIFY(leaked > 2);
        UnixProbe probe({EchoMeans::Program},
                        {pings.make(QStringLiteral("ping"), QStringLiteral("exec sleep 5"))});
        const auto batch = probe.start({QStringLiteral("10.0.0.1")}, [](int, const ProbeResult &) {});
        QTRY_VERIFY(!pings.lines(QStringLiteral("pid")).isEmpty());
        const QString fds = QStringLiteral("/proc/%1/fd").arg(pings.lines(QStringLiteral("pid")).first());
        // Waits until that process really is sleep, so the listing is of the started program
        // rather than of the shell that was reading the script.
        QTRY_VERIFY(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pings.lines(QStringLiteral("pid")).first()))
                        .symLinkTarget().endsWith(QLatin1String("sleep")));
        QCOMPARE(QDir(fds).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
                 (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
        ::close(leaked);
    }

    // The address is parsed and written back as a dotted quad; one request,
    // 32 bytes of "A", time to live 255, 2 s; no shell, no inherited variable.
    void programArguments()
    {
        // Set in this process before the probe starts anything, so that its absence in the child
        // can be checked.
        qputenv("SENTELLO_INHERITED", "1");
        FakePings pings;
        const QString program = pings.make(QStringLiteral("ping"), replyLine);
        UnixProbe probe({EchoMeans::Program}, {program});
        // The short form "10.1" is parsed and given to the program as 10.0.0.1.
        QCOMPARE(probeAndWait(probe, QStringLiteral("10.1")).state, monitor::State::Up);
        // The first entry is $0, the path the probe started. The "--" before the address ends the
        // options, so an address can never be read as one.
        QCOMPARE(pings.lines(QStringLiteral("args")),
                 (QStringList{program, "-4", "-n", "-c", "1", "-s", "32", "-p", "41", "-t", "255",
                              "-W", "2", "--", "10.0.0.1"}));
        const QStringList environment = pings.lines(QStringLiteral("env"));
        QVERIFY(environment.contains(QStringLiteral("LC_ALL=C")));
        // Neither the test's own variable nor HOME reaches the program, so its environment is
        // built rather than inherited.
        QVERIFY(!environment.join(u'\n').contains(QStringLiteral("SENTELLO_INHERITED")));
        QVERIFY(!environment.join(u'\n').contains(QStringLiteral("HOME=")));

        // IPv6 as inet_ntop writes it, a zone as its interface index.
        const QString program6 = pings.make(
            QStringLiteral("ping6"),
            QStringLiteral("echo '40 bytes from fe80::1%lo: icmp_seq=1 ttl=64 time=0.05 ms'"));
        UnixProbe probe6({EchoMeans::Program}, {program6});
        // The uppercase address with a zero group becomes "fe80::1", and the zone named lo is
        // passed as 1, the index this test expects for it.
        QCOMPARE(probeAndWait(probe6, QStringLiteral("FE80:0::1%lo")).state, monitor::State::Up);
        QCOMPARE(pings.lines(QStringLiteral("args")),
                 (QStringList{program6, "-6", "-n", "-c", "1", "-s", "32", "-p", "41", "-t", "255",
                              "-W", "2", "--", "fe80::1%1"}));
    }

    // Not an address, or 0.0.0.0: "erreur" and the program is not started.
    void programNotStarted_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("letters") << "serveur";
        QTest::newRow("empty") << "";
        // Rejected as one unparsable address, never split into words or passed to a shell.
        QTest::newRow("shell words") << "10.0.0.1; touch x";
        // Would be taken as an option if it reached the program's arguments.
        QTest::newRow("option") << "-c";
        QTest::newRow("zero") << "0.0.0.0";
    }
    void programNotStarted()
    {
        QFETCH(QString, address);
        FakePings pings;
        UnixProbe probe({EchoMeans::Program}, {pings.make(QStringLiteral("ping"), replyLine)});
        // Each row gives Down ("erreur") without the script running at all.
        QCOMPARE(probeAndWait(probe, address).state, monitor::State::Down);
        QVERIFY(!pings.ran());
    }

    // A program still running well after the time-out is killed: "erreur"
    // after about 5 s, and no process is left behind.
    void programStuck_data()
    {
        QTest::addColumn<QString>("body");
        QTest::newRow("stuck") << "exec sleep 60";
        // The script closes its standard output before sleeping. The end of its output therefore
        // comes at once while the process lives on, and the probe must still wait for the time-out
        // and kill it.
        QTest::newRow("stuck with its output closed") << "exec >&-\nexec sleep 60";
    }
    void programStuck()
    {
        QFETCH(QString, body);
        FakePings pings;
        UnixProbe probe({EchoMeans::Program}, {pings.make(QStringLiteral("ping"), body)});
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(probeAndWait(probe, QStringLiteral("10.0.0.1")).state, monitor::State::Down);
        // At least 4.5 s, so the program was given its time-out, and well under the 60 s sleep, so
        // it was killed rather than awaited.
        QVERIFY2(timer.elapsed() >= 4500 && timer.elapsed() < 30000,
                 qPrintable(QString::number(timer.elapsed())));
        const QStringList pid = pings.lines(QStringLiteral("pid"));
        QCOMPARE(pid.size(), 1);
        // kill with signal 0 failing with ESRCH means no such process exists, neither running nor
        // waiting to be reaped.
        QCOMPARE(::kill(pid.first().toInt(), 0), -1);
        QCOMPARE(errno, ESRCH);
    }

    // The first candidate that is an executable file is the program.
    void programLookup()
    {
        FakePings pings;
        const QString notExecutable = pings.make(QStringLiteral("plain"), replyLine, false);
        const QString program = pings.make(QStringLiteral("ping"), replyLine);
        // In order: a path that does not exist, a file without execute permission, a directory,
        // and the working script.
        const QStringList candidates{pings.dir.filePath(QStringLiteral("missing")), notExecutable,
                                     pings.dir.path(), program};
        QCOMPARE(programecho::find(candidates), std::optional(program));
        // Without the script, none of the first three is taken, not even the directory, although a
        // directory carries an execute bit.
        QCOMPARE(programecho::find(candidates.mid(0, 3)), std::nullopt);
        UnixProbe probe({EchoMeans::Program}, candidates);
        QCOMPARE(probeAndWait(probe, QStringLiteral("10.0.0.1")).state, monitor::State::Up);
        // The program started is the one find() chose.
        QCOMPARE(pings.lines(QStringLiteral("args")).value(0), program);
    }

    // No means can be opened: the empty result, nothing started.
    void noMeans_data()
    {
        QTest::addColumn<QList<EchoMeans>>("means");
        QTest::newRow("none allowed") << QList<EchoMeans>{};
        QTest::newRow("no ping program") << QList<EchoMeans>{EchoMeans::Program};
    }
    void noMeans()
    {
        QFETCH(QList<EchoMeans>, means);
        FakePings pings;
        // The only candidate does not exist, so the program means cannot be opened either.
        UnixProbe probe(means, {pings.dir.filePath(QStringLiteral("missing"))});
        // A valid address and a name alike give Unknown, and no means is reported after each
        // request.
        for (const QString &address : {QStringLiteral("10.0.0.1"), QStringLiteral("serveur")}) {
            QCOMPARE(probeAndWait(probe, address).state, monitor::State::Unknown);
            QCOMPARE(probe.means(), std::nullopt);
        }
    }

    // The real probe with no means, through the main window: exactly one
    // "Unable to Create File Handle" box per request, and the empty result.
    void noMeansThroughTheWindow()
    {
        TestEnv env;
        UnixProbe probe({EchoMeans::Program}, {env.path(QStringLiteral("no-such-ping"))});
        // The window gets the real probe, while the rest of its context comes from the test
        // environment.
        Context ctx{env.m, probe, env.clock, env.boxes, [&env] { return env.dir.path(); }};
        Form1 form(ctx);
        // Replaced so that the window ending the program does nothing inside the test.
        form.endProgram = [] {};
        env.m.titreApplication = form.windowTitle();
        env.m.tab_ip = {t_machine{QStringLiteral("127.0.0.1"), QStringLiteral("Local"), {}}};
        // A check of the one listed machine; the box must appear exactly once for it.
        form.actu();
        QVERIFY(waitForCheck(form));
        QCOMPARE(env.boxes.summary(),
                 QStringList{QStringLiteral("Unable to Create File Handle | Sentello | none | ok")});
        // The empty result leaves the machine's state as an empty string, neither "ok" nor
        // "erreur".
        QCOMPARE(env.m.tab_ip.at(0).etat, QString());

        env.boxes.shown.clear();
        // The queued answer the input box will return when the manual ping asks for an address.
        env.boxes.inputs = {QStringLiteral("127.0.0.1")};
        form.ping_Click();
        QTRY_COMPARE(form.pingsWaiting(), 0);
        QCOMPARE(env.boxes.summary(),
                 (QStringList{QStringLiteral("input: Adresse IP à pinguer : | Sentello | 0.0.0.0"),
                              QStringLiteral("Unable to Create File Handle | Sentello | none | ok"),
                              QStringLiteral("Erreur, impossible de pinguer 127.0.0.1 | Sentello | critical | ok")}));
    }

    void reportsReply_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<bool>("reply");
        QTest::newRow("iputils reply") << "192.0.2.2"
            << QByteArray("PING 192.0.2.2 (192.0.2.2) 32(60) bytes of data.\n"
                          "40 bytes from 192.0.2.2: icmp_seq=1 ttl=64 time=3.88 ms\n\n"
                          "--- 192.0.2.2 ping statistics ---\n") << true;
        // A statistics line saying one packet was received is not a reply; only a "bytes from"
        // line counts.
        QTest::newRow("statistics only") << "192.0.2.2"
            << QByteArray("--- 192.0.2.2 ping statistics ---\n1 packets transmitted, 1 received\n") << false;
        QTest::newRow("error line") << "192.0.2.2"
            << QByteArray("From 192.0.2.2 icmp_seq=1 Destination Host Unreachable\n") << false;
        QTest::newRow("empty") << "192.0.2.2" << QByteArray() << false;
        QTest::newRow("IPv6 reply") << "2001:db8::2"
            << QByteArray("PING 2001:db8::2(2001:db8::2) 32 data bytes\n"
                          "40 bytes from 2001:db8::2: icmp_seq=1 ttl=64 time=0.04 ms\n") << true;
        QTest::newRow("IPv6, a longer address") << "2001:db8::2"
            << QByteArray("40 bytes from 2001:db8::20: icmp_seq=1 ttl=64 time=0.04 ms\n") << false;
        // The text before the last colon on the line would be 2001:db8::2, so the address has to
        // be read up to its own end and not cut at a colon.
        QTest::newRow("IPv6, another prefix") << "2001:db8::2"
            << QByteArray("40 bytes from 2001:db8::2:1: icmp_seq=1 ttl=64 time=0.04 ms\n") << false;
        QTest::newRow("IPv6 error line") << "2001:db8::2"
            << QByteArray("From 2001:db8::1 icmp_seq=1 Destination unreachable: No route\n") << false;
        // The destination's zone is an index and the output names the interface, yet the reply is
        // accepted.
        QTest::newRow("link-local with its zone") << "fe80::1%1"
            << QByteArray("40 bytes from fe80::1%lo: icmp_seq=1 ttl=64 time=0.04 ms\n") << true;
        QTest::newRow("link-local, another sequence") << "fe80::1%1"
            << QByteArray("40 bytes from fe80::1%lo: icmp_seq=2 ttl=64 time=0.04 ms\n") << false;
    }
    void reportsReply()
    {
        QFETCH(QString, destination);
        QFETCH(QByteArray, output);
        QFETCH(bool, reply);
        // destinationOf() is dereferenced directly, so every destination in these rows must parse.
        QCOMPARE(programecho::reportsReply(output, *probeaddress::destinationOf(destination)), reply);
    }
};

QTEST_MAIN(ProbeUnixTest)
#include "tst_probe_unix.moc"
