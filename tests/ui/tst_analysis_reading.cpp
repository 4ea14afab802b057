// "Analyser": the read of ips.log behind the panel, off the window thread and a
// piece at a time.
#include "core/textfile.h"
#include "log/analysis.h"
#include "tests/support/analysisfixture.h"
#include "tests/support/controls.h"
#include "tests/support/fakes.h"
#include "ui/analysispanel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QTimer>
#include <QtTest>
#include <atomic>

using namespace analysisfixture;

class TestAnalysisReading : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useFrenchLocale(); }
    void readingLeavesTheWindowFree();
    void analyserAgainWhileReading();
    void closedWhileReading();
    void windowGoesWhileReading();
    void entriesArePackedInFileOrder();
    void piecesCutAnywhere();
    void bigLogReadInPieces();
    void roomAheadIsCapped();
};

// Holds each read of the log until the test lets it go (or the read is
// cancelled), then reads for real.
struct HeldReader {
    QSemaphore started;
    QSemaphore go;
    std::atomic<int> cancelledSeen{0};

    AnalysisReading::Reader reader()
    {
        return [this](const QString &path, const std::atomic<bool> &cancelled) {
            started.release();
            // Bounded, so that a read run on the window thread ends the test
            // with a failure instead of hanging it.
            QDeadlineTimer deadline(60000);
            while (!go.tryAcquire(1, 5)) {
                if (cancelled) {
                    ++cancelledSeen;
                    return analysis::Result{};
                }
                if (deadline.hasExpired())
                    break;
            }
            return analysis::analyse(path, cancelled);
        };
    }
};

void TestAnalysisReading::readingLeavesTheWindowFree()
{
    Window w;
    w.showForm();
    HeldReader held;
    w.panel->setReader(held.reader());
    w.writeLog(logOf({entry("10.0.0.1", "A") + toErreur, entry("10.0.0.2", "B") + toOk}));

    control<QAction>(w.form, "analyse_log")->trigger();
    QVERIFY(held.started.tryAcquire(1, 60000));
    // The read is held: the window thread goes on with its events meanwhile.
    QVERIFY(w.panel->isReading());
    bool answered = false;
    QTimer::singleShot(0, &w.form, [&answered] { answered = true; });
    QTRY_VERIFY(answered);
    QVERIFY(w.panel->isHidden());
    QCOMPARE(w.panel->Label4->text(), QStringLiteral("ERREURS :"));

    held.go.release();
    QTRY_VERIFY_WITH_TIMEOUT(w.panel->isVisible(), 60000);
    QVERIFY(!w.panel->isReading());
    QCOMPARE(entries(w.panel->List1), QStringList{entry("10.0.0.1", "A")});
    QCOMPARE(entries(w.panel->List2), QStringList{entry("10.0.0.2", "B")});
    QCOMPARE(w.panel->Label4->text(), QStringLiteral("ERREURS (1) :"));
    QCOMPARE(w.panel->Label5->text(), QStringLiteral("OK (1) :"));
    QVERIFY(w.env.boxes.shown.isEmpty());
}

// Only the latest "Analyser" shows: a read still running is dropped.
void TestAnalysisReading::analyserAgainWhileReading()
{
    Window w;
    w.showForm();
    HeldReader held;
    w.panel->setReader(held.reader());
    w.writeLog(logOf({entry("10.0.0.1", "A") + toErreur}));
    control<QAction>(w.form, "analyse_log")->trigger();
    QVERIFY(held.started.tryAcquire(1, 60000));

    w.writeLog(logOf({entry("10.0.0.2", "B") + toOk}));
    control<QAction>(w.form, "analyse_log")->trigger();
    QVERIFY(held.started.tryAcquire(1, 60000));
    QTRY_COMPARE(held.cancelledSeen.load(), 1);
    held.go.release();
    QTRY_VERIFY_WITH_TIMEOUT(!w.panel->isReading(), 60000);
    QVERIFY(w.panel->isVisible());
    QCOMPARE(entries(w.panel->List1), QStringList());
    QCOMPARE(entries(w.panel->List2), QStringList{entry("10.0.0.2", "B")});
    QCOMPARE(w.panel->Label5->text(), QStringLiteral("OK (1) :"));
}

// "x" while the next read runs: the panel stays closed when it ends.
void TestAnalysisReading::closedWhileReading()
{
    Window w;
    w.showForm();
    w.writeLog(logOf({entry("10.0.0.1", "A") + toErreur}));
    w.analyse();
    QVERIFY(w.panel->isVisible());

    HeldReader held;
    w.panel->setReader(held.reader());
    control<QAction>(w.form, "analyse_log")->trigger();
    QVERIFY(held.started.tryAcquire(1, 60000));
    QTest::mouseClick(w.panel->Command7, Qt::LeftButton);
    QVERIFY(w.panel->isHidden());
    QVERIFY(!w.panel->isReading());
    QTRY_COMPARE(held.cancelledSeen.load(), 1);
    // Whatever may still be on its way is not shown.
    QCoreApplication::processEvents();
    QVERIFY(w.panel->isHidden());
    QCOMPARE(w.panel->List1->model()->rowCount(), 0);
}

