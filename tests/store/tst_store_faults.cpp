// The store of check results told of faults on its file (a damaged, locked,
// planted or full file, a journal it may not make) that must leave the
// checks and ips.log as they are.
#include "check/tablecheckrunner.h"
#include "log/history.h"
#include "store/checkrecorder.h"
#include "store/resultstore.h"
#include "store/storefile.h"
#include "store/storemetrics.h"
#include "store/storereading.h"
#include "tests/store/storeenv.h"
#include "tests/store/storefixture.h"
#include "tests/support/fakes.h"
#include "tests/support/filesystems.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>
#include <optional>

#include <sys/stat.h>

using namespace storeenv;

class StoreFaultsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useFrenchLocale(); }
    void faultLeavesChecksAndLog_data();
    void faultLeavesChecksAndLog();
    void fullDiskIsToldOnceAndLosesNothing();
    void refusedWalIsToldOnceAndInTheMetrics();
};

void StoreFaultsTest::faultLeavesChecksAndLog_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("kind");
    QTest::newRow("damaged") << "damaged" << int(StoreError::Kind::Corrupt);
    QTest::newRow("link") << "link" << int(StoreError::Kind::Unsafe);
    QTest::newRow("fifo") << "fifo" << int(StoreError::Kind::Unsafe);
    QTest::newRow("folder") << "folder" << int(StoreError::Kind::Unsafe);
    QTest::newRow("locked") << "locked" << int(StoreError::Kind::Locked);
    QTest::newRow("newer") << "newer" << int(StoreError::Kind::CannotOpen);
}

// A store written by a later version of the program (its user_version
// higher), which this one cannot open.
bool writeNewerStore(const QString &db)
{
    bool made = false;
    {
        QSqlDatabase newer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
        newer.setDatabaseName(db);
        QSqlQuery q(newer);
        made = newer.open() && q.exec(QStringLiteral("CREATE TABLE later(x)"))
            && q.exec(QStringLiteral("PRAGMA user_version=%1").arg(ResultStore::schemaVersion + 1));
        q.finish();
        newer.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("newer"));
    return made;
}

