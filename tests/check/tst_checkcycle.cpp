// The check cycle actu: probing, rows, progress, change lines, summary and
// its failure paths, with a fake probe and fake clocks.
#include "check/checkcycle.h"
#include "core/textfile.h"
#include "tests/support/checkcyclefixture.h"
#include "tests/support/controls.h"
#include "tests/support/fakes.h"
#include "ui/form1.h"
#include "ui/hosttablemodel.h"
#include "ui/screenrate.h"

#include <QAction>
#include <QBrush>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>

using namespace checkcyclefixture;

// Qt Test runs each private slot in the order declared. A slot ending in _data fills the table
// rows for the slot of the same name, which then runs once per row.
class TestCheckCycle : public QObject {
    Q_OBJECT
private slots:
    // Runs once before every other slot, so every French text compared below is checked under the
    // locale that useFrenchLocale sets.
    void initTestCase() { useFrenchLocale(); }
    void logging_data();
    void logging();
    void addressNotes_data();
    void addressNotes();
    void rowLook_data();
    void rowLook();
    void rowTooltipSaysHowANameWasReached();
    void twelveMachinesCountAndShowProgress();
    void eventsAreProcessedAfterEveryMachine();
    void secondCheckWithSameResultsLogsNothing();
    void noMachine();
    void editorOpenTouchesNothing();
    void unwritableLogMidCycleEndsThroughFailurePath();
    void reloadStopsTheCycleQuietly_data();
    void reloadStopsTheCycleQuietly();
    void closingStopsTheCycle();
    void texts();
};

// Each row gives a machine's state before the check and the probe's result. It then gives the
// change line, the boxes shown and the number of echo requests expected.
void TestCheckCycle::logging_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("line");   // the change line, or empty for none
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<int>("requests");   // echo requests the machine got

    const QString ok = QStringLiteral("ok");
    const QString erreur = QStringLiteral("erreur");
    // The shared start of a change line is the prefix, the address, the name in parentheses and
    // "Change de ". A row adds "before à after", so "ok, erreur" expects head + "ok à erreur".
    const QString head = changePrefix + QStringLiteral("192.0.2.10 (Serveur (fichiers)) Change de ");
    // With no earlier state, no result is a change: rows with an empty before write no line.
    QTest::newRow("never probed, ok") << QString() << ok << QString() << QStringList() << 1;
    QTest::newRow("never probed, erreur") << QString() << erreur << QString() << QStringList() << 1;
    // An empty result shows noHandleBox, even for a machine never probed.
    QTest::newRow("never probed, empty") << QString() << QString() << QString() << QStringList{noHandleBox} << 1;
    QTest::newRow("ok, ok") << ok << ok << QString() << QStringList() << 1;
    // Silent twice: asked again before the change is written.
    QTest::newRow("ok, erreur") << ok << erreur << head + QStringLiteral("ok à erreur") << QStringList() << 2;
    // A machine already in erreur that answers gets a single request.
    QTest::newRow("erreur, ok") << erreur << ok << head + QStringLiteral("erreur à ok") << QStringList() << 1;
    QTest::newRow("erreur, erreur") << erreur << erreur << QString() << QStringList() << 1;
    // An empty result after ok is still logged, as "ok à " with nothing after it, and the box is
    // shown as well.
    QTest::newRow("ok, empty") << ok << QString() << head + QStringLiteral("ok à ") << QStringList{noHandleBox} << 1;
    QTest::newRow("erreur, empty") << erreur << QString() << head + QStringLiteral("erreur à ")
                                   << QStringList{noHandleBox} << 1;
}

