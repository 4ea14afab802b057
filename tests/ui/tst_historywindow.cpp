// The "Historique" window: its period chooser, table, unreadable lines,
// tooltips, readings off the window thread, and how the running program's
// tray opens it.
#include "alerts/historyaccess.h"
#include "alerts/traystatus.h"
#include "core/textfile.h"
#include "tests/support/fakes.h"
#include "tests/support/historywindowfixture.h"
#include "ui/form1.h"
#include "ui/history/historytablemodel.h"
#include "ui/history/historywindow.h"
#include "ui/history/timeline.h"
#include "ui/history/timelineticks.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QToolTip>
#include <QtTest>
#include <atomic>

using namespace historywindowfixture;

namespace {

// A log that reads slowly: each reading waits at the gate (or stops once
// cancelled), then reads the file as the program does.
struct SlowLog {
    // This is the gate. While it is false, each reading waits before it reads the log.
    std::atomic<bool> open{false};
    // Counts the readings begun, the cancelled ones included, so a test can tell when a new
    // reading has started.
    std::atomic<int> started{0};
    // Counts the readings that passed the gate because their cancel flag was set, not because the
    // gate opened.
    std::atomic<int> cancelledSeen{0};
    // Counts the readings in progress. It goes up on entry and down only after readFile returns,
    // so 0 means none is still under way.
    std::atomic<int> running{0};

    // Returns a reader with the same signature as HistorySource::readLog. It captures this, so the
    // SlowLog must outlive every reading the window starts; in the tests below it is declared
    // before the window.
    decltype(HistorySource::readLog) reader()
    {
        return [this](const QString &path, qint64 now, const history::Live &live, const std::atomic<bool> *cancelled) {
            ++running;
            ++started;
            // The wait polls every millisecond and ends either when the gate opens or when the
            // window raises the cancel flag.
            while (!open.load() && !cancelled->load())
                QThread::msleep(1);
            if (cancelled->load())
                ++cancelledSeen;
            // After the wait the program's own history::readFile still runs, with the same cancel
            // flag, so the window gets the result it would get from its usual reader.
            history::FileResult result = history::readFile(path, now, live, cancelled);
            --running;
            return result;
        };
    }
};

}

// The locale set in initTestCase makes numbers come out as "95,8 %" and dates as dd/MM/yyyy.
class TestHistoryWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useFrenchLocale(); }
    void showsTheLastSevenDays();
    void periodChooser();
    void outageTooltip();
    void tooltipOverTheTable();
    void timelineShowsTheShares_data();
    void timelineShowsTheShares();
    void dayTicksOnMidnights();
    void headerShowsTheDates();
    void missingLogCreatesNothing();
    void trayMenuOpensWithWhatTheProgramSaw();
    void logMenuOpensTheSameWindow();
    void periodChangeDuringAReadShowsTheNewPeriod_data();
    void periodChangeDuringAReadShowsTheNewPeriod();
    void closingDuringAReadWaitsForIt();
};

void TestHistoryWindow::showsTheLastSevenDays()
{
    Folder folder;
    // The log is read before the window opens so that the last check can show that opening the
    // window changed nothing in it.
    const QByteArray logBefore = folder.env.read(QStringLiteral("ips.log"));
    HistoryWindow window(folder.source());
    QCOMPARE(window.windowTitle(), QStringLiteral("Historique"));
    QVERIFY(waitLoaded(window));
    // "7 jours" is the period chosen when the window opens.
    QCOMPARE(window.periodChooser->currentText(), QStringLiteral("7 jours"));
    QStringList headers;
    for (int c = 0; c < window.model->columnCount(); ++c)
        headers << window.model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    QCOMPARE(headers, (QStringList{"IP", "Description", "Disponibilité", "Pannes", "Durée totale",
                                   "Plus longue", "Dernier changement", "Chronologie"}));
    // rowTexts joins the shown columns with '|'. There are seven fields for eight headers, so
    // Chronologie is left out. A machine with no known time shows "—" for its availability.
    QCOMPARE(rowTexts(*window.model),
             (QStringList{"10.0.0.1|Serveur|95,8 %|1|5 min 00 s|5 min 00 s|13/12/2026 11:05:00",
                          "10.0.0.2|Imprimante|—|0|0 s|—|",
                          "10.0.0.9|Ancien|—|0|0 s|—|01/12/2026 10:30:00"}));
    // The fixture's log holds one line that cannot be read. It is counted and said, not dropped
    // silently.
    QCOMPARE(window.unreadableLabel->text(), QStringLiteral("1 ligne illisible"));
    QVERIFY(!window.unreadableLabel->isHidden());
    // The status label is hidden once loading has finished.
    QVERIFY(window.statusLabel->isHidden());
    QCOMPARE(folder.env.read(QStringLiteral("ips.log")), logBefore);
}