// A store that cannot be written: every check runs and logs as without it,
// the fault is told once, and the file found is left as it was.
void StoreFaultsTest::faultLeavesChecksAndLog()
{
    QFETCH(QString, fault);
    QFETCH(int, kind);
    StoreEnv env(2);
    env.recorder.setBusyTimeoutMs(50);
    const QString target = env.path(QStringLiteral("ailleurs.db"));
    const QByteArray garbage(8192, '\x5a');
    QProcess locker;
    if (fault == QStringLiteral("damaged")) {
        env.write(storefile::name, garbage);
    } else if (fault == QStringLiteral("link")) {
        env.write(QStringLiteral("ailleurs.db"), garbage);
        QVERIFY(QFile::link(target, env.db()));
    } else if (fault == QStringLiteral("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(env.db()).constData(), 0600), 0);
    } else if (fault == QStringLiteral("folder")) {
        QVERIFY(QFile::setPermissions(env.dir.path(), QFile::Permissions(0x7777)));
    } else if (fault == QStringLiteral("newer")) {
        QVERIFY(writeNewerStore(env.db()));
    } else {
        if (sqlite3().isEmpty())
            QSKIP("sqlite3 is not installed (Debian package sqlite3)");
        // Another program holds the write lock for as long as the test needs.
        QVERIFY(env.check());
        QByteArray seen;
        QVERIFY(sqlite3Printed(locker, env.db(), "PRAGMA busy_timeout=10000; BEGIN IMMEDIATE; SELECT 'he' || 'ld';\n",
                               seen, "held"));
    }
    QSignalSpy told(&env.recorder, &CheckRecorder::unavailable);
    // Only the locked store has kept a check before its fault.
    const qint64 keptAt = env.now;
    env.now += 3 * minute;
    env.m.tab_ip[1].etat = ok;
    env.probe.results.insert(address(1), erreur);
    QVERIFY(env.check());
    env.probe.results.insert(address(1), ok);
    env.now += 3 * minute;
    QVERIFY(env.check());
    QCOMPARE(told.size(), 1);
    const StoreError error = told.first().first().value<StoreError>();
    QCOMPARE(int(error.kind), kind);
    // Down in the metrics, the figures of the last write gone; when the
    // store last kept a check stays, and ages.
    const QByteArray down = storemetrics::families(env.recorder);
    QVERIFY2(down.contains("\nsentello_store_up 0\n"), down.constData());
    QVERIFY2(!down.contains("sentello_store_bytes") && !down.contains("sentello_store_write_seconds")
                 && !down.contains("sentello_store_wal"),
             down.constData());
    const QByteArray lastWrite = "\nsentello_store_last_write_timestamp_seconds " + QByteArray::number(keptAt / 1000) + '\n';
    QCOMPARE(down.contains(lastWrite), fault == QStringLiteral("locked"));
    QCOMPARE(down.contains("sentello_store_last_write_timestamp_seconds"), fault == QStringLiteral("locked"));
    QVERIFY(error.text().startsWith(QStringLiteral("Résultats des vérifications non enregistrés : ")));
    // ips.log as without a store: machine 2's two changes.
    QCOMPARE(env.read(QStringLiteral("ips.log")).count("Change de"), 2);
    QCOMPARE(env.m.tab_ip.at(1).etat, ok);

    if (fault == QStringLiteral("damaged"))
        QCOMPARE(env.read(storefile::name), garbage);
    if (fault == QStringLiteral("link"))
        QCOMPARE(env.read(QStringLiteral("ailleurs.db")), garbage);
    if (fault == QStringLiteral("folder"))
        QVERIFY(QFile::setPermissions(env.dir.path(), QFile::Permissions(0x7700)));
    if (fault == QStringLiteral("locked")) {
        // Once the other program lets go, the next check is kept, and a new
        // fault would be told again.
        locker.write("COMMIT;\n.quit\n");
        locker.closeWriteChannel();
        QVERIFY(locker.waitForFinished(30000));
        env.now += 3 * minute;
        QVERIFY(env.check());
        QCOMPARE(told.size(), 1);
        const QByteArray up = storemetrics::families(env.recorder);
        QVERIFY2(up.contains("\nsentello_store_up 1\n") && up.contains("\nsentello_store_bytes ")
                     && up.contains("\nsentello_store_last_write_timestamp_seconds "
                                    + QByteArray::number(env.now / 1000) + '\n'),
                 up.constData());
        ResultStore store(env.m.chemin);
        QCOMPARE(store.open(true), MaybeStoreError());
        QCOMPARE(storereading::series(store, address(1), QStringLiteral("Machine 2"), start - day,
                                      start + day).size(), 2);
    }
}

// A full disk: the check and its change line go on, the fault is told once,
// and once there is room again the checks are kept again.
void StoreFaultsTest::fullDiskIsToldOnceAndLosesNothing()
{
    TestEnv outer;
    const QString folder = outer.path(QStringLiteral("disque"));
    QVERIFY(QDir().mkpath(folder));
    SmallTmpfs disk(folder, 512 * 1024);
    if (!disk.error().isEmpty())
        QSKIP(qPrintable(disk.error()));
    StoreEnv env(0);
    env.m.chemin = folder + u'/';
    env.load(200);
    QVERIFY(env.check());
    const auto readLog = [&folder] {
        QFile file(folder + QStringLiteral("/ips.log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray log = readLog();
    QVERIFY(disk.fill(QStringLiteral("remplissage")));
    QSignalSpy told(&env.recorder, &CheckRecorder::unavailable);
    // Each check under new names needs room of its own.
    for (int i = 0; i < 3; ++i) {
        for (t_machine &machine : env.m.tab_ip)
            machine.desc += u'x';
        env.now += 3 * minute;
        QVERIFY(env.check());
    }
    QCOMPARE(told.size(), 1);
    QCOMPARE(int(told.first().first().value<StoreError>().kind), int(StoreError::Kind::DiskFull));
    QCOMPARE(readLog(), log);
    QVERIFY(QFile::remove(folder + QStringLiteral("/remplissage")));
    env.probe.results.insert(address(1), erreur);
    env.now += 3 * minute;
    QVERIFY(env.check());
    QCOMPARE(told.size(), 1);
    QCOMPARE(env.m.tab_ip.at(1).etat, erreur);
    QVERIFY(readLog().size() > log.size() && readLog().startsWith(log));
    ResultStore store(env.m.chemin);
    QCOMPARE(store.open(true), MaybeStoreError());
    const QList<storereading::Point> points = storereading::series(
        store, address(0), env.m.tab_ip.at(0).desc, start - day, start + day);
    QCOMPARE(points.size(), 1);
}

// SQLite refuses to write the journal ahead where it has no shared memory
// (here its unix-dotfile VFS, which has none): the store says so once, the
// metrics say it, and the checks are kept all the same, in a rollback
// journal.
void StoreFaultsTest::refusedWalIsToldOnceAndInTheMetrics()
{
    {
        QTemporaryDir dir;
        ResultStore plain(dir.path() + u'/');
        QCOMPARE(plain.open(), MaybeStoreError());
        QVERIFY(plain.writesAhead());
        QCOMPARE(plain.journalMode(), QStringLiteral("wal"));
        ResultStore noShm(dir.path() + QStringLiteral("/sans/"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sans")));
        noShm.setVfs(QStringLiteral("unix-dotfile"));
        QCOMPARE(noShm.open(), MaybeStoreError());
        QVERIFY(!noShm.writesAhead());
        QCOMPARE(noShm.journalMode(), QStringLiteral("delete"));
    }
    StoreEnv env(2);
    env.recorder.setVfs(QStringLiteral("unix-dotfile"));
    QSignalSpy told(&env.recorder, &CheckRecorder::unavailable);
    for (int i = 0; i < 3; ++i) {
        env.now += 3 * minute;
        QVERIFY(env.check());
    }
    QCOMPARE(told.size(), 1);
    const StoreError error = told.first().first().value<StoreError>();
    QCOMPARE(int(error.kind), int(StoreError::Kind::NoWal));
    QCOMPARE(error.text(), QStringLiteral("SQLite refuse le journal écrit en avance (WAL) pour %1 (mode « delete ») : "
                                          "les résultats sont enregistrés avec un journal ordinaire, et la fenêtre "
                                          "d'historique peut retarder leur écriture ; les vérifications et ips.log "
                                          "continuent.").arg(env.db()));
    const QByteArray figures = storemetrics::families(env.recorder);
    QVERIFY2(figures.contains("\nsentello_store_up 1\n") && figures.contains("\nsentello_store_wal 0\n"),
             figures.constData());
    QVERIFY(!QFile::exists(env.db() + QStringLiteral("-wal")));
    ResultStore store(env.m.chemin);
    QCOMPARE(store.open(true), MaybeStoreError());
    QCOMPARE(storereading::series(store, address(0), QStringLiteral("Machine 1"), start - day, start + day).size(), 3);
}

QTEST_GUILESS_MAIN(StoreFaultsTest)
#include "tst_store_faults.moc"