void TestCheckCycle::logging()
{
    QFETCH(QString, before);
    QFETCH(QString, result);
    QFETCH(QString, line);
    QFETCH(QStringList, boxes);
    QFETCH(int, requests);

    // The list is CRLF text of "address;name" lines. A name with parentheses comes out nested
    // inside the change line's own parentheses.
    Fixture fx("192.0.2.10;Serveur (fichiers)\r\n");
    fx.setStates(before);
    fx.env.probe.results[QStringLiteral("192.0.2.10")] = result;
    // The fixture's actu must report success before the finished cycle is checked.
    QVERIFY(fx.actu());

    // QStringList(requests, ip) repeats the address requests times. That gives two entries for
    // "ok, erreur", where the silent machine is asked again.
    QCOMPARE(fx.env.probe.probed, QStringList(requests, QStringLiteral("192.0.2.10")));
    QCOMPARE(fx.logLines(), line.isEmpty() ? QStringList() : QStringList{line});
    // Whatever was written, ips.log ends with a CRLF line end.
    QVERIFY(fx.env.read(QStringLiteral("ips.log")).endsWith("\r\n"));
    // The stored state takes the raw result, an empty one included.
    QCOMPARE(fx.env.m.tab_ip.at(0).etat, result);
    // summary(changes, total) gives one change of one machine when a line was written, else zero.
    QCOMPARE(control<QLabel>(*fx.form, "Label1")->text(), summary(line.isEmpty() ? 0 : 1, 1));
    QCOMPARE(fx.env.boxes.summary(), boxes);
}

void TestCheckCycle::rowTooltipSaysHowANameWasReached()
{
    Fixture fx("10.0.0.1;Routeur\r\nimprimante.test;Imprimante\r\nparti.test;Parti\r\n");
    fx.env.probe.lookups[QStringLiteral("imprimante.test")] = {QStringLiteral("192.0.2.7"),
                                                              monitor::LookupFailure::None};
    fx.env.probe.lookups[QStringLiteral("parti.test")] = {QString(), monitor::LookupFailure::NoSuchName};
    // Without its own result, parti.test would read as up. This makes its row show ERREUR and "-".
    fx.env.probe.results[QStringLiteral("parti.test")] = QStringLiteral("erreur");
    QVERIFY(fx.actu());
    // The columns and their texts are those of any row.
    QCOMPARE(fx.rows(), (QStringList{QStringLiteral("ip_0|10.0.0.1|Routeur|OK|0 ms"),
                                     QStringLiteral("ip_1|imprimante.test|Imprimante|OK|0 ms"),
                                     QStringLiteral("ip_2|parti.test|Parti|ERREUR|-")}));
    const HostTableModel &model = *control<HostTableModel>(*fx.form, "listModel");
    // The tooltip is the same on every column of a row. A row typed as an address has none.
    for (int c = 0; c < HostTableModel::ColumnCount; ++c) {
        QVERIFY(!model.index(0, c).data(Qt::ToolTipRole).isValid());
        QCOMPARE(model.index(1, c).data(Qt::ToolTipRole).toString(), QStringLiteral("Adresse utilisée : 192.0.2.7"));
        QCOMPARE(model.index(2, c).data(Qt::ToolTipRole).toString(), QStringLiteral("Nom introuvable : parti.test"));
    }
}

// startTicks is the fake tick counter before the cycle, and probeTime is added to it during each
// probe. colour is the expected brush of the status cell.
void TestCheckCycle::rowLook_data()
{
    QTest::addColumn<QString>("result");
    QTest::addColumn<quint32>("startTicks");
    QTest::addColumn<quint32>("probeTime");
    QTest::addColumn<QString>("statut");
    QTest::addColumn<QString>("temps");
    QTest::addColumn<QColor>("colour");

    // Red marks erreur only; ok and the empty result are both blue.
    const QColor red(255, 0, 0), blue(0, 0, 255);
    QTest::newRow("ok") << QStringLiteral("ok") << 1000u << 16u << QStringLiteral("OK") << QStringLiteral("16 ms") << blue;
    QTest::newRow("ok at once") << QStringLiteral("ok") << 1000u << 0u << QStringLiteral("OK") << QStringLiteral("0 ms") << blue;
    // A down machine shows "-" however long its probe took, here 2000 ticks.
    QTest::newRow("erreur") << QStringLiteral("erreur") << 1000u << 2000u << QStringLiteral("ERREUR") << QStringLiteral("-") << red;
    // With no handle, the status is empty, but the elapsed time is still shown.
    QTest::newRow("no handle") << QString() << 1000u << 5u << QString() << QStringLiteral("5 ms") << blue;
    // Starting at 0xFFFFFFF8, adding 16 wraps the 32-bit counter to 8. The row must still read 16
    // ms, as the unsigned difference 8 - 0xFFFFFFF8 gives.
    QTest::newRow("counter wraps during the probe")
        << QStringLiteral("ok") << 0xFFFFFFF8u << 16u << QStringLiteral("OK") << QStringLiteral("16 ms") << blue;
}