void TestHistoryWindow::periodChooser()
{
    Folder folder;
    HistoryWindow window(folder.source());
    QVERIFY(waitLoaded(window));
    QStringList names;
    for (int i = 0; i < window.periodChooser->count(); ++i)
        names << window.periodChooser->itemText(i);
    // The entries follow history::Range, so the indexes passed to choose below are Range values.
    QCOMPARE(names, (QStringList{"24 heures", "7 jours", "30 jours", "Tout le journal"}));
    QVERIFY(choose(window, 3));
    // Over the whole log, Ancien's 30-minute outage falls within the period, so its row shows 50,0
    // % and one outage.
    QCOMPARE(rowTexts(*window.model).at(2), QStringLiteral("10.0.0.9|Ancien|50,0 %|1|30 min 00 s|30 min 00 s|01/12/2026 10:30:00"));
    // For "Tout le journal" the bounds are fixed dates, 01/12 10:00 to 13/12 12:00, not a span
    // counted back from now.
    QCOMPARE(window.model->period().from, at("01/12/2026 10:00:00"));
    QCOMPARE(window.model->period().to, at("13/12/2026 12:00:00"));
    QVERIFY(choose(window, 0));
    // Back on "24 heures", the server's 5-minute outage on 13/12 still falls inside the period, so
    // its row is the same as over seven days.
    QCOMPARE(rowTexts(*window.model).at(0), QStringLiteral("10.0.0.1|Serveur|95,8 %|1|5 min 00 s|5 min 00 s|13/12/2026 11:05:00"));
}

void TestHistoryWindow::outageTooltip()
{
    Folder folder;
    HistoryWindow window(folder.source());
    QVERIFY(waitLoaded(window));
    // 24 hours over 1000 pixels is 86,400 s / 1000 = 86.4 s per pixel.
    QVERIFY(choose(window, 0));   // 86.4 s a pixel
    const history::Row &row = window.model->rows().at(0);
    const history::Period period = window.model->period();
    const QRect bar(0, 0, 1000, 10);
    const auto x = [&](const QString &when) {
        // A time is placed at its share of the period times the bar's width, truncated toward
        // zero.
        return int(double(at(when) - period.from) * bar.width() / double(period.to - period.from));
    };
    const auto outage = timeline::outageAt(x("13/12/2026 11:02:00"), bar, row, period);
    QVERIFY(outage);
    QCOMPARE(timeline::outageText(*outage),
             QStringLiteral("Panne du 13/12/2026 11:00:00 au 13/12/2026 11:05:00 (5 min 00 s)"));
    // 11:40 lies 35 minutes after the outage ends, about 24 pixels away, and 10:50 lies 10 minutes
    // before it starts, about 7 pixels away. Both must find no outage.
    QVERIFY(!timeline::outageAt(x("13/12/2026 11:40:00"), bar, row, period));
    QVERIFY(!timeline::outageAt(x("13/12/2026 10:50:00"), bar, row, period));
}

