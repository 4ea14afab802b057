// Where there is no session bus, none is launched: the address the bus
// libraries are given then, and the environment of the programs we start.
#include "core/sessionbus.h"
#include "log/exitwatch.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

class TestSessionBus : public QObject {
    Q_OBJECT
private slots:
    void reachable_data();
    void reachable();
    // Last: it changes this process's environment for good.
    void neverLaunchWithoutBus();
};

// With an address set, even "autolaunch:", the bus counts as reachable; without one, only a socket
// at $XDG_RUNTIME_DIR/bus does, not a plain file, nothing, or no runtime folder.
void TestSessionBus::reachable_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QString>("runtimeBus");   // what lies at $XDG_RUNTIME_DIR/bus
    QTest::addColumn<bool>("reachable");
    QTest::newRow("address given") << QByteArray("unix:path=/run/user/1000/bus") << "nothing" << true;
    QTest::newRow("autolaunch asked for") << QByteArray("autolaunch:") << "nothing" << true;
    QTest::newRow("the user's bus socket") << QByteArray() << "socket" << true;
    QTest::newRow("a file, not a socket") << QByteArray() << "file" << false;
    QTest::newRow("nothing") << QByteArray() << "nothing" << false;
    QTest::newRow("no runtime folder") << QByteArray() << "no folder" << false;
}

void TestSessionBus::reachable()
{
    QFETCH(QByteArray, address);
    QFETCH(QString, runtimeBus);
    QFETCH(bool, reachable);
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QByteArray bus = QFile::encodeName(runtime.filePath(QStringLiteral("bus")));
    // Stays -1 unless a socket is made, so only a real descriptor is closed at the end.
    int listening = -1;
    if (runtimeBus == QLatin1String("socket")) {
        listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        // The strict bound leaves room for the terminating zero that the zero-initialised address
        // already holds.
        QVERIFY(size_t(bus.size()) < sizeof where.sun_path);
        std::memcpy(where.sun_path, bus.constData(), size_t(bus.size()));
        // Binding alone puts a socket file at the path; nothing listens on it.
        QCOMPARE(::bind(listening, reinterpret_cast<sockaddr *>(&where), sizeof where), 0);
    } else if (runtimeBus == QLatin1String("file")) {
        QFile file(QFile::decodeName(bus));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Both variables are set or removed on every row, so no row inherits what an earlier one left.
    if (address.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    if (runtimeBus == QLatin1String("no folder"))
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QCOMPARE(sessionbus::reachable(), reachable);
    if (listening >= 0)
        ::close(listening);
}

// It expects neverLaunch to put "disabled:" in the address, after which the bus is unreachable
// even though a runtime folder is set.
void TestSessionBus::neverLaunchWithoutBus()
{
    QTemporaryDir runtime;
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    sessionbus::neverLaunch();
    // An address that leads nowhere, never autolaunch.
    QCOMPARE(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QByteArray("disabled:"));
    QVERIFY(!sessionbus::reachable());
    // addedEntry accepts only the entry neverLaunch itself added, not another address.
    QVERIFY(sessionbus::addedEntry("DBUS_SESSION_BUS_ADDRESS=disabled:"));
    QVERIFY(!sessionbus::addedEntry("DBUS_SESSION_BUS_ADDRESS=unix:path=/x"));

    // A program we start (the log's editor) gets the environment we were
    // given, without that address.
    QTemporaryDir dir;
    const QString seen = dir.filePath(QStringLiteral("env"));
    // A marker variable shows that the rest of the environment still reaches the child.
    qputenv("SENTELLO_TEST_KEPT", "1");
    bool ended = false;
    QObject owner;
    // The shell receives the file's path as $0 and writes its environment there; the callback
    // marks the child's end.
    QVERIFY(!ExitWatch::start(QStringLiteral("/bin/sh"),
                              {QStringLiteral("-c"), QStringLiteral("env > \"$0\""), seen}, &owner,
                              [&](bool) { ended = true; }));
    // The file is read only after the child has ended, so its output is complete.
    QTRY_VERIFY_WITH_TIMEOUT(ended, 60000);
    QFile file(seen);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray environment = file.readAll();
    QVERIFY(environment.contains("SENTELLO_TEST_KEPT=1\n"));
    // On failure the whole environment the child saw is printed.
    QVERIFY2(!environment.contains("DBUS_SESSION_BUS_ADDRESS"), environment.constData());
}

QTEST_GUILESS_MAIN(TestSessionBus)
#include "tst_sessionbus.moc"
