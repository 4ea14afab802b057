// SIGTERM, SIGINT and SIGHUP reach the event loop as stopAsked; SIGINT or
// SIGHUP ignored from the start stays ignored; the handlers go with the
// watcher. The agent's way: SIGHUP a reload, SIGUSR1 a check, under the same
// rules.
#include "core/stopsignals.h"

#include <QSignalSpy>
#include <QtTest>

#include <csignal>

static void (*handlerOf(int number))(int)
{
    struct sigaction current {};
    ::sigaction(number, nullptr, &current);
    return current.sa_handler;
}

class TestStopSignals : public QObject {
    Q_OBJECT
private slots:
    // Started in the background of a shell, the test finds SIGINT ignored.
    void initTestCase()
    {
        for (int number : {SIGINT, SIGHUP, SIGUSR1})
            if (handlerOf(number) == SIG_IGN)
                ::signal(number, SIG_DFL);
    }

    void reachTheEventLoop_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void reachTheEventLoop()
    {
        QFETCH(int, number);
        StopSignals watcher;
        QVERIFY(watcher.watching());
        QSignalSpy asked(&watcher, &StopSignals::stopAsked);
        QCOMPARE(::raise(number), 0);
        ::raise(number);   // twice before the loop runs: still one stop
        QTRY_COMPARE(asked.size(), 1);
        QCOMPARE(asked.at(0).at(0).toInt(), number);
    }

    // nohup and a background job leave SIGHUP or SIGINT ignored, and so
    // they stay; SIGTERM is taken all the same, so that a shutdown still
    // writes the stop line before the SIGKILL that follows it.
    void ignoredFromTheStart_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("staysIgnored");
        QTest::newRow("SIGHUP") << SIGHUP << true;
        QTest::newRow("SIGINT") << SIGINT << true;
        QTest::newRow("SIGTERM") << SIGTERM << false;
    }
    void ignoredFromTheStart()
    {
        QFETCH(int, number);
        QFETCH(bool, staysIgnored);
        const auto before = ::signal(number, SIG_IGN);
        {
            StopSignals watcher;
            QCOMPARE(handlerOf(number) == SIG_IGN, staysIgnored);
            for (int other : {SIGTERM, SIGINT, SIGHUP})
                if (other != number)
                    QVERIFY(handlerOf(other) != SIG_IGN);
            if (!staysIgnored) {
                QSignalSpy asked(&watcher, &StopSignals::stopAsked);
                QCOMPARE(::raise(number), 0);
                QTRY_COMPARE(asked.size(), 1);
            }
        }
        QVERIFY(handlerOf(number) == SIG_IGN);   // as it was found
        ::signal(number, before);
    }

    // The test library has handlers of its own: those come back.
    void handlersPutBack()
    {
        const int numbers[] = {SIGTERM, SIGINT, SIGHUP};
        void (*before[3])(int);
        for (int i = 0; i < 3; ++i)
            before[i] = handlerOf(numbers[i]);
        {
            StopSignals watcher;
            for (int i = 0; i < 3; ++i)
                QVERIFY(handlerOf(numbers[i]) != before[i]);
        }
        for (int i = 0; i < 3; ++i)
            QVERIFY(handlerOf(numbers[i]) == before[i]);
        // And a watcher can come again.
        StopSignals again;
        QVERIFY(again.watching());
    }
    // The agent: each request in the order it came, the stop last.
    void serviceRequestsInOrder()
    {
        StopSignals watcher(StopSignals::Hangup::Reloads);
        QVERIFY(watcher.watching());
        QStringList heard;
        connect(&watcher, &StopSignals::reloadAsked, this, [&heard] { heard << QStringLiteral("reload"); });
        connect(&watcher, &StopSignals::checkAsked, this, [&heard] { heard << QStringLiteral("check"); });
        connect(&watcher, &StopSignals::stopAsked, this,
                [&heard](int number) { heard << QStringLiteral("stop %1").arg(number); });
        QCOMPARE(::raise(SIGHUP), 0);
        QTRY_COMPARE(heard, QStringList{QStringLiteral("reload")});
        QCOMPARE(::raise(SIGUSR1), 0);
        QCOMPARE(::raise(SIGHUP), 0);
        QCOMPARE(::raise(SIGTERM), 0);
        QTRY_COMPARE(heard.size(), 4);
        QCOMPARE(heard, (QStringList{QStringLiteral("reload"), QStringLiteral("check"), QStringLiteral("reload"),
                                     QStringLiteral("stop %1").arg(SIGTERM)}));
    }

    // Under nohup the agent keeps SIGHUP ignored: no reload, and nothing
    // else changes; SIGTERM still stops it.
    void serviceIgnoredFromTheStart_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGHUP") << SIGHUP;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGUSR1") << SIGUSR1;
    }
    void serviceIgnoredFromTheStart()
    {
        QFETCH(int, number);
        const auto before = ::signal(number, SIG_IGN);
        {
            StopSignals watcher(StopSignals::Hangup::Reloads);
            QVERIFY(handlerOf(number) == SIG_IGN);
            QSignalSpy reload(&watcher, &StopSignals::reloadAsked);
            QSignalSpy check(&watcher, &StopSignals::checkAsked);
            QSignalSpy stop(&watcher, &StopSignals::stopAsked);
            QCOMPARE(::raise(number), 0);
            QCOMPARE(::raise(SIGTERM), 0);
            QTRY_COMPARE(stop.size(), 1);
            QCOMPARE(stop.at(0).at(0).toInt(), SIGTERM);
            QCOMPARE(reload.size() + check.size(), 0);
        }
        QVERIFY(handlerOf(number) == SIG_IGN);
        ::signal(number, before);
    }

    // The agent's handlers go with it too; the window's watcher leaves
    // SIGUSR1 alone.
    void serviceHandlersPutBack()
    {
        const int numbers[] = {SIGTERM, SIGINT, SIGHUP, SIGUSR1};
        void (*before[4])(int);
        for (int i = 0; i < 4; ++i)
            before[i] = handlerOf(numbers[i]);
        {
            StopSignals watcher(StopSignals::Hangup::Reloads);
            for (int i = 0; i < 4; ++i)
                QVERIFY(handlerOf(numbers[i]) != before[i]);
        }
        for (int i = 0; i < 4; ++i)
            QVERIFY(handlerOf(numbers[i]) == before[i]);
        {
            StopSignals window;
            QVERIFY(handlerOf(SIGUSR1) == before[3]);
        }
    }
};

QTEST_GUILESS_MAIN(TestStopSignals)
#include "tst_stopsignals.moc"
