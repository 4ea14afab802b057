// A lasting failure is reported once, and again only after a success.
#include "core/reportonce.h"

#include <QtTest>

// Each row is played through two ReportOnce objects side by side, one driven by calls and one by
// filter(), and both must report the same positions.
class TestReportOnce : public QObject {
    Q_OBJECT
private slots:
    // Outcomes in a row: 'x' a failure, '.' a success; `reported`: the
    // failures said, as their positions.
    void sequences_data()
    {
        QTest::addColumn<QString>("outcomes");
        QTest::addColumn<QList<int>>("reported");
        QTest::newRow("first failure") << QStringLiteral("x") << QList<int>{0};
        QTest::newRow("lasting failure") << QStringLiteral("xxx") << QList<int>{0};
        QTest::newRow("again after a success") << QStringLiteral("xx.xx") << QList<int>{0, 3};
        QTest::newRow("successes only") << QStringLiteral("...") << QList<int>{};
        QTest::newRow("success first") << QStringLiteral(".x.x") << QList<int>{1, 3};
    }
    void sequences()
    {
        QFETCH(QString, outcomes);
        QFETCH(QList<int>, reported);
        ReportOnce byHand;
        ReportOnce byOutcome;
        QList<int> saidByHand;
        QList<int> saidByOutcome;
        // Trace of "xx.xx": the failure at 0 is reported, 1 is held back, the success at 2
        // re-arms, so 3 is reported again, giving {0, 3}.
        for (int i = 0; i < outcomes.size(); ++i) {
            const bool failure = outcomes.at(i) == u'x';
            if (!failure)
                byHand.succeeded();
            else if (byHand.failed())
                saidByHand << i;
            // failing() follows the latest outcome: true just after a failure, false just after a
            // success.
            QCOMPARE(byHand.failing(), failure);
            // The error carried is the failure's own position, so what filter() lets through can
            // be compared with positions directly; nullopt stands for a success.
            const std::optional<int> error = failure ? std::optional<int>(i) : std::nullopt;
            if (const std::optional<int> said = byOutcome.filter(error))
                saidByOutcome << *said;
        }
        QCOMPARE(saidByHand, reported);
        QCOMPARE(saidByOutcome, reported);
    }
};

QTEST_GUILESS_MAIN(TestReportOnce)
#include "tst_reportonce.moc"
