// The store of check results disturbed from outside: another program at the
// file meanwhile, a writer killed mid-check, damaged pages, its journal
// removed; no check is lost but the one under way, and what is damaged is
// never written.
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

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>
#include <optional>

#include <csignal>
#include <sys/stat.h>

using namespace storeenv;

namespace {

// Opens the store in `folder` as the next start does, with its look at the
// whole file; sets `count` to the checks it holds. The failure, or empty.
QString checksAfterIntegrityCheck(const QString &folder, qint64 *count)
{
    ResultStore store(folder);
    if (const MaybeStoreError error = store.open(true))
        return QStringLiteral("the store did not open: ") + error->text();
    QSqlQuery query(store.database());
    if (!query.exec(QStringLiteral("PRAGMA integrity_check")) || !query.next())
        return QStringLiteral("no integrity check");
    if (query.value(0).toString() != QStringLiteral("ok"))
        return QStringLiteral("integrity check: ") + query.value(0).toString();
    query.finish();
    if (!query.exec(QStringLiteral("SELECT count(*) FROM checks")) || !query.next())
        return QStringLiteral("no count of checks");
    *count = query.value(0).toLongLong();
    return {};
}

// A store of `checks` checks of 1 000 machines written by the writer
// program, closed: its journal folded into the file.
bool writeStore(const QString &folder, int checks)
{
    QProcess writer;
    writer.start(QStringLiteral(STORE_WRITER), {folder, QString::number(checks)});
    return writer.waitForFinished(120000) && writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0
        && !QFile::exists(storefile::path(folder) + QStringLiteral("-wal"));
}

// What sqlite3's own quick check says of a file, or nothing without sqlite3.
QString sqlite3QuickCheck(const QString &db)
{
    if (sqlite3().isEmpty())
        return {};
    QProcess check;
    check.start(sqlite3(), {db, QStringLiteral("PRAGMA quick_check")});
    if (!check.waitForFinished(60000))
        return QStringLiteral("sqlite3 did not end");
    return QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError()).trimmed();
}

QByteArray checksum(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

}

class StoreDamageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useFrenchLocale(); }
    void anotherProgramReadsAndWritesMeanwhile();
    void killedWriterLosesAtMostTheCheckUnderWay();
    void damagedPagesAreFoundAndNeverWritten();
    void removedJournalIsToldAndLosesNoCheck();
    void removedJournalIsToldByTheRecorderAndTheStoreStaysUp();
};

// Another program reading (the history window) holds a read open while the
// writer goes on, and another writer (the agent) writes between checks.
void StoreDamageTest::anotherProgramReadsAndWritesMeanwhile()
{
    if (sqlite3().isEmpty())
        QSKIP("sqlite3 is not installed (Debian package sqlite3)");
    StoreEnv env(2);
    QVERIFY(env.check());
    QProcess reader;
    QByteArray seen;
    QVERIFY(sqlite3Printed(reader, env.db(), "BEGIN; SELECT 'read' || 'ing', count(*) FROM checks;\n", seen,
                           "reading|1"));
    QSignalSpy told(&env.recorder, &CheckRecorder::unavailable);
    env.now += 3 * minute;
    QVERIFY(env.check());
    {
        // The agent's check, from its own connection, between the window's.
        ResultStore agent(env.m.chemin);
        QCOMPARE(agent.write(env.now + minute, {{address(0), QStringLiteral("Machine 1"),
                                                 {monitor::State::Down, false, 0}}}),
                 MaybeStoreError());
    }
    env.now += 3 * minute;
    QVERIFY(env.check());
    QCOMPARE(told.size(), 0);
    // The reader's view stays as it began, then sees all once it ends it.
    reader.write("SELECT 'sti' || 'll', count(*) FROM checks; COMMIT; SELECT 'n' || 'ow', count(*) FROM checks;\n"
                 ".quit\n");
    reader.closeWriteChannel();
    QVERIFY(reader.waitForFinished(30000));
    QVERIFY2(printed(reader, seen, "still|1") && seen.contains("now|4"), seen.constData());
}

