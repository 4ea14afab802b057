// The progress display keeps every value at once and paints at screen rate.
#include "ui/screenrate.h"

#include <QtTest>

// Counts the paint events of the widgets it watches; returning false lets every event go on, so
// counting never changes what is painted.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

class TestScreenRate : public QObject {
    Q_OBJECT
private slots:
    void gateShowsFirstChangeAtOnceAndTheRestAtTheNextFrame();
    void valuesAreCurrentAtOnce();
    void burstOfChangesPaintsAFewTimes();
};

void TestScreenRate::gateShowsFirstChangeAtOnceAndTheRestAtTheNextFrame()
{
    int shown = 0;
    // The first change is shown at once; the next two are merged into one show at the next frame,
    // so `shown` goes to 2 and stays there.
    ScreenRateGate gate([&] { ++shown; });
    gate.changed();
    QCOMPARE(shown, 1);
    gate.changed();
    gate.changed();
    QCOMPARE(shown, 1);
    QTRY_COMPARE(shown, 2);   // once, at the next frame
    QTest::qWait(50);
    QCOMPARE(shown, 2);
}

void TestScreenRate::valuesAreCurrentAtOnce()
{
    ProgressCounterLabel label(QStringLiteral("0 IPs/0"));
    ProgressBarAtScreenRate bar;
    bar.setRange(0, 12);
    for (int i = 1; i <= 12; ++i) {
        label.setText(QStringLiteral("%1 IPs/12").arg(i));
        bar.setValue(i);
        // These `text()` and `value()` calls are the subclasses' own, which the casts below bypass
        // to read what the base widgets hold.
        QCOMPARE(label.text(), QStringLiteral("%1 IPs/12").arg(i));
        QCOMPARE(bar.value(), i);
    }
    // What is painted catches up with the last value.
    QTRY_COMPARE(static_cast<QLabel &>(label).text(), QStringLiteral("12 IPs/12"));
    QTRY_COMPARE(static_cast<QProgressBar &>(bar).value(), 12);
}

void TestScreenRate::burstOfChangesPaintsAFewTimes()
{
    QWidget window;
    auto *label = new ProgressCounterLabel(QStringLiteral("0 IPs/0"), &window);
    auto *bar = new ProgressBarAtScreenRate(&window);
    bar->setGeometry(0, 20, 600, 6);
    bar->setRange(0, 2000);
    window.resize(600, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The wait lets the paints from showing the window finish first, so they are not counted.
    QTest::qWait(50);
    PaintCounter labelPaints, barPaints;
    label->installEventFilter(&labelPaints);
    bar->installEventFilter(&barPaints);
    // What a check does for every machine: new values, then all pending events.
    for (int i = 1; i <= 2000; ++i) {
        label->setText(QStringLiteral("%1 IPs/2000").arg(i));
        bar->setValue(i);
        QCoreApplication::processEvents();
    }
    QTRY_COMPARE(static_cast<QLabel *>(label)->text(), QStringLiteral("2000 IPs/2000"));
    // With 2000 changes, each followed by all pending events, fewer than 200 paints are allowed;
    // on failure the count is printed.
    QVERIFY2(labelPaints.paints < 200, qPrintable(QString::number(labelPaints.paints)));
    QVERIFY2(barPaints.paints < 200, qPrintable(QString::number(barPaints.paints)));
    // At least one paint shows that the values do reach the screen.
    QVERIFY(labelPaints.paints >= 1);
}

QTEST_MAIN(TestScreenRate)
#include "tst_screenrate.moc"