void TestCheckCycle::rowLook()
{
    QFETCH(QString, result);
    QFETCH(quint32, startTicks);
    QFETCH(quint32, probeTime);
    QFETCH(QString, statut);
    QFETCH(QString, temps);
    QFETCH(QColor, colour);

    Fixture fx("10.0.0.1;Routeur\r\n192.0.2.7;Imprimante\r\n");
    // Set before actu, so the first reading of the cycle is startTicks.
    fx.env.clock.ticks = startTicks;
    fx.env.probe.results[QStringLiteral("192.0.2.7")] = result;
    // The hook runs for both machines, so the first row also shows probeTime.
    fx.env.probe.onProbe = [&](const QString &) { fx.env.clock.ticks += probeTime; };
    QVERIFY(fx.actu());

    // A row flattens to key|address|name|status|time.
    QCOMPARE(fx.rows(), (QStringList{
                            QStringLiteral("ip_0|10.0.0.1|Routeur|OK|%1 ms").arg(probeTime),
                            QStringLiteral("ip_1|192.0.2.7|Imprimante|%1|%2").arg(statut, temps)}));
    const HostTableModel &model = *control<HostTableModel>(*fx.form, "listModel");
    for (int c = 0; c < HostTableModel::ColumnCount; ++c) {
        const QModelIndex cell = model.index(1, c);
        const QVariant brush = cell.data(Qt::ForegroundRole);
        const QVariant font = cell.data(Qt::FontRole);
        // Only the status column carries a colour and a bold font. Every other column must have no
        // brush and no bold font.
        if (c == HostTableModel::Statut) {
            QCOMPARE(brush.value<QBrush>().color(), colour);
            QVERIFY(font.value<QFont>().bold());
        } else {
            // QVERIFY2 reports the failing column number.
            QVERIFY2(!brush.isValid(), qPrintable(QString::number(c)));
            QVERIFY2(!font.isValid() || !font.value<QFont>().bold(), qPrintable(QString::number(c)));
        }
    }
}