// A writer killed at a moment of its own, five times over on one file: the
// file opens for the history window at once, is whole, and holds every check
// said kept, with at most the one under way besides.
void StoreDamageTest::killedWriterLosesAtMostTheCheckUnderWay()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    qint64 held = 0;
    for (int round = 0; round < 5; ++round) {
        QProcess writer;
        writer.start(QStringLiteral(STORE_WRITER), {folder});
        QVERIFY(writer.waitForStarted());
        QByteArray said;
        // A few checks in; the writer does nothing but write, so the kill
        // comes inside a write nearly always.
        QVERIFY2(QTest::qWaitFor([&] {
                     said += writer.readAllStandardOutput();
                     return said.count("kept ") >= 3 + round;
                 }, 60000),
                 writer.readAllStandardError().constData());
        QCOMPARE(::kill(pid_t(writer.processId()), SIGKILL), 0);
        QVERIFY(writer.waitForFinished(30000));
        said += writer.readAllStandardOutput();
        const qint64 kept = said.count("kept ");

        qint64 count = 0;
        const QString failure = checksAfterIntegrityCheck(folder, &count);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY2(count >= held + kept && count <= held + kept + 1,
                 qPrintable(QStringLiteral("%1 checks held, %2 before and %3 said kept").arg(count).arg(held).arg(kept)));
        held = count;
    }
}

// Four pages of random bytes in the middle of a store of a few hundred
// checks, as a failing disk leaves them: the writer finds them when it opens
// the file (SQLite's quick check), says so once, never writes the file
// again, and the checks and ips.log go on; the readers say the file is
// damaged rather than give figures with days missing. Once the file is
// moved away, a new store is begun.
void StoreDamageTest::damagedPagesAreFoundAndNeverWritten()
{
    StoreEnv env(2);
    QVERIFY(writeStore(env.m.chemin, 400));
    const qint64 pages = QFileInfo(env.db()).size() / 16384;
    QVERIFY2(pages >= 40, qPrintable(QString::number(pages)));
    QVERIFY(damagePages(env.db(), pages / 2 - 2, 4));
    const QString verdict = sqlite3QuickCheck(env.db());
    QVERIFY2(verdict != QStringLiteral("ok"), "the damage missed every page in use");
    const QByteArray before = checksum(env.db());
    QVERIFY(!before.isEmpty());

    QVERIFY(storemetrics::families(env.recorder).contains("\nsentello_store_up 1\n"));
    QSignalSpy told(&env.recorder, &CheckRecorder::unavailable);
    env.recorder.openStore();
    env.m.tab_ip[1].etat = ok;
    env.probe.results.insert(address(1), erreur);
    QVERIFY(env.check());
    env.probe.results.insert(address(1), ok);
    env.now += 3 * minute;
    QVERIFY(env.check());
    env.now += 3 * minute;
    QVERIFY(env.check());
    QCOMPARE(told.size(), 1);
    const StoreError error = told.first().first().value<StoreError>();
    QCOMPARE(int(error.kind), int(StoreError::Kind::Corrupt));
    QCOMPARE(error.file, env.db());
    QVERIFY2(error.text().contains(QStringLiteral("est endommagé")), qPrintable(error.text()));
    QVERIFY(storemetrics::families(env.recorder).contains("\nsentello_store_up 0\n"));
    QCOMPARE(env.read(QStringLiteral("ips.log")).count("Change de"), 2);
    QCOMPARE(checksum(env.db()), before);

    {
        ResultStore store(env.m.chemin);
        MaybeStoreError read = store.open(true);
        if (!read)
            storereading::spans(store, 0, std::numeric_limits<qint64>::max() / 2, env.now, &read);
        QVERIFY(read);
        QCOMPARE(int(read->kind), int(StoreError::Kind::Corrupt));
        MaybeStoreError series;
        if (!store.open(true))
            storereading::series(store, QStringLiteral("10.0.0.1"), QStringLiteral("Machine 0"), 0,
                                 std::numeric_limits<qint64>::max() / 2, &series);
        QVERIFY(series);
        QCOMPARE(int(series->kind), int(StoreError::Kind::Corrupt));
    }
    QCOMPARE(checksum(env.db()), before);

    // The user moves the damaged file aside: the next check begins a new
    // store, and the one moved is as it was.
    const QString aside = env.db() + QStringLiteral(".endommage");
    QVERIFY(QFile::rename(env.db(), aside));
    env.now += 3 * minute;
    QVERIFY(env.check());
    QCOMPARE(told.size(), 1);
    QVERIFY(storemetrics::families(env.recorder).contains("\nsentello_store_up 1\n"));
    QCOMPARE(checksum(aside), before);
    ResultStore store(env.m.chemin);
    QCOMPARE(store.open(true), MaybeStoreError());
    QCOMPARE(storereading::series(store, address(1), QStringLiteral("Machine 2"), start - day, start + day).size(), 1);
}

