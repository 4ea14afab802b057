// The "Historique" window over a data folder that has a store: the log for
// the time before the store's first result, the store from there (and says
// so), a selected machine's round trips drawn and exported.
#include "core/textfile.h"
#include "store/resultstore.h"
#include "store/storeinterrupt.h"
#include "store/storereading.h"
#include "tests/support/fakes.h"
#include "tests/support/filesystems.h"
#include "ui/history/historytablemodel.h"
#include "ui/history/historywindow.h"
#include "ui/history/latencychart.h"
#include "ui/history/lookupnote.h"

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>
#include <atomic>

Q_DECLARE_METATYPE(storereading::LookupChange)

namespace {

qint64 at(const QString &dateTime)
{
    return QDateTime::fromString(dateTime, QStringLiteral("dd/MM/yyyy HH:mm:ss")).toMSecsSinceEpoch();
}

const qint64 now = at(QStringLiteral("13/12/2026 18:00:00"));
constexpr qint64 minute = 60 * 1000;

// The log knows a run yesterday, in which the server was down an hour;
// the store holds today's checks from 12:00: four answered, two not (one
// of them decided by a second request), a description a spreadsheet would
// run as a formula.
struct Folder {
    QTemporaryDir dir;
    QString path() const { return dir.path() + u'/'; }

    Folder()
    {
        QByteArray log;
        for (const char *line : {
                 "[Démarrage des vérifications le 12/12/2026 à 10:00:00]",
                 "[12/12/2026 à 11:00:00] IP: 10.0.0.1 (=Serveur) Change de ok à erreur",
                 "[12/12/2026 à 12:00:00] IP: 10.0.0.1 (=Serveur) Change de erreur à ok",
                 "[Arrêt du programme le 12/12/2026 à 14:00:00]"})
            log += textfile::encode(QString::fromUtf8(line)) + "\r\n";
        QFile file(dir.filePath(QStringLiteral("ips.log")));
        if (!file.open(QIODevice::WriteOnly) || file.write(log) != log.size())
            qFatal("cannot write the log");
        file.close();
        ResultStore store(path());
        const qint64 from = at(QStringLiteral("13/12/2026 12:00:00"));
        const QList<resultcodec::Result> serveur = {
            {monitor::State::Up, false, 4}, {monitor::State::Up, false, 6},   {monitor::State::Down, true, 0},
            {monitor::State::Down, false, 0}, {monitor::State::Up, false, 8}, {monitor::State::Up, false, 2}};
        for (int i = 0; i < serveur.size(); ++i)
            if (store.write(from + i * 3 * minute, {{QStringLiteral("10.0.0.1"), QStringLiteral("=Serveur"), serveur.at(i)}}))
                qFatal("cannot write the store");
    }
};

HistorySource sourceOf(const Folder &folder)
{
    HistorySource source = historysource::ofDataFolder(folder.dir.path());
    source.now = [] { return now; };
    return source;
}

bool waitLoaded(HistoryWindow &window)
{
    return !window.loading() || QSignalSpy(&window, &HistoryWindow::loaded).wait(30000);
}

}

class HistoryStoreTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useFrenchLocale(); }
    void periodTakesLogThenStore();
    void selectedMachineShowsAndExportsItsRoundTrips();
    void nameLookupFailuresAreSaid();
    void lookupNote_data();
    void lookupNote();
    void damagedStoreIsSaidAndItsFiguresNotShown();
    void onlyThePeriodIsRead();
    void storeReadIsInterrupted();
};

