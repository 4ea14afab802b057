// The store's figures in the metrics: the time a write took includes the
// fold of old checks after it, on a real SQLite file in the test's folder.
#include "check/tablecheckrunner.h"
#include "store/checkrecorder.h"
#include "store/resultstore.h"
#include "store/storefile.h"
#include "store/storemetrics.h"
#include "tests/store/storeenv.h"
#include "tests/store/storefixture.h"
#include "tests/support/fakes.h"

#include <QAtomicInteger>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

namespace {

constexpr qint64 minute = 60 * 1000;
constexpr qint64 day = 24 * 60 * minute;
// 13/12/2026 14:00 UTC, a whole hour.
constexpr qint64 start = 1797170400000;

using storefixture::address;

// The hours folded in the store so far, read through a connection of its
// own on the calling thread (the store's, when the writer reads its clock).
qint64 hoursFolded(const QString &folder)
{
    static QAtomicInteger<int> connections;
    qint64 hours = -1;
    {
        storefixture::RawStoreFile file(folder, QStringLiteral("clock-%1").arg(connections.fetchAndAddRelaxed(1)));
        QSqlQuery q(file.database());
        if (q.exec(QStringLiteral("SELECT count(*) FROM hours")) && q.next())
            hours = q.value(0).toLongLong();
    }
    return hours;
}

QByteArray writeSeconds(const QByteArray &metrics)
{
    const QByteArray name = "\nsentello_store_write_seconds ";
    const qsizetype at = metrics.indexOf(name);
    if (at < 0)
        return {};
    return metrics.mid(at + name.size(), metrics.indexOf('\n', at + 1) - at - name.size());
}

}

class StoreMetricsTest : public QObject {
    Q_OBJECT
private slots:
    void writeTimeIncludesTheFold();
};

// The writer's clock here moves one second for every hour the fold writes
// (and not otherwise), so that the fold alone takes a known, measurable
// time whatever the machine's load: the write that folds three hours must
// say three seconds at least, the next, with nothing to fold, none.
void StoreMetricsTest::writeTimeIncludesTheFold()
{
    TestEnv env;
    env.m.chemin = env.dir.path() + u'/';
    for (int i = 0; i < 2; ++i)
        env.m.tab_ip.append({address(i), QStringLiteral("Machine %1").arg(i + 1), QString()});
    {
        // Three hours of checks nine days back: folded by the next write.
        ResultStore store(env.m.chemin);
        for (qint64 t = start - 9 * day; t < start - 9 * day + 3 * 60 * minute; t += 3 * minute)
            QCOMPARE(store.write(t, {{address(0), QStringLiteral("Machine 1"), {monitor::State::Up, false, 5}},
                                     {address(1), QStringLiteral("Machine 2"), {monitor::State::Down, false, 0}}}),
                     MaybeStoreError());
    }
    QCOMPARE(hoursFolded(env.m.chemin), 0);

    TableCheckRunner runner(env.m, env.probe, env.clock);
    qint64 now = start;
    CheckRecorder recorder(runner, env.m, [&now] { return now; });
    const QString folder = env.m.chemin;
    recorder.setClock([folder] { return hoursFolded(folder) * 1000 * 1000; });
    auto check = [&] { return storeenv::checkAndSettle(runner, recorder); };

    QVERIFY(check());
    QCOMPARE(hoursFolded(folder), 3);
    QCOMPARE(recorder.lastWriteUs(), 3 * 1000 * 1000);
    const QByteArray metrics = storemetrics::families(recorder);
    QVERIFY2(writeSeconds(metrics).toDouble() >= 3.0, metrics.constData());

    now += 3 * minute;
    QVERIFY(check());
    QCOMPARE(hoursFolded(folder), 3);
    QCOMPARE(writeSeconds(storemetrics::families(recorder)), QByteArray("0.000000"));
}

QTEST_GUILESS_MAIN(StoreMetricsTest)
#include "tst_storemetrics.moc"
