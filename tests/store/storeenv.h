// What the tests of the store under checks share: a table whose checks run
// into ips.log and the store in the test's folder at a clock the test moves,
// and sqlite3 at the store's file beside the program.
#pragma once

#include "check/tablecheckrunner.h"
#include "store/checkrecorder.h"
#include "store/storefile.h"
#include "tests/store/storefixture.h"
#include "tests/support/fakes.h"

#include <QByteArray>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QString>
#include <QTest>

namespace storeenv {

// Runs one check of `runner` to its end and waits until `recorder` has
// settled its write.
inline bool checkAndSettle(TableCheckRunner &runner, CheckRecorder &recorder)
{
        QSignalSpy completed(&runner, &TableCheckRunner::completed);
        QSignalSpy settled(&recorder, &CheckRecorder::settled);
        if (!runner.start())
            return false;
        if (completed.isEmpty() && !completed.wait(30000))
            return false;
        return !settled.isEmpty() || settled.wait(30000);
}

inline const QString ok = QStringLiteral("ok");
inline const QString erreur = QStringLiteral("erreur");
constexpr qint64 minute = 60 * 1000;
constexpr qint64 day = 24 * 60 * minute;
// 13/12/2026 14:00 UTC, a whole hour.
constexpr qint64 start = 1797170400000;

using storefixture::address;

// A table of machines, ips.log and the store in the test's folder; checks
// run through the fake probe, at a wall clock the test moves.
struct StoreEnv : TestEnv {
    TableCheckRunner runner{m, probe, clock};
    qint64 now = start;
    CheckRecorder recorder{runner, m, [this] { return now; }};

    explicit StoreEnv(int machines)
    {
        m.chemin = dir.path() + u'/';
        load(machines);
    }
    // The table as the editor's reload leaves it: every state forgotten.
    void load(int machines)
    {
        m.effacerListe();
        for (int i = 0; i < machines; ++i)
            m.tab_ip.append({address(i), QStringLiteral("Machine %1").arg(i + 1), QString()});
    }
    // Runs one check to its end and waits until its write has settled.
    bool check() { return checkAndSettle(runner, recorder); }
    QString db() const { return storefile::path(m.chemin); }
};

inline QString sqlite3()
{
    return QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
}

// sqlite3 on the store, answering each line at once (interactive: its
// output is flushed; the lines it echoes name no result, see expect()).
inline void startSqlite3(QProcess &process, const QString &db)
{
    process.start(sqlite3(), {QStringLiteral("-interactive"), db});
}

// Whether sqlite3 has printed `text` so far; the queries build their
// markers with || so that the echo of a query never matches.
inline bool printed(QProcess &process, QByteArray &seen, const QByteArray &text)
{
    seen += process.readAllStandardOutput();
    return seen.contains(text);
}

// sqlite3 started on the store with `statements`, once it has printed `text`.
inline bool sqlite3Printed(QProcess &process, const QString &db, const QByteArray &statements, QByteArray &seen,
                           const QByteArray &text)
{
    startSqlite3(process, db);
    if (!process.waitForStarted())
        return false;
    process.write(statements);
    return QTest::qWaitFor([&] { return printed(process, seen, text); }, 30000);
}

}