void HistoryStoreTest::periodTakesLogThenStore()
{
    Folder folder;
    HistoryWindow window(sourceOf(folder));
    QVERIFY(waitLoaded(window));
    // 7 days: yesterday from the log (3 h up, 1 h down), today from every
    // check (9 min up, 6 min down, the last result held 10 min).
    QCOMPARE(window.model->rowCount(), 1);
    const history::Row &row = window.model->rows().first();
    QCOMPARE(row.downMs, 60 * minute + 6 * minute);
    QCOMPARE(row.upMs, 3 * 60 * minute + 19 * minute);
    QCOMPARE(row.outages.size(), 2);
    QCOMPARE(window.sourceLabel->text(),
             QStringLiteral("Source : ips.log jusqu'au 13/12/2026 12:00:00, sentello.db ensuite (chaque vérification)"));


    // Without the log's run, the store alone.
    QVERIFY(QFile::resize(folder.dir.filePath(QStringLiteral("ips.log")), 0));
    QSignalSpy loaded(&window, &HistoryWindow::loaded);
    window.reload();
    QVERIFY(loaded.wait(30000));
    QCOMPARE(window.sourceLabel->text(), QStringLiteral("Source : sentello.db (chaque vérification)"));
    QCOMPARE(window.model->rows().first().upMs, 19 * minute);
}

