// The loading window: hidden load at tick 10, hand-over at tick 20.
#include "tests/support/fakes.h"
#include "ui/form1.h"
#include "ui/form3.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <functional>
#include <memory>

// Tests Form3's timed hand-over. Tick 10 creates the main window hidden and runs its load, and
// tick 20 shows it and hides the loading window.
class TestLoadingWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useFrenchLocale(); }
    void looksAsDesigned();
    void loadsAtTenShowsAtTwenty();
    void modalBoxAtTickTenDoesNotRepeatTicks();
    void realTimerHandsOver();
};

// Checks the window's fixed size, text, progress range and running timer, then samples its
// background picture at a few pixels.
void TestLoadingWindow::looksAsDesigned()
{
    TestEnv env;
    Form3 f(env.ctx);
    QVERIFY(f.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(f.size(), QSize(307, 145));
    QCOMPARE(f.Label1->text(), QStringLiteral("Chargement de la liste..."));
    // The progress maximum of 20 matches the tick at which the hand-over happens.
    QCOMPARE(f.ProgressBar1->maximum(), 20);
    QCOMPARE(f.ProgressBar1->value(), 0);
    QCOMPARE(f.Timer1->interval(), 15);
    QVERIFY(f.Timer1->isActive());
    const QImage picture = Form3::background().toImage();
    // The picture is one pixel larger than the window in each direction: 308 × 146 against 307 ×
    // 145.
    QCOMPARE(picture.size(), QSize(308, 146));
    QCOMPARE(QColor(picture.pixel(0, 70)), QColor(0xC0, 0xFF, 0xC0));
    const QColor right(picture.pixel(307, 70));
    // The right edge and the top middle are checked within small tolerances, allowing for rounding
    // in the colour blend across the columns.
    QVERIFY(right.red() == 255 && right.green() <= 3 && right.blue() <= 2);
    const QColor middle(picture.pixel(154, 0));
    QVERIFY(qAbs(middle.red() - 0xD7) <= 3 && qAbs(middle.green() - 0x9F) <= 3 && qAbs(middle.blue() - 0x78) <= 3);
    QCOMPARE(picture.pixel(154, 0), picture.pixel(154, 145));   // the colour depends on the column only
}

// Calls `seen` when the watched window is hidden.
class WhenHidden : public QObject {
public:
    // The filter is installed on the watched window for as long as this object lives.
    WhenHidden(QWidget &window, std::function<void()> seen) : seen_(std::move(seen)) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            seen_();
        // Returning false lets the Hide event still reach the window.
        return false;
    }

private:
    std::function<void()> seen_;
};

void TestLoadingWindow::loadsAtTenShowsAtTwenty()
{
    TestEnv env;
    env.write(QStringLiteral("ips.txt"), "10.0.0.1;a\r\n");
    Form3 f(env.ctx);
    f.Timer1->stop();   // ticks are driven by hand
    // Told once, when the main window exists and before its load sequence.
    QList<Form1 *> created;
    QList<qsizetype> loadedWhenCreated;
    // The test object is the connection's context, and the lambda captures locals that outlive
    // every tick.
    connect(&f, &Form3::mainWindowCreated, this, [&](Form1 *form) {
        created << form;
        // The host count at the moment of the signal is 0 here, which proves the signal comes
        // before the load.
        loadedWhenCreated << env.m.tab_ip.size();
    });
    f.show();
    for (int i = 1; i < 10; ++i) {
        f.Timer1_Timer();
        // During ticks 1 to 9, the bar stays at 0 or never runs ahead of the tick number.
        QVERIFY(f.ProgressBar1->value() == 0 || f.ProgressBar1->value() <= i);
    }
    // No main window and no log exist before tick 10.
    QVERIFY(!f.form1());
    QVERIFY(!env.exists(QStringLiteral("ips.log")));
    // Tick 10 creates the main window and loads the one-line list.
    f.Timer1_Timer();
    // The test owns the main window from here on and deletes it at the end.
    std::unique_ptr<Form1> main(f.form1());
    QVERIFY(main);
    QCOMPARE(created, QList<Form1 *>{main.get()});
    QCOMPARE(loadedWhenCreated, QList<qsizetype>{0});
    QVERIFY(!main->isVisible());
    // The log's first line starts with the start text, with é as the Latin-1 byte E9.
    QVERIFY(env.read(QStringLiteral("ips.log")).startsWith("[D\xE9marrage de Sentello le "));
    QCOMPARE(env.m.tab_ip.size(), 1);
    // Ticks 11 to 19 keep the main window hidden and the loading window shown.
    for (int i = 11; i < 20; ++i) {
        f.Timer1_Timer();
        QVERIFY(!main->isVisible());
        QVERIFY(f.isVisible());
    }
    // The loading window goes only once the main window is on screen.
    bool mainOnScreenWhenHidden = false;
    // The hook is installed just before tick 20 and records whether the main window is already
    // exposed when the loading window hides.
    WhenHidden whenHidden(f, [&] {
        mainOnScreenWhenHidden = main->windowHandle() && main->windowHandle()->isExposed();
    });
    f.Timer1_Timer();
    QVERIFY(main->isVisible());
    // QTRY_VERIFY waits, since the hiding can come after the main window is exposed rather than
    // within the tick.
    QTRY_VERIFY(!f.isVisible());
    QVERIFY(mainOnScreenWhenHidden);
    QVERIFY(!f.Timer1->isActive());
    // Twenty ticks in all, after which the timer is stopped.
    QCOMPARE(f.ticks(), 20);
    QCOMPARE(created.size(), 1);
}

// Uses the real timer. The bad list makes the tick-10 load show an error box, and onShow waits 200
// ms inside it, as a modal loop would let timer events through.
void TestLoadingWindow::modalBoxAtTickTenDoesNotRepeatTicks()
{
    TestEnv env;
    env.write(QStringLiteral("ips.txt"), "no semicolon\r\n");   // the load shows its error box
    int ticksWhileBoxOpen = -1;
    Form3 f(env.ctx);
    env.boxes.onShow = [&](const ShownBox &) {
        QTest::qWait(200);   // the box's own event loop runs: timer ticks could arrive
        ticksWhileBoxOpen = f.ticks();
    };
    f.show();
    // The timeout leaves room for 20 ticks of 15 ms plus the wait inside the box.
    QTRY_VERIFY_WITH_TIMEOUT(!f.isVisible(), 5000);
    std::unique_ptr<Form1> main(f.form1());
    // The count still reads 10 while the box is open, so no tick was counted during it.
    QCOMPARE(ticksWhileBoxOpen, 10);
    QCOMPARE(env.boxes.shown.size(), 1);
    QVERIFY(main && main->isVisible());
    QCOMPARE(f.ticks(), 20);
    const QByteArray log = env.read(QStringLiteral("ips.log"));
    // A single start line shows the load ran once despite the box.
    QCOMPARE(log.count("[D\xE9marrage de Sentello"), 1);
}

// With the real timer and no list file, the hand-over happens by itself. The test then takes
// ownership of the main window and waits for the loading window to hide.
void TestLoadingWindow::realTimerHandsOver()
{
    TestEnv env;
    Form3 f(env.ctx);
    f.show();
    QTRY_VERIFY_WITH_TIMEOUT(f.form1() && f.form1()->isVisible(), 5000);
    std::unique_ptr<Form1> main(f.form1());
    QTRY_VERIFY(!f.isVisible());
}

QTEST_MAIN(TestLoadingWindow)
#include "tst_loadingwindow.moc"