void TestHistoryWindow::tooltipOverTheTable()
{
    Folder folder;
    HistoryWindow window(folder.source());
    // At 1400 pixels wide the timeline cell is over 100 pixels, so the pixel positions of 11:02
    // and 15:00 are far apart.
    window.resize(1400, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(choose(window, 0));
    const QRect cell = window.table->visualRect(window.model->index(0, HistoryTableModel::timelineColumn));
    QVERIFY(cell.width() > 100);
    // The bar is taken 4 pixels inside each edge of the cell, and the hover points below are
    // placed within it.
    const QRect bar = cell.adjusted(4, 4, -4, -4);
    const history::Period period = window.model->period();
    const auto pointAt = [&](const QString &when) {
        return QPoint(bar.left() + int(double(at(when) - period.from) * bar.width() / double(period.to - period.from)),
                      bar.center().y());
    };
    const auto hover = [&](const QPoint &pos) {
        // A QHelpEvent of type ToolTip, carrying the local and the global position, stands for the
        // mouse resting over that point of the table's viewport.
        QHelpEvent event(QEvent::ToolTip, pos, window.table->viewport()->mapToGlobal(pos));
        QCoreApplication::sendEvent(window.table->viewport(), &event);
    };
    hover(pointAt(QStringLiteral("13/12/2026 11:02:00")));
    // QTRY_COMPARE retries, since the tooltip may not have its text at once.
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("Panne du 13/12/2026 11:00:00 au 13/12/2026 11:05:00 (5 min 00 s)"));
    hover(pointAt(QStringLiteral("13/12/2026 15:00:00")));
    // No outage at 15:00, so the tooltip text is empty.
    QTRY_COMPARE(QToolTip::text(), QString());
}

void TestHistoryWindow::timelineShowsTheShares_data()
{
    QTest::addColumn<qint64>("downMs");        // one cycle: down, then up
    QTest::addColumn<qint64>("upMs");
    QTest::addColumn<double>("unknownShare");  // the period's first part, before the first run

    const qint64 minute = 60 * 1000;
    // 7 days over 900 pixels is 672 s per pixel. A 516 s down and 516 s up cycle is 1032 s, about
    // one and a half pixels, so most columns hold both states.
    QTest::newRow("down and up every 8.6 min") << qint64(516 * 1000) << qint64(516 * 1000) << 0.0;
    QTest::newRow("1 min down every 10 min") << minute << 9 * minute << 0.0;
    QTest::newRow("a day down a week") << 24 * 60 * minute << 6 * 24 * 60 * minute << 0.0;
    // The same flapping starts only halfway through the period, so the first half has no known
    // state.
    QTest::newRow("flapping, half unknown") << qint64(516 * 1000) << qint64(516 * 1000) << 0.5;
}

// Over 7 days, a pixel column holds minutes of many changes: its colours
// show the share of its time the machine was down, up and unknown, so that
// the picture agrees with the percentage beside it.
void TestHistoryWindow::timelineShowsTheShares()
{
    QFETCH(qint64, downMs);
    QFETCH(qint64, upMs);
    QFETCH(double, unknownShare);
    const history::Period period{now - 7 * 86'400'000LL, now};
    history::Row row;
    // Cycles start after the unknown share of the period, which is 3.5 days in for 0.5, and repeat
    // until the period's end.
    for (qint64 t = period.from + qint64(unknownShare * double(period.to - period.from)); t < period.to;
         t += downMs + upMs) {
        // The down span is cut at the period's end, and an up span is added only if the down span
        // ended first.
        row.spans.append({t, std::min(t + downMs, period.to), history::State::Down});
        if (t + downMs < period.to)
            row.spans.append({t + downMs, std::min(t + downMs + upMs, period.to), history::State::Up});
    }
    for (const history::Span &span : row.spans)
        (span.state == history::State::Up ? row.upMs : row.downMs) += span.to - span.from;
    const double downShare = double(row.downMs) / double(row.upMs + row.downMs);

    QImage image(900, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        timeline::paint(painter, image.rect(), row, period);
    }
    int red = 0, green = 0, grey = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c == timeline::downColour;
            green += c == timeline::upColour;
            grey += c == timeline::unknownColour;
        }
    // Every pixel must be one of the three colours: no white background and no blended colour is
    // left.
    QCOMPARE(red + green + grey, image.width() * image.height());
    // The red share of the known pixels must be within 3 points of the down share, and the grey
    // share of all pixels within 2 points of the unknown share.
    QVERIFY2(qAbs(double(red) / (red + green) - downShare) < 0.03,
             qPrintable(QStringLiteral("red %1, green %2, down %3 %").arg(red).arg(green).arg(downShare * 100)));
    QVERIFY2(qAbs(double(grey) / (red + green + grey) - unknownShare) < 0.02, qPrintable(QString::number(grey)));
}