void TestCheckCycle::twelveMachinesCountAndShowProgress()
{
    Fixture fx(machines(12));
    // The controls are enabled and the bar set to 40 beforehand, so that the checks below prove
    // the cycle disables and resets them.
    control<QPushButton>(*fx.form, "Command5")->setEnabled(true);
    control<QAction>(*fx.form, "maj_ttdesuite")->setEnabled(true);
    control<ProgressBarAtScreenRate>(*fx.form, "ProgressBar1")->setValue(40);   // where an earlier check ended

    // Seen records the window at the moment each machine is probed, before that machine's result
    // is applied.
    struct Seen {
        QString counter;
        int bar;
        int rowsSoFar;
        bool shown;
        bool controlsEnabled;
    };
    QList<Seen> seen;
    Form1 &f = *fx.form;
    ProgressCounterLabel *const Label3 = control<ProgressCounterLabel>(f, "Label3");
    QWidget *const Picture1 = control<QWidget>(f, "Picture1");
    QPushButton *const Command5 = control<QPushButton>(f, "Command5");
    QAction *const maj_ttdesuite = control<QAction>(f, "maj_ttdesuite");
    ProgressBarAtScreenRate *const ProgressBar1 = control<ProgressBarAtScreenRate>(f, "ProgressBar1");
    fx.env.probe.onProbe = [&](const QString &) {
        seen.append({Label3->text(), ProgressBar1->value(), control<HostTableModel>(f, "listModel")->totalRows(),
                     !ProgressBar1->isHidden() && !Picture1->isHidden(),
                     Command5->isEnabled() || maj_ttdesuite->isEnabled()});
    };
    QVERIFY(fx.actu());

    QCOMPARE(seen.size(), 12);
    for (int i = 0; i < 12; ++i) {
        const Seen &s = seen.at(i);
        // At the first probe the counter still reads "0 IPs/0". From the second probe on, it reads
        // "i IPs/12".
        QCOMPARE(s.counter, i == 0 ? QStringLiteral("0 IPs/0") : QStringLiteral("%1 IPs/12").arg(i));
        QCOMPARE(s.rowsSoFar, i);   // a row appears only once its machine is probed
        QVERIFY(s.shown);
        QVERIFY(!s.controlsEnabled);
        // The bar is checked only from the second probe on. At the first probe this test does not
        // pin its value.
        if (i > 0)
            QCOMPARE(s.bar, i);
    }
    // After the cycle, the counter and bar are full, the bar and picture are hidden, and the
    // controls are enabled again.
    QCOMPARE(Label3->text(), QStringLiteral("12 IPs/12"));
    QCOMPARE(ProgressBar1->maximum(), 12);
    QCOMPARE(ProgressBar1->value(), 12);
    QVERIFY(ProgressBar1->isHidden());
    QVERIFY(Picture1->isHidden());
    QVERIFY(Command5->isEnabled());
    QVERIFY(maj_ttdesuite->isEnabled());
    QCOMPARE(control<QLabel>(f, "Label1")->text(), summary(0, 12));

    const QStringList rows = fx.rows();   // all handed to the view at the end
    QCOMPARE(rows.size(), 12);
    for (int i = 0; i < 12; ++i)
        QCOMPARE(rows.at(i), QStringLiteral("ip_%1|10.0.0.%2|Machine %2|OK|0 ms").arg(i).arg(i + 1));
}

void TestCheckCycle::eventsAreProcessedAfterEveryMachine()
{
    Fixture fx(machines(3));
    QList<int> probedWhenEventRan;
    fx.env.probe.onProbe = [&](const QString &) {
        // Posted during a probe: must run before the next machine is probed.
        QTimer::singleShot(0, fx.form.get(),
                           [&] { probedWhenEventRan.append(int(fx.env.probe.probed.size())); });
    };
    QVERIFY(fx.actu());
    // Each zero-time event saw exactly as many probes as had been made when it was posted: {1, 2,
    // 3}. So the event loop ran after every machine.
    QCOMPARE(probedWhenEventRan, (QList<int>{1, 2, 3}));
}

void TestCheckCycle::secondCheckWithSameResultsLogsNothing()
{
    Fixture fx(machines(4));
    fx.env.probe.results[QStringLiteral("10.0.0.2")] = QStringLiteral("erreur");
    QVERIFY(fx.actu());
    QCOMPARE(control<QLabel>(*fx.form, "Label1")->text(), summary(0, 4));   // first check after loading
    // The summary shows the clock's time, and the second check's summary must show 14:08:34.
    fx.env.clock.time = QTime(14, 8, 34);
    QVERIFY(fx.actu());
    // Same results as the first check, so no change line.
    QCOMPARE(fx.logLines(), QStringList());
    QCOMPARE(control<QLabel>(*fx.form, "Label1")->text(), summaryHead + QStringLiteral("0 - 4 adresses  ---> à 14:08:34"));

    // Two of the four change between the third and the fourth check.
    fx.env.probe.results[QStringLiteral("10.0.0.2")] = QStringLiteral("ok");
    fx.env.probe.results[QStringLiteral("10.0.0.4")] = QStringLiteral("erreur");
    fx.env.clock.time = QTime(14, 5, 33);
    QVERIFY(fx.actu());
    // The two change lines come out in table order, machine 2 before machine 4.
    QCOMPARE(fx.logLines(),
             (QStringList{changePrefix + QStringLiteral("10.0.0.2 (Machine 2) Change de erreur à ok"),
                          changePrefix + QStringLiteral("10.0.0.4 (Machine 4) Change de ok à erreur")}));
    QCOMPARE(control<QLabel>(*fx.form, "Label1")->text(), summary(2, 4));
}