void HistoryStoreTest::selectedMachineShowsAndExportsItsRoundTrips()
{
    Folder folder;
    HistoryWindow window(sourceOf(folder));
    QVERIFY(waitLoaded(window));
    QVERIFY(!window.latencySaveButton->isEnabled());
    QSignalSpy drawn(&window, &HistoryWindow::latencyLoaded);
    window.table->selectRow(0);
    QVERIFY(drawn.wait(30000));
    QCOMPARE(window.latencyChart->points().size(), 6);
    QCOMPARE(window.latencyLabel->text(),
             QStringLiteral("10.0.0.1 — =Serveur : 6 vérifications, 2 sans réponse, aller-retour min 2 ms, "
                            "moyen 5,0 ms, max 8 ms"));
    QVERIFY(window.latencySaveButton->isEnabled());

    const QString csv = folder.dir.filePath(QStringLiteral("aller-retour.csv"));
    QVERIFY(QFile::link(folder.dir.filePath(QStringLiteral("ips.log")), csv));
    QCOMPARE(window.saveLatencyTo(csv), QString());
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 8);   // titles, six checks, the end of the last line
    QCOMPARE(lines.at(0), QByteArray("\xEF\xBB\xBFIP;Description;Date;Durée;Vérifications;Réponses;"
                                     "Minimum (ms);Moyenne (ms);Maximum (ms);Seconde demande\r"));
    QCOMPARE(lines.at(1), QByteArray("10.0.0.1;\"'=Serveur\";13/12/2026 12:00:00;vérification;1;1;4;4;4;non\r"));
    QCOMPARE(lines.at(3), QByteArray("10.0.0.1;\"'=Serveur\";13/12/2026 12:06:00;vérification;1;0;;;;oui\r"));
    // A link at the name was replaced, not written through.
    QVERIFY(!QFileInfo(csv).isSymLink());
    QFile log(folder.dir.filePath(QStringLiteral("ips.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().startsWith("[D"));
}

// A machine listed by host name: its name server fell silent once (the
// last good address was probed, and answered), then the name was gone.
void HistoryStoreTest::nameLookupFailuresAreSaid()
{
    QTemporaryDir dir;
    {
        ResultStore store(dir.path() + u'/');
        const qint64 from = at(QStringLiteral("13/12/2026 12:00:00"));
        const QList<std::pair<monitor::LookupFailure, QString>> lookups = {
            {monitor::LookupFailure::None, QStringLiteral("10.0.0.9")},
            {monitor::LookupFailure::NoAnswer, QStringLiteral("10.0.0.9")},
            {monitor::LookupFailure::NoSuchName, QString()},
        };
        for (int i = 0; i < lookups.size(); ++i) {
            ResultStore::Entry entry{QStringLiteral("nas.test"), QStringLiteral("NAS"),
                                     {lookups[i].second.isEmpty() ? monitor::State::Down : monitor::State::Up, false, 2}};
            entry.lookupFailure = lookups[i].first;
            entry.probedAddress = lookups[i].second;
            QCOMPARE(store.write(from + i * 3 * minute, {entry}), MaybeStoreError());
        }
    }
    HistorySource source = historysource::ofDataFolder(dir.path());
    source.now = [] { return now; };
    HistoryWindow window(source);
    QVERIFY(waitLoaded(window));
    QSignalSpy drawn(&window, &HistoryWindow::latencyLoaded);
    window.table->selectRow(0);
    QVERIFY(drawn.wait(30000));
    QCOMPARE(window.latencyLabel->text(),
             QStringLiteral("nas.test — NAS : 3 vérifications, 1 sans réponse, aller-retour min 2 ms, moyen 2,0 ms, "
                            "max 2 ms ; nom introuvable : 1 fois, la dernière le 13/12/2026 12:06:00 ; serveur de "
                            "noms muet : 1 fois, la dernière le 13/12/2026 12:03:00"));
}

void HistoryStoreTest::lookupNote_data()
{
    using F = monitor::LookupFailure;
    QTest::addColumn<QList<storereading::LookupChange>>("changes");
    QTest::addColumn<QString>("note");
    const qint64 noon = at(QStringLiteral("13/12/2026 12:00:00"));
    const QString ip = QStringLiteral("10.0.0.9");
    QTest::newRow("always found") << QList<storereading::LookupChange>{{noon - minute, F::None, ip}} << QString();
    QTest::newRow("failing when the period begins: from its start")
        << QList<storereading::LookupChange>{{noon - 60 * minute, F::NoAnswer, ip}}
        << QStringLiteral("serveur de noms muet : 1 fois, la dernière le 13/12/2026 12:00:00");
    QTest::newRow("two spells, one way then the other")
        << QList<storereading::LookupChange>{{noon, F::NoAnswer, ip}, {noon + minute, F::None, ip},
                                             {noon + 2 * minute, F::NoAnswer, ip}, {noon + 3 * minute, F::NoSuchName, {}}}
        << QStringLiteral("nom introuvable : 1 fois, la dernière le 13/12/2026 12:03:00 ; serveur de noms muet : "
                          "2 fois, la dernière le 13/12/2026 12:02:00");
    QTest::newRow("after the period: not counted")
        << QList<storereading::LookupChange>{{noon + 60 * minute, F::NoSuchName, {}}} << QString();
}

void HistoryStoreTest::lookupNote()
{
    QFETCH(QList<storereading::LookupChange>, changes);
    const qint64 noon = at(QStringLiteral("13/12/2026 12:00:00"));
    QTEST(::lookupNote(changes, noon, noon + 60 * minute), "note");
}

// Every page but the first of the store overwritten with random bytes (dd):
// the window says the file is damaged and shows the log's figures alone,
// rather than the store's with days missing; so does the machine's round
// trips line.
void HistoryStoreTest::damagedStoreIsSaidAndItsFiguresNotShown()
{
    Folder folder;
    const QString db = folder.dir.filePath(QStringLiteral("sentello.db"));
    const qint64 pages = QFileInfo(db).size() / 16384;
    QVERIFY(pages > 3);
    QVERIFY(damagePages(db, 1, pages - 1));

    HistoryWindow window(sourceOf(folder));
    QVERIFY(waitLoaded(window));
    QCOMPARE(window.sourceLabel->text(),
             QStringLiteral("Source : ips.log (changements d'état seulement) ; %1 est endommagé : ses résultats "
                            "ne sont pas montrés").arg(db));
    // Yesterday's run from the log alone: 3 h up, 1 h down.
    QCOMPARE(window.model->rowCount(), 1);
    QCOMPARE(window.model->rows().first().upMs, 3 * 60 * minute);
    QCOMPARE(window.model->rows().first().downMs, 60 * minute);

    QSignalSpy drawn(&window, &HistoryWindow::latencyLoaded);
    window.table->selectRow(0);
    QVERIFY(drawn.wait(30000));
    QVERIFY(window.latencyChart->points().isEmpty());
    QCOMPARE(window.latencyLabel->text(),
             QStringLiteral("10.0.0.1 — =Serveur : %1 est endommagé : ses résultats ne sont pas montrés").arg(db));
    QVERIFY(!window.latencySaveButton->isEnabled());
}

// "7 jours" reads the store from the week's start (and the check just
// before it), not every day it holds: a machine checked only before that
// check is met by "Tout le journal" alone.
void HistoryStoreTest::onlyThePeriodIsRead()
{
    Folder folder;
    {
        ResultStore store(folder.path());
        QVERIFY(!store.write(at(QStringLiteral("13/11/2026 09:00:00")),
                             {{QStringLiteral("10.0.0.5"), QStringLiteral("Ancien"), {monitor::State::Up, false, 3}}}));
        QVERIFY(!store.write(at(QStringLiteral("01/12/2026 09:00:00")),
                             {{QStringLiteral("10.0.0.1"), QStringLiteral("=Serveur"), {monitor::State::Up, false, 3}}}));
    }
    HistoryWindow window(sourceOf(folder));
    QVERIFY(waitLoaded(window));
    QCOMPARE(window.model->rowCount(), 1);
    QCOMPARE(window.model->rows().first().ip, QStringLiteral("10.0.0.1"));

    QSignalSpy loaded(&window, &HistoryWindow::loaded);
    window.periodChooser->setCurrentIndex(int(history::Range::All));
    QVERIFY(loaded.wait(30000));
    QCOMPARE(window.model->period().from, at(QStringLiteral("13/11/2026 09:00:00")));
    QCOMPARE(window.model->rowCount(), 2);
    QCOMPARE(window.model->rows().at(1).ip, QStringLiteral("10.0.0.5"));
    QCOMPARE(window.model->rows().at(1).upMs, 10 * minute);
}

// A reading given up: the store's statement stops with an error instead of
// running to its end; once the reading no longer watches, the same read
// goes through.
void HistoryStoreTest::storeReadIsInterrupted()
{
    Folder folder;
    {
        ResultStore store(folder.path());
        QList<ResultStore::Entry> machines;
        for (int i = 0; i < 50; ++i)
            machines.append({QStringLiteral("10.0.1.%1").arg(i), QStringLiteral("M"), {monitor::State::Up, false, 1}});
        for (int i = 0; i < 100; ++i)
            QVERIFY(!store.write(at(QStringLiteral("13/12/2026 13:00:00")) + i * minute, machines));
    }
    ResultStore store(folder.path());
    QVERIFY(!store.open(true));
    std::atomic<bool> cancelled{true};
    {
        const StoreInterrupt interrupt(store, &cancelled);
        QVERIFY(interrupt.watching());
        MaybeStoreError error;
        storereading::spans(store, 0, now + 1, now, &error);
        QVERIFY(error);
        error.reset();
        storereading::series(store, QStringLiteral("10.0.1.7"), QStringLiteral("M"), 0, now, &error);
        QVERIFY(error);
    }
    MaybeStoreError error;
    const storereading::Spans spans = storereading::spans(store, 0, now + 1, now, &error);
    QVERIFY2(!error, error ? qPrintable(error->text()) : "");
    QCOMPARE(spans.log.machines.size(), 51);
    QCOMPARE(storereading::series(store, QStringLiteral("10.0.1.7"), QStringLiteral("M"), 0, now, &error).size(), 100);
    QVERIFY(!error);

    // Not raised: the watched read goes through as well.
    cancelled = false;
    const StoreInterrupt interrupt(store, &cancelled);
    QCOMPARE(storereading::spans(store, 0, now + 1, now, &error).log.machines.size(), 51);
    QVERIFY(!error);
}

QTEST_MAIN(HistoryStoreTest)
#include "tst_historystore.moc"