// The journal removed under the writer between two checks, then the writer
// killed before the next: the file alone holds every check said kept (each
// is copied from the journal into the file once committed). Then the same
// under a writer that goes on writing: the removal is said once, the store
// goes on with a new journal, and a kill in the middle of a write loses at
// most that check.
void StoreDamageTest::removedJournalIsToldAndLosesNoCheck()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    const QString journal = storefile::path(folder) + QStringLiteral("-wal");
    qint64 held = 0;
    for (const bool goOn : {false, true}) {
        QProcess writer;
        writer.start(QStringLiteral(STORE_WRITER), {folder, QStringLiteral("--steps")});
        QVERIFY(writer.waitForStarted());
        QByteArray said;
        QByteArray complaints;
        const auto keptAtLeast = [&](qint64 n) {
            return QTest::qWaitFor([&] {
                said += writer.readAllStandardOutput();
                complaints += writer.readAllStandardError();
                return said.count("kept ") >= n;
            }, 60000);
        };
        writer.write("5\n");
        QVERIFY2(keptAtLeast(5), complaints.constData());
        QVERIFY(QFile::exists(journal));
        QVERIFY(QFile::remove(journal));
        if (goOn) {
            writer.write("3\n");
            QVERIFY2(keptAtLeast(8), complaints.constData());
            QVERIFY2(complaints.contains("-wal a été supprimé"), complaints.constData());
            // Killed in the middle of its writing, nearly always.
            writer.write("1000000\n");
            QVERIFY2(keptAtLeast(12), complaints.constData());
        }
        QCOMPARE(::kill(pid_t(writer.processId()), SIGKILL), 0);
        QVERIFY(writer.waitForFinished(30000));
        said += writer.readAllStandardOutput();
        complaints += writer.readAllStandardError();
        QCOMPARE(complaints.count("-wal a été supprimé"), goOn ? 1 : 0);
        QCOMPARE(complaints.count('\n'), goOn ? 1 : 0);
        const qint64 kept = said.count("kept ");

        qint64 count = 0;
        const QString failure = checksAfterIntegrityCheck(folder, &count);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY2(count >= held + kept && count <= held + kept + (goOn ? 1 : 0),
                 qPrintable(QStringLiteral("%1 checks held, %2 before and %3 said kept").arg(count).arg(held).arg(kept)));
        held = count;
    }
}

// The window's recorder: the journal removed between two checks is told
// once; the check is kept all the same and the store stays up.
void StoreDamageTest::removedJournalIsToldByTheRecorderAndTheStoreStaysUp()
{
    StoreEnv env(2);
    QVERIFY(env.check());
    QSignalSpy told(&env.recorder, &CheckRecorder::unavailable);
    QVERIFY(QFile::remove(env.db() + QStringLiteral("-wal")));
    for (int i = 0; i < 2; ++i) {
        env.now += 3 * minute;
        QVERIFY(env.check());
    }
    QCOMPARE(told.size(), 1);
    const StoreError error = told.first().first().value<StoreError>();
    QCOMPARE(int(error.kind), int(StoreError::Kind::JournalLost));
    QVERIFY2(error.text().startsWith(QStringLiteral("Le journal %1-wal a été supprimé").arg(env.db())),
             qPrintable(error.text()));
    QVERIFY(storemetrics::families(env.recorder).contains("\nsentello_store_up 1\n"));
    ResultStore store(env.m.chemin);
    QCOMPARE(store.open(true), MaybeStoreError());
    QCOMPARE(storereading::series(store, address(0), QStringLiteral("Machine 1"), start - day, start + day).size(), 3);
}

QTEST_GUILESS_MAIN(StoreDamageTest)
#include "tst_store_damage.moc"