void TestCheckCycle::noMachine()
{
    Fixture fx("");
    Form1 &f = *fx.form;
    QLabel *const Label1 = control<QLabel>(f, "Label1");
    ProgressBarAtScreenRate *const ProgressBar1 = control<ProgressBarAtScreenRate>(f, "ProgressBar1");
    QWidget *const Picture1 = control<QWidget>(f, "Picture1");
    QPushButton *const Command5 = control<QPushButton>(f, "Command5");
    QAction *const maj_ttdesuite = control<QAction>(f, "maj_ttdesuite");
    HostTableModel *const listModel = control<HostTableModel>(f, "listModel");
    // A leftover row is put in and flushed to the view, to show that the cycle empties the table
    // even when there is no machine.
    listModel->appendRow(HostRow{QStringLiteral("ip_0"), QStringLiteral("10.9.9.9"), {}, {}, {},
                         HostRow::Style::Plain});
    listModel->flush();
    Label1->setText(QStringLiteral("avant"));
    bool emptiedAndShownBeforeTheBox = false;
    // Checked at the moment the box opens. The table must already be empty, the progress shown and
    // the controls disabled.
    fx.env.boxes.onShow = [&](const ShownBox &) {
        emptiedAndShownBeforeTheBox = listModel->rowCount() == 0 && !ProgressBar1->isHidden()
            && !Picture1->isHidden() && !Command5->isEnabled() && !maj_ttdesuite->isEnabled();
    };
    QVERIFY(fx.actu());

    // A box is summarised as "text | title | icon | buttons".
    QCOMPARE(fx.env.boxes.summary(),
             QStringList{QStringLiteral("Pas d'adresses dans la liste ! | Sentello | critical | ok")});
    QVERIFY(emptiedAndShownBeforeTheBox);
    QCOMPARE(listModel->rowCount(), 0);
    // Label1 ends with the failure text in place of "avant".
    QCOMPARE(Label1->text(), failure);
    QVERIFY(ProgressBar1->isHidden());
    QVERIFY(Picture1->isHidden());
    QVERIFY(Command5->isEnabled());
    QVERIFY(maj_ttdesuite->isEnabled());
    QVERIFY(fx.env.probe.probed.isEmpty());
    QCOMPARE(fx.logLines(), QStringList());
}

void TestCheckCycle::editorOpenTouchesNothing()
{
    Fixture fx(machines(2));
    Form1 &f = *fx.form;
    QLabel *const Label1 = control<QLabel>(f, "Label1");
    QPushButton *const Command5 = control<QPushButton>(f, "Command5");
    fx.setStates(QStringLiteral("ok"));
    fx.env.probe.results[QStringLiteral("10.0.0.1")] = QStringLiteral("erreur");
    Label1->setText(QStringLiteral("avant"));
    Command5->setEnabled(true);   // maj_ttdesuite stays disabled from loading
    const QStringList rowsBefore = fx.rows();

    // Set just before actu. With it set, actu does nothing: no probe, no row, no label, no control
    // change.
    fx.env.m.edition_en_cours = true;
    QVERIFY(fx.actu());

    QVERIFY(fx.env.probe.probed.isEmpty());
    QCOMPARE(fx.rows(), rowsBefore);
    QCOMPARE(Label1->text(), QStringLiteral("avant"));
    // Label3 still shows its first text, so the cycle never started counting.
    QCOMPARE(control<ProgressCounterLabel>(f, "Label3")->text(), QStringLiteral("0 IPs/0"));
    QVERIFY(Command5->isEnabled());
    // maj_ttdesuite staying disabled shows that the controls were not re-enabled either.
    QVERIFY(!control<QAction>(f, "maj_ttdesuite")->isEnabled());
    QVERIFY(control<ProgressBarAtScreenRate>(f, "ProgressBar1")->isHidden());
    // The prepared erreur result was never applied.
    QCOMPARE(fx.env.m.tab_ip.at(0).etat, QStringLiteral("ok"));
    QVERIFY(fx.env.boxes.shown.isEmpty());
    QCOMPARE(fx.logLines(), QStringList());
}