// The window closing while the log is read: the read is stopped and waited
// for, never left running on a panel that is gone.
void TestAnalysisReading::windowGoesWhileReading()
{
    HeldReader held;
    {
        Window w;
        w.panel->setReader(held.reader());
        w.writeLog(logOf({entry("10.0.0.1", "A") + toErreur}));
        control<QAction>(w.form, "analyse_log")->trigger();
        QVERIFY(held.started.tryAcquire(1, 60000));
    }
    QCOMPARE(held.cancelledSeen.load(), 1);
}

void TestAnalysisReading::entriesArePackedInFileOrder()
{
    const QByteArray first = textfile::encode(entry("10.0.0.1", "A") + toErreur) + "\r\n";
    const QByteArray second = textfile::encode(startLine) + "\n";
    const QByteArray third = textfile::encode(entry("10.0.0.2", "é") + toOk);
    const analysis::Result r = analysis::analyseText(first + second + third);
    QVERIFY(!r.error);
    // Only the entries are kept, not the lines around them.
    const QByteArray a = textfile::encode(entry("10.0.0.1", "A"));
    QCOMPARE(r.entries, a + '\n' + textfile::encode(entry("10.0.0.2", "é")) + '\n');
    QCOMPARE(r.erreurs, QList<qsizetype>{0});
    QCOMPARE(r.oks, QList<qsizetype>{a.size() + 1});
    QCOMPARE(analysis::entryText(r.entries, r.erreurs.at(0)), entry("10.0.0.1", "A"));
    QCOMPARE(analysis::entryText(r.entries, r.oks.at(0)), entry("10.0.0.2", "é"));
}

// The file is read a piece at a time: a line, or a CR LF, cut between two
// pieces counts as if read at once.
void TestAnalysisReading::piecesCutAnywhere()
{
    QByteArray text;
    const QList<QByteArray> ends{"\r\n", "\r", "\n", "\n\r", "\r\n", ""};
    const QStringList lines{entry("10.0.0.1", "A") + toErreur, startLine, entry("10.0.0.2", "B") + toOk,
                            QString(), entry("10.0.0.3", "C") + toErreur, entry("10.0.0.4", "D") + toOk};
    for (int i = 0; i < lines.size(); ++i)
        text += textfile::encode(lines.at(i)) + ends.at(i);
    const analysis::Result whole = analysis::analyseText(text);
    QCOMPARE(whole.erreurs.size(), 2);
    QCOMPARE(whole.oks.size(), 2);
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
        for (qsizetype second = cut; second <= qMin(text.size(), cut + 3); ++second) {
            analysis::Splitter splitter;
            QVERIFY(splitter.feed(QByteArrayView(text).first(cut)));
            QVERIFY(splitter.feed(QByteArrayView(text).sliced(cut, second - cut)));
            QVERIFY(splitter.feed(QByteArrayView(text).sliced(second)));
            const analysis::Result r = splitter.finish();
            QCOMPARE(r.entries, whole.entries);
            QCOMPARE(r.erreurs, whole.erreurs);
            QCOMPARE(r.oks, whole.oks);
            QVERIFY(!r.error);
        }
    }
}

// A log several pieces long, read from its file: the same lists as the text
// analysed at once.
void TestAnalysisReading::bigLogReadInPieces()
{
    Window w;
    QByteArray log;
    for (int i = 0; log.size() < 3 * 1024 * 1024; ++i) {
        const QString desc = QString(i % 97, u'é');
        log += textfile::encode(entry(QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250), desc)
                                + (i % 3 ? toOk : toErreur))
            + (i % 5 ? "\r\n" : "\n");
    }
    w.writeLog(log);
    const analysis::Result expected = analysis::analyseText(log);
    const analysis::Result read = analysis::analyse(w.env.path(QStringLiteral("ips.log")));
    QVERIFY(!read.error);
    QCOMPARE(read.entries, expected.entries);
    QCOMPARE(read.erreurs, expected.erreurs);
    QCOMPARE(read.oks, expected.oks);
}

// The room taken ahead follows the log's size only up to a cap: a log of
// many gigabytes, mostly other lines, must not fail (and end the program)
// for room its few entries never need.
void TestAnalysisReading::roomAheadIsCapped()
{
    analysis::Splitter splitter;
    splitter.reserve(qsizetype(1) << 46);   // a 64 TiB log
    const QByteArray line = "[13/12/2026 \xE0 14:05:33] IP: 10.0.0.1 (A) Change de ok \xE0 erreur\r\n";
    QVERIFY(splitter.feed(line));
    const analysis::Result result = splitter.finish();
    QVERIFY(!result.error);
    QCOMPARE(result.erreurs.size(), 1);
    QCOMPARE(analysis::entryText(result.entries, result.erreurs.at(0)),
             QStringLiteral("[13/12/2026 à 14:05:33] IP: 10.0.0.1 (A)"));
}

QTEST_MAIN(TestAnalysisReading)
#include "tst_analysis_reading.moc"