// Midnights are marked under the timeline, each day with its short date.
void TestHistoryWindow::dayTicksOnMidnights()
{
    const history::Period period{now - 7 * 86'400'000LL, now};   // 06/12 18:00 to 13/12 18:00
    const QRect bar(10, 0, 700, 20);
    const QList<timeline::Tick> ticks = timeline::ticks(period, bar, QFontMetrics(QFont()));
    QStringList labels;
    for (const timeline::Tick &tick : ticks) {
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(tick.when);
        QCOMPARE(when.time(), QTime(0, 0));
        // Each tick is placed with the same proportional, truncated formula as the bars, so the
        // marks line up with the times they name.
        QCOMPARE(tick.x, bar.left() + int(double(tick.when - period.from) * bar.width() / double(period.to - period.from)));
        labels << tick.label;
    }
    QCOMPARE(labels, (QStringList{"07/12", "08/12", "09/12", "10/12", "11/12", "12/12", "13/12"}));
    // 700 pixels over 168 hours, 6 hours in, gives 6 × 700 / 168 = 25.
    QCOMPARE(ticks.first().x, bar.left() + 25);   // 6 h of 168 after the start
}

// The timeline's header marks those midnights above the bars, lined up
// with them.
void TestHistoryWindow::headerShowsTheDates()
{
    Folder folder;
    HistoryWindow window(folder.source());
    window.resize(1400, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(waitLoaded(window));
    QHeaderView *header = window.table->horizontalHeader();
    const QRect cell = window.table->visualRect(window.model->index(0, HistoryTableModel::timelineColumn));
    // The header section starts where the cell starts, so tick x positions computed for the cell
    // can be used directly on the header's image.
    QCOMPARE(header->sectionViewportPosition(HistoryTableModel::timelineColumn), cell.left());
    const QList<timeline::Tick> ticks =
        timeline::ticks(window.model->period(), timeline::barIn(cell), header->fontMetrics());
    QCOMPARE(ticks.size(), 7);
    const QImage image = header->viewport()->grab().toImage();
    for (const timeline::Tick &tick : ticks)
        QCOMPARE(image.pixel(tick.x, image.height() - 2), header->palette().color(QPalette::Mid).rgb());
}

void TestHistoryWindow::missingLogCreatesNothing()
{
    TestEnv env;
    HistorySource source = historysource::ofDataFolder(env.dir.path());
    source.now = [] { return now; };
    HistoryWindow window(source);
    QVERIFY(waitLoaded(window));
    QCOMPARE(window.model->rowCount(), 0);
    QVERIFY(window.unreadableLabel->isHidden());
    QVERIFY(window.statusLabel->isHidden());
    // The folder stays empty, hidden entries included, so opening the window over a missing log
    // creates neither a log nor any other file.
    QCOMPARE(QDir(env.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TestHistoryWindow::trayMenuOpensWithWhatTheProgramSaw()
{
    // The running program checked twice; 10.0.0.2 never changed, so the log
    // has no line of it, yet the window knows it answered.
    TestEnv env;
    env.m.chemin = env.dir.path() + u'/';
    env.m.tab_ip = {{"10.0.0.1", "Serveur", "ok"}, {"10.0.0.2", "Imprimante", "ok"}};
    // The start is an hour before the real clock, and the log's start line is written with that
    // time.
    const qint64 started = QDateTime::currentMSecsSinceEpoch() - 3600 * 1000;
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(started);
    env.write(QStringLiteral("ips.log"),
              logOf({QStringLiteral("[Démarrage des vérifications le %1 à %2]")
                         .arg(start.date().toString("dd/MM/yyyy"), start.time().toString("HH:mm:ss"))}));
    Form1 form(env.ctx);
    auto *tray = new TrayStatus(form, true, &form);
    qint64 clock = started;
    // The clock is captured by reference, so moving it between the two checks and the opening sets
    // the times the window receives.
    offerHistory(form, env.m, [&clock] { return clock; });
    QVERIFY(tray->menu());
    const QList<QAction *> actions = tray->menu()->actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions.at(0)->text(), QStringLiteral("Afficher Sentello"));
    QCOMPARE(actions.at(1)->text(), QStringLiteral("Historique…"));

    CheckReport report;
    report.machines = {{0, "10.0.0.1", "Serveur", resultFromText(QStringLiteral("ok"), 1)}, {1, "10.0.0.2", "Imprimante", resultFromText(QStringLiteral("ok"), 1)}};
    // Both machines answer at the start and again 30 minutes later.
    emit form.checkCompleted(report);
    clock = started + 1800 * 1000;
    emit form.checkCompleted(report);
    clock = started + 3600 * 1000;

    actions.at(1)->trigger();
    auto *window = form.findChild<HistoryWindow *>();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(waitLoaded(*window));
    QCOMPARE(rowTexts(*window->model),
             (QStringList{"10.0.0.1|Serveur|100,0 %|0|0 s|—|", "10.0.0.2|Imprimante|100,0 %|0|0 s|—|"}));
    // Imprimante is up from the first check at the start until the clock at opening, one hour
    // later: 3600 × 1000 ms.
    QCOMPARE(window->model->rows().at(1).upMs, 3600 * 1000);

    // A second time: the same window, read again.
    actions.at(1)->trigger();
    // The second trigger reuses the form's one HistoryWindow, and the wait shows it reads again.
    QCOMPARE(form.findChildren<HistoryWindow *>().size(), 1);
    QVERIFY(waitLoaded(*window));
}

// "Log > Historique...", right after "Analyser", opens the window the
// tray's entry opens: one window for both.
void TestHistoryWindow::logMenuOpensTheSameWindow()
{
    TestEnv env;
    env.m.chemin = env.dir.path() + u'/';
    env.m.tab_ip = {{"10.0.0.1", "Serveur", "ok"}};
    env.write(QStringLiteral("ips.log"), logOf(lines));
    Form1 form(env.ctx);
    auto *tray = new TrayStatus(form, true, &form);
    offerHistory(form, env.m, [] { return now; });
    auto *menu = form.findChild<QMenu *>(QStringLiteral("log_mnu"));
    QVERIFY(menu);
    const QList<QAction *> entries = menu->actions();
    auto *analyser = form.findChild<QAction *>(QStringLiteral("analyse_log"));
    auto *historique = form.findChild<QAction *>(QStringLiteral("historique_mnu"));
    QVERIFY(analyser && historique);
    // Historique must come immediately after Analyser in the log menu.
    QCOMPARE(entries.indexOf(historique), entries.indexOf(analyser) + 1);
    // This entry ends with three dots, while the tray's entry ends with the single ellipsis
    // character.
    QCOMPARE(historique->text(), QStringLiteral("Historique..."));
    // The window is created only on the first trigger.
    QVERIFY(form.findChildren<HistoryWindow *>().isEmpty());

    historique->trigger();
    auto *window = form.findChild<HistoryWindow *>();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(waitLoaded(*window));
    QCOMPARE(rowTexts(*window->model).at(0), QStringLiteral("10.0.0.1|Serveur|95,8 %|1|5 min 00 s|5 min 00 s|13/12/2026 11:05:00"));

    // The tray entry is used only when the tray built a menu. After it and the menu entry, there
    // is still just one window.
    if (tray->menu())
        tray->menu()->actions().at(1)->trigger();
    historique->trigger();
    QCOMPARE(form.findChildren<HistoryWindow *>().size(), 1);
    QVERIFY(waitLoaded(*window));
}

void TestHistoryWindow::periodChangeDuringAReadShowsTheNewPeriod_data()
{
    QTest::addColumn<bool>("shownBefore");
    QTest::newRow("during the first reading") << false;
    QTest::newRow("during a reload of a shown period") << true;
}

// The period asked last wins, whatever was being read when it was asked; the
// figures shown until then are not offered as the new period's.
void TestHistoryWindow::periodChangeDuringAReadShowsTheNewPeriod()
{
    QFETCH(bool, shownBefore);
    Folder folder;
    SlowLog slow;
    HistorySource source = folder.source();
    source.readLog = slow.reader();
    // When the window must show a period first, the gate starts open so the first reading
    // completes. It is closed again before the reload.
    slow.open = shownBefore;
    HistoryWindow window(std::move(source));
    if (shownBefore) {
        QVERIFY(waitLoaded(window));
        QCOMPARE(window.model->period().from, now - 7 * 86'400'000LL);
        slow.open = false;
        window.reload();
    }
    // The period is changed only once a reading is waiting at the gate.
    QTRY_COMPARE(slow.running.load(), 1);
    // A new reading started after the change is counted from this value.
    const int startedBefore = slow.started;
    QVERIFY(window.loading());
    // While loading, the table and the status label show that the figures shown are not the period
    // asked for.
    QVERIFY(!window.table->isEnabled());   // what it shows is not the period asked
    QVERIFY(!window.statusLabel->isHidden());

    QSignalSpy loaded(&window, &HistoryWindow::loaded);
    window.periodChooser->setCurrentIndex(int(history::Range::All));
    // The reading under way is told to stop; the new one waits at the gate.
    QTRY_COMPARE(slow.cancelledSeen.load(), 1);
    QTRY_COMPARE(slow.started.load(), startedBefore + 1);
    QVERIFY(window.loading());
    slow.open = true;
    QVERIFY(loaded.wait(30000));
    // The loaded signal comes once, for the new reading only. The cancelled reading does not
    // report.
    QCOMPARE(loaded.count(), 1);
    QVERIFY(!window.loading());
    QVERIFY(window.table->isEnabled());
    QCOMPARE(window.model->period().from, at("01/12/2026 10:00:00"));
    QCOMPARE(window.model->period().to, at("13/12/2026 12:00:00"));
    QCOMPARE(rowTexts(*window.model).at(2), QStringLiteral("10.0.0.9|Ancien|50,0 %|1|30 min 00 s|30 min 00 s|01/12/2026 10:30:00"));

    // Another period after that reads no log again: the last one is kept.
    QVERIFY(choose(window, int(history::Range::Day)));
    QCOMPARE(slow.started.load(), startedBefore + 1);
    // The 24-hour period is counted back from now: now − 86,400,000 ms.
    QCOMPARE(window.model->period().from, now - 86'400'000LL);
}

// Closing the window stops its reading and waits for it: once the window
// is gone, nothing reads for it any more.
void TestHistoryWindow::closingDuringAReadWaitsForIt()
{
    Folder folder;
    SlowLog slow;
    HistorySource source = folder.source();
    source.readLog = slow.reader();
    // The window has no parent, so this delete is what destroys it.
    auto *window = new HistoryWindow(std::move(source));
    window->show();
    QTRY_COMPARE(slow.running.load(), 1);
    QElapsedTimer timer;
    timer.start();
    delete window;   // as a window closed with WA_DeleteOnClose goes
    // Right after the delete, no reading is under way and one was cancelled. The destructor raised
    // the flag and waited for the reading to return.
    QCOMPARE(slow.running.load(), 0);
    QCOMPARE(slow.cancelledSeen.load(), 1);
    // The gate never opened: only the cancel ended the reading. (Generous
    // for a loaded machine; a reading left waiting would never end.)
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
}

QTEST_MAIN(TestHistoryWindow)
#include "tst_historywindow.moc"