void TestCheckCycle::unwritableLogMidCycleEndsThroughFailurePath()
{
    Fixture fx(machines(3));
    Form1 &f = *fx.form;
    fx.setStates(QStringLiteral("erreur"));
    // While the second machine is probed, ips.log becomes a folder: no one,
    // root included, can append to it.
    fx.env.probe.onProbe = [&](const QString &ip) {
        // Only the second machine's probe turns the log into a folder.
        if (ip != QLatin1String("10.0.0.2"))
            return;
        // The earlier lines are kept by the rename, so they can still be read from kept.log below.
        QVERIFY(QFile::rename(fx.env.path(QStringLiteral("ips.log")), fx.env.path(QStringLiteral("kept.log"))));
        QVERIFY(QDir(fx.env.dir.path()).mkdir(QStringLiteral("ips.log")));
    };
    QVERIFY(fx.actu());

    // The write failure shows a single critical box naming actu and Form1.
    QCOMPARE(fx.env.boxes.summary(),
             QStringList{QStringLiteral("Erreur n°75 (Erreur d'accès au chemin/fichier) dans la "
                                        "procédure actu de Feuille Form1 | Erreur ! | critical | ok")});
    // What was done before the failure stays; the rest is not done.
    QCOMPARE(fx.env.probe.probed, (QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")}));
    // Machine 2 was probed, but only machine 1 got its row.
    QCOMPARE(fx.rows(), QStringList{QStringLiteral("ip_0|10.0.0.1|Machine 1|OK|0 ms")});
    QCOMPARE(fx.env.m.tab_ip.at(0).etat, QStringLiteral("ok"));
    // Machine 2 keeps erreur: its ok result is not applied.
    QCOMPARE(fx.env.m.tab_ip.at(1).etat, QStringLiteral("erreur"));
    QCOMPARE(fx.env.m.tab_ip.at(2).etat, QStringLiteral("erreur"));
    // All lines of kept.log but its first are compared.
    const QStringList kept = textfile::splitLines(textfile::decode(fx.env.read(QStringLiteral("kept.log"))));
    QCOMPARE(kept.mid(1), QStringList{changePrefix + QStringLiteral("10.0.0.1 (Machine 1) Change de erreur à ok")});
    // The failure path leaves the failure text and restores the bar, picture and controls.
    QCOMPARE(control<QLabel>(f, "Label1")->text(), failure);
    QVERIFY(control<ProgressBarAtScreenRate>(f, "ProgressBar1")->isHidden());
    QVERIFY(control<QWidget>(f, "Picture1")->isHidden());
    QVERIFY(control<QPushButton>(f, "Command5")->isEnabled());
    QVERIFY(control<QAction>(f, "maj_ttdesuite")->isEnabled());
}

void TestCheckCycle::reloadStopsTheCycleQuietly_data()
{
    QTest::addColumn<bool>("duringProbe");
    QTest::addColumn<QStringList>("lines");
    const QString first = changePrefix + QStringLiteral("10.0.0.1 (Machine 1) Change de erreur à ok");
    const QString second = changePrefix + QStringLiteral("10.0.0.2 (Machine 2) Change de erreur à ok");
    // Between two machines the second one is done and logged; during its
    // probe its result belongs to a table that is gone.
    QTest::newRow("between two machines") << false << QStringList{first, second};
    // Reloading inside the probe drops machine 2's result, so only the first line is written.
    QTest::newRow("during a probe") << true << QStringList{first};
}

void TestCheckCycle::reloadStopsTheCycleQuietly()
{
    QFETCH(bool, duringProbe);
    QFETCH(QStringList, lines);

    Fixture fx(machines(3));
    Form1 &f = *fx.form;
    QLabel *const Label1 = control<QLabel>(f, "Label1");
    fx.setStates(QStringLiteral("erreur"));
    Label1->setText(QStringLiteral("avant"));
    // The two-machine list that replaces the three machines.
    const QByteArray newList = "198.51.100.1;Nouvelle A\r\n198.51.100.2;Nouvelle B\r\n";
    fx.env.probe.onProbe = [&](const QString &ip) {
        if (ip != QLatin1String("10.0.0.2"))
            return;
        // During the probe, the reload runs at once. Otherwise a zero-time event on the model runs
        // it in the event pass after machine 2 is done.
        if (duringProbe)
            fx.reload(newList);
        else
            QTimer::singleShot(0, control<HostTableModel>(f, "listModel"), [&] { fx.reload(newList); });
    };
    QVERIFY(fx.actu());

    // Machine 3 is never probed.
    QCOMPARE(fx.env.probe.probed, (QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")}));
    QCOMPARE(fx.logLines(), lines);
    // Stopping for a reload shows no box.
    QVERIFY(fx.env.boxes.shown.isEmpty());
    // The new rows have empty status and time until they are probed.
    QCOMPARE(fx.rows(), (QStringList{QStringLiteral("ip_0|198.51.100.1|Nouvelle A||"),
                                     QStringLiteral("ip_1|198.51.100.2|Nouvelle B||")}));
    QCOMPARE(fx.env.m.tab_ip.size(), 2);
    QVERIFY(fx.env.m.tab_ip.at(0).etat.isEmpty());
    QVERIFY(fx.env.m.tab_ip.at(1).etat.isEmpty());
    // The summary of the check before would look current: the status line
    // says the check was cut short, and when.
    QCOMPARE(Label1->text(), QStringLiteral("Vérification interrompue par la modification de la liste à 14:05:33"));
    QVERIFY(control<ProgressBarAtScreenRate>(f, "ProgressBar1")->isHidden());
    QVERIFY(control<QWidget>(f, "Picture1")->isHidden());
    QVERIFY(control<QPushButton>(f, "Command5")->isEnabled());
    QVERIFY(control<QAction>(f, "maj_ttdesuite")->isEnabled());

    // The next check is the first one of the new table.
    fx.env.probe.onProbe = nullptr;
    QVERIFY(fx.actu());
    // probed accumulates across checks, so mid(2) skips the two addresses of the cut check.
    QCOMPARE(fx.env.probe.probed.mid(2),
             (QStringList{QStringLiteral("198.51.100.1"), QStringLiteral("198.51.100.2")}));
    // The new machines had no state, so their first results write nothing.
    QCOMPARE(fx.logLines(), lines);
    QCOMPARE(Label1->text(), summary(0, 2));
}

void TestCheckCycle::closingStopsTheCycle()
{
    Fixture fx(machines(3));
    Form1 &f = *fx.form;
    int ended = 0;
    // endProgram is replaced by a counter, so closing is observed without ending the test.
    f.endProgram = [&] { ++ended; };
    fx.env.probe.onProbe = [&](const QString &ip) {
        if (ip == QLatin1String("10.0.0.1"))
            QTimer::singleShot(0, &f, [&] { f.close(); });
    };
    QVERIFY(fx.actu());

    // endProgram runs exactly once.
    QCOMPARE(ended, 1);
    QCOMPARE(fx.env.probe.probed, QStringList{QStringLiteral("10.0.0.1")});
    // The log gets only the stop line. Machines 2 and 3 are never probed.
    QCOMPARE(fx.logLines(), QStringList{QStringLiteral("[Arrêt du programme le 13/12/2026 à 14:05:33]")});
    QVERIFY(fx.env.boxes.shown.isEmpty());
}

void TestCheckCycle::texts()
{
    QCOMPARE(checkcycle::rowKey(0), QStringLiteral("ip_0"));
    // rowKey just appends the index, up to 32767.
    QCOMPARE(checkcycle::rowKey(32767), QStringLiteral("ip_32767"));
    QCOMPARE(checkcycle::progressText(3, 12), QStringLiteral("3 IPs/12"));
    QCOMPARE(checkcycle::summaryText(2, 12, QStringLiteral("14:05:33")),
             QStringLiteral("Changements lors de la dernière MAJ : 2 - 12 adresses  ---> à 14:05:33"));
    QCOMPARE(checkcycle::failureText(QStringLiteral("14:05:33")),
             QStringLiteral("Erreur lors de la dernière MAJ à14:05:33"));
    // The table shows whole milliseconds of the round trip, cut, not rounded.
    QCOMPARE(checkcycle::rowText(monitor::upAfter(1'234'999)).temps, QStringLiteral("1234 ms"));
    // upAfter(412) gives "0 ms", matching 1'234'999 giving 1234 ms: the value is divided by a
    // thousand and cut.
    QCOMPARE(checkcycle::rowText(monitor::upAfter(412)).temps, QStringLiteral("0 ms"));
    QCOMPARE(checkcycle::rowText(monitor::upAfter(412)).statut, QStringLiteral("OK"));
    QCOMPARE(checkcycle::rowText(monitor::down()).temps, QStringLiteral("-"));
    QCOMPARE(checkcycle::rowText(monitor::down()).statut, QStringLiteral("ERREUR"));
    // An unprobed result has an empty status.
    QCOMPARE(checkcycle::rowText(monitor::unprobed()).statut, QString());
    // A state written in other capitals is another state.
    QVERIFY(checkcycle::isChange(QStringLiteral("OK"), QStringLiteral("ok")));
}

// typed is the text entered, probed the address used, failure the lookup outcome and note the
// expected tooltip.
void TestCheckCycle::addressNotes_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("probed");
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("note");
    using Failure = monitor::LookupFailure;
    // A literal address needs no note.
    QTest::newRow("an address") << QStringLiteral("192.0.2.1") << QString() << int(Failure::None) << QString();
    QTest::newRow("a name found") << QStringLiteral("imprimante.test") << QStringLiteral("192.0.2.7")
                                  << int(Failure::None) << QStringLiteral("Adresse utilisée : 192.0.2.7");
    // The lookup failed with NoAnswer but a last good address exists. The note names that address
    // and adds why it was kept.
    QTest::newRow("last good address") << QStringLiteral("imprimante.test") << QStringLiteral("2001:db8::7")
                                       << int(Failure::NoAnswer)
                                       << QStringLiteral("Adresse utilisée : 2001:db8::7 (la dernière connue : "
                                                         "serveur de noms muet)");
    // The trailing space of the typed name does not appear in the note.
    QTest::newRow("no such name") << QStringLiteral("imprimante.test ") << QString() << int(Failure::NoSuchName)
                                  << QStringLiteral("Nom introuvable : imprimante.test");
    // NoAnswer with no known address names the typed text.
    QTest::newRow("no answer") << QStringLiteral("imprimante.test") << QString() << int(Failure::NoAnswer)
                               << QStringLiteral("Serveur de noms muet : imprimante.test");
}

void TestCheckCycle::addressNotes()
{
    QFETCH(QString, typed);
    QFETCH(QString, probed);
    QFETCH(int, failure);
    QFETCH(QString, note);
    // The failure travels as int in the data table and is cast back to the enum.
    QCOMPARE(checkcycle::addressNote(typed, probed, monitor::LookupFailure(failure)), note);
}

// QTEST_MAIN supplies main and runs every slot. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_MAIN(TestCheckCycle)
#include "tst_checkcycle.moc"
