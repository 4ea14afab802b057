// The check cycle actu: probing, rows, progress, change lines, summary and
// its failure paths, with a fake probe and fake clocks.
#include "check/checkcycle.h"
#include "core/textfile.h"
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

namespace {

// Every change line in ips.log starts with this stamp. The tests that compare change lines run
// with the fake clock at 14:05:33, and secondCheckWithSameResultsLogsNothing sets the clock back
// to that time before its last check.
const QString changePrefix = QStringLiteral("[13/12/2026 à 14:05:33] IP: ");
// Label1 starts with this text after a check that ends normally; summary() adds the change count,
// the row count and the time.
const QString summaryHead = QStringLiteral("Changements lors de la dernière MAJ : ");
// Label1 shows this after a check that fails or finds no machine. No space stands between "à" and
// the time, just as checkcycle::failureText gives it in texts().
const QString failure = QStringLiteral("Erreur lors de la dernière MAJ à14:05:33");
// The box expected when the probe gives an empty result for a machine. Each box summary joins four
// fields with " | ", as the other expected boxes in this file show.
const QString noHandleBox = QStringLiteral("Unable to Create File Handle | Sentello | none | ok");

// A program folder with its host list, and the main window loaded from it.
struct Fixture {
    // env holds the program folder, the fake probe, the clocks, the boxes and the machine table m.
    // The form is built on env.ctx.
    TestEnv env;
    // Held by pointer so the form is built only after ips.txt has been written.
    std::unique_ptr<Form1> form;

    // The host list is written before Form1 is made and Form_Load runs, so loading reads the list
    // of this test.
    explicit Fixture(const QByteArray &hostList)
    {
        env.write(QStringLiteral("ips.txt"), hostList);
        form = std::make_unique<Form1>(env.ctx);
        // A no-op by default, so a form closed in a test does nothing further here.
        // closingStopsTheCycle and interruptedWithRequestsOutstanding swap in a counter to see how
        // often it is called.
        form->endProgram = [] {};
        form->Form_Load();
    }
    // Runs one check to its end.
    bool actu()
    {
        // actu only starts the check; answers can arrive later. waitForCheck lets events run until
        // the check is over, and its bool says whether it ended. That is why each caller wraps
        // this in QVERIFY.
        form->actu();
        return waitForCheck(*form);
    }
    // The lines of ips.log after the start line.
    QStringList logLines() const
    {
        // The first line of ips.log is the start line written on loading, so mid(1) keeps only
        // what the checks add. An empty file gives an empty list.
        const QStringList lines =
            textfile::splitLines(textfile::decode(env.read(QStringLiteral("ips.log"))));
        return lines.mid(1);
    }
    // The rows the view shows: "key|ip|desc|statut|temps".
    QStringList rows() const
    {
        // Reads rowCount, the rows already handed to the view, and not totalRows. Rows the check
        // has appended but not yet flushed are therefore missing here.
        QStringList rows;
        const HostTableModel &model = *form->listModel;
        for (int i = 0; i < model.rowCount(); ++i) {
            QStringList cells{model.index(i, 0).data(Qt::UserRole).toString()};
            for (int c = 0; c < HostTableModel::ColumnCount; ++c)
                cells << model.index(i, c).data().toString();
            rows << cells.join(u'|');
        }
        return rows;
    }
    // Stands in for the result of an earlier check. An empty etat is a machine never probed, as in
    // the "never probed" rows of logging_data.
    void setStates(const QString &etat)
    {
        for (t_machine &machine : env.m.tab_ip)
            machine.etat = etat;
    }
    // The editor closing: the table is emptied and loaded again from ips.txt.
    void reload(const QByteArray &hostList)
    {
        // edition_en_cours is true while the model and the machine table are emptied and ips.txt
        // is loaded again. The tests below expect a reload during a running check to end that
        // check without a box.
        env.m.edition_en_cours = true;
        form->listModel->clear();
        env.m.effacerListe();
        env.write(QStringLiteral("ips.txt"), hostList);
        form->Form_Load();
        env.m.edition_en_cours = false;
    }
};

QByteArray machines(int count)
{
    QByteArray list;
    for (int i = 1; i <= count; ++i)
        list += "10.0.0." + QByteArray::number(i) + ";Machine " + QByteArray::number(i) + "\r\n";
    return list;
}

// summary(2, 4) gives the head, then "2 - 4 adresses  ---> à 14:05:33", with two spaces before the
// arrow, as checkcycle::summaryText gives it in texts().
QString summary(int changes, int rows)
{
    return summaryHead + QStringLiteral("%1 - %2 adresses  ---> à 14:05:33").arg(changes).arg(rows);
}

}

// Each private slot is one test case. A slot with a _data partner runs once for each row that
// partner adds.
class TestCheckCycle : public QObject {
    Q_OBJECT
private slots:
    // initTestCase runs once before the first case, so the locale it sets holds for every case of
    // the class.
    void initTestCase() { useFrenchLocale(); }
    void logging_data();
    void logging();
    void rowLook_data();
    void rowLook();
    void twelveMachinesCountAndShowProgress();
    void eventsAreProcessedAfterEveryMachine();
    void secondCheckWithSameResultsLogsNothing();
    void noMachine();
    void editorOpenTouchesNothing();
    void unwritableLogMidCycleEndsThroughFailurePath();
    void reloadStopsTheCycleQuietly_data();
    void reloadStopsTheCycleQuietly();
    void closingStopsTheCycle();
    void everyOneOf32768MachinesChanges();
    void resultsAppliedInTableOrder_data();
    void resultsAppliedInTableOrder();
    void duplicateAndLateAnswersAreIgnored();
    void interruptedWithRequestsOutstanding_data();
    void interruptedWithRequestsOutstanding();
    void newCheckStartedWhileABoxIsOpen();
    void oneLostEchoIsAskedAgain_data();
    void oneLostEchoIsAskedAgain();
    void tableOrderWhileAMachineIsAskedAgain();
    void texts();
};

// Crosses the earlier state (never probed, ok, erreur) with the probe result. Going from never
// probed to any result writes no line. Only ok to erreur is asked a second time. An empty result
// always shows the file-handle box and is never asked again.
void TestCheckCycle::logging_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("line");   // the change line, or empty for none
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<int>("requests");   // echo requests the machine got

    const QString ok = QStringLiteral("ok");
    const QString erreur = QStringLiteral("erreur");
    // A change line up to "Change de"; the rows add "before à result" to it.
    const QString head = changePrefix + QStringLiteral("192.0.2.10 (Serveur (fichiers)) Change de ");
    QTest::newRow("never probed, ok") << QString() << ok << QString() << QStringList() << 1;
    QTest::newRow("never probed, erreur") << QString() << erreur << QString() << QStringList() << 1;
    // An empty result from a never-probed machine writes nothing, because both states are empty,
    // yet it still shows the box.
    QTest::newRow("never probed, empty") << QString() << QString() << QString() << QStringList{noHandleBox} << 1;
    QTest::newRow("ok, ok") << ok << ok << QString() << QStringList() << 1;
    // Silent twice: asked again before the change is written.
    QTest::newRow("ok, erreur") << ok << erreur << head + QStringLiteral("ok à erreur") << QStringList() << 2;
    QTest::newRow("erreur, ok") << erreur << ok << head + QStringLiteral("erreur à ok") << QStringList() << 1;
    QTest::newRow("erreur, erreur") << erreur << erreur << QString() << QStringList() << 1;
    // The line ends in "à " with nothing after it, because the new state is the empty result
    // itself.
    QTest::newRow("ok, empty") << ok << QString() << head + QStringLiteral("ok à ") << QStringList{noHandleBox} << 1;
    QTest::newRow("erreur, empty") << erreur << QString() << head + QStringLiteral("erreur à ")
                                   << QStringList{noHandleBox} << 1;
}

// One machine per row: it checks how often it was asked, the change line, the CRLF end of ips.log,
// the stored state, the summary count and the boxes.
void TestCheckCycle::logging()
{
    QFETCH(QString, before);
    QFETCH(QString, result);
    QFETCH(QString, line);
    QFETCH(QStringList, boxes);
    QFETCH(int, requests);

    Fixture fx("192.0.2.10;Serveur (fichiers)\r\n");
    fx.setStates(before);
    // Only this address gets a set result; rowLook shows that an address with no entry answers
    // "ok".
    fx.env.probe.results[QStringLiteral("192.0.2.10")] = result;
    QVERIFY(fx.actu());

    // QStringList(requests, ip) repeats the address requests times, so "ok, erreur" expects it
    // twice.
    QCOMPARE(fx.env.probe.probed, QStringList(requests, QStringLiteral("192.0.2.10")));
    QCOMPARE(fx.logLines(), line.isEmpty() ? QStringList() : QStringList{line});
    // The file ends in CRLF even when no change line was added, since the start line ends that
    // way.
    QVERIFY(fx.env.read(QStringLiteral("ips.log")).endsWith("\r\n"));
    QCOMPARE(fx.env.m.tab_ip.at(0).etat, result);
    QCOMPARE(fx.form->Label1->text(), summary(line.isEmpty() ? 0 : 1, 1));
    QCOMPARE(fx.env.boxes.summary(), boxes);
}

// startTicks is the fake tick counter when the check starts; probeTime is added to it for each
// probe. erreur shows "-" whatever time passed, while an empty result shows no statut but still a
// time.
void TestCheckCycle::rowLook_data()
{
    QTest::addColumn<QString>("result");
    QTest::addColumn<quint32>("startTicks");
    QTest::addColumn<quint32>("probeTime");
    QTest::addColumn<QString>("statut");
    QTest::addColumn<QString>("temps");
    QTest::addColumn<QColor>("colour");

    const QColor red(255, 0, 0), blue(0, 0, 255);
    QTest::newRow("ok") << QStringLiteral("ok") << 1000u << 16u << QStringLiteral("OK") << QStringLiteral("16 ms") << blue;
    QTest::newRow("ok at once") << QStringLiteral("ok") << 1000u << 0u << QStringLiteral("OK") << QStringLiteral("0 ms") << blue;
    QTest::newRow("erreur") << QStringLiteral("erreur") << 1000u << 2000u << QStringLiteral("ERREUR") << QStringLiteral("-") << red;
    QTest::newRow("no handle") << QString() << 1000u << 5u << QString() << QStringLiteral("5 ms") << blue;
    // 0xFFFFFFF8 + 16 wraps to 8, and "16 ms" is expected only if the time is taken modulo 2^32: 8
    // − 0xFFFFFFF8 ≡ 16.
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

    // The first machine answers "ok" and serves as the plain reference row; the second carries the
    // result under test.
    Fixture fx("10.0.0.1;Routeur\r\n192.0.2.7;Imprimante\r\n");
    fx.env.clock.ticks = startTicks;
    fx.env.probe.results[QStringLiteral("192.0.2.7")] = result;
    // Runs for every probe, so both machines measure exactly probeTime.
    fx.env.probe.onProbe = [&](const QString &) { fx.env.clock.ticks += probeTime; };
    QVERIFY(fx.actu());

    QCOMPARE(fx.rows(), (QStringList{
                            QStringLiteral("ip_0|10.0.0.1|Routeur|OK|%1 ms").arg(probeTime),
                            QStringLiteral("ip_1|192.0.2.7|Imprimante|%1|%2").arg(statut, temps)}));
    const HostTableModel &model = *fx.form->listModel;
    // Only the Statut cell of row 1 may carry a brush and a bold font; every other cell must have
    // no foreground and no bold.
    for (int c = 0; c < HostTableModel::ColumnCount; ++c) {
        const QModelIndex cell = model.index(1, c);
        const QVariant brush = cell.data(Qt::ForegroundRole);
        const QVariant font = cell.data(Qt::FontRole);
        if (c == HostTableModel::Statut) {
            QCOMPARE(brush.value<QBrush>().color(), colour);
            QVERIFY(font.value<QFont>().bold());
        } else {
            // The message names the column that failed.
            QVERIFY2(!brush.isValid(), qPrintable(QString::number(c)));
            QVERIFY2(!font.isValid() || !font.value<QFont>().bold(), qPrintable(QString::number(c)));
        }
    }
}

// Snapshots taken as each machine is probed show the counter, the bar, the appended rows and the
// controls while the check runs.
void TestCheckCycle::twelveMachinesCountAndShowProgress()
{
    Fixture fx(machines(12));
    // The controls are enabled and the bar is left at 40 beforehand, so the snapshots prove that
    // the check disables the controls and restarts the bar.
    fx.form->Command5->setEnabled(true);
    fx.form->maj_ttdesuite->setEnabled(true);
    fx.form->ProgressBar1->setValue(40);   // where an earlier check ended

    struct Seen {
        QString counter;
        int bar;
        int rowsSoFar;
        bool shown;
        bool controlsEnabled;
    };
    QList<Seen> seen;
    Form1 &f = *fx.form;
    // Taken before this machine's result is applied, so snapshot i sees i machines done.
    fx.env.probe.onProbe = [&](const QString &) {
        seen.append({f.Label3->text(), f.ProgressBar1->value(), f.listModel->totalRows(),
                     !f.ProgressBar1->isHidden() && !f.Picture1->isHidden(),
                     f.Command5->isEnabled() || f.maj_ttdesuite->isEnabled()});
    };
    QVERIFY(fx.actu());

    QCOMPARE(seen.size(), 12);
    for (int i = 0; i < 12; ++i) {
        const Seen &s = seen.at(i);
        // Before any result the counter still reads "0 IPs/0"; after that it reads "i IPs/12".
        QCOMPARE(s.counter, i == 0 ? QStringLiteral("0 IPs/0") : QStringLiteral("%1 IPs/12").arg(i));
        QCOMPARE(s.rowsSoFar, i);   // a row appears only once its machine is probed
        QVERIFY(s.shown);
        QVERIFY(!s.controlsEnabled);
        // The bar is not compared in the first snapshot, so only values set after a result are
        // checked.
        if (i > 0)
            QCOMPARE(s.bar, i);
    }
    // At the end the counter and the bar stand at 12, the bar and Picture1 are hidden again, and
    // both controls are back.
    QCOMPARE(f.Label3->text(), QStringLiteral("12 IPs/12"));
    QCOMPARE(f.ProgressBar1->maximum(), 12);
    QCOMPARE(f.ProgressBar1->value(), 12);
    QVERIFY(f.ProgressBar1->isHidden());
    QVERIFY(f.Picture1->isHidden());
    QVERIFY(f.Command5->isEnabled());
    QVERIFY(f.maj_ttdesuite->isEnabled());
    QCOMPARE(f.Label1->text(), summary(0, 12));

    const QStringList rows = fx.rows();   // all handed to the view at the end
    QCOMPARE(rows.size(), 12);
    for (int i = 0; i < 12; ++i)
        QCOMPARE(rows.at(i), QStringLiteral("ip_%1|10.0.0.%2|Machine %2|OK|0 ms").arg(i).arg(i + 1));
}

// Each probe posts a zero-delay event that records how many machines were probed by then. {1, 2,
// 3} means each event ran after its own probe and before the next one.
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
    QCOMPARE(probedWhenEventRan, (QList<int>{1, 2, 3}));
}

void TestCheckCycle::secondCheckWithSameResultsLogsNothing()
{
    Fixture fx(machines(4));
    fx.env.probe.results[QStringLiteral("10.0.0.2")] = QStringLiteral("erreur");
    QVERIFY(fx.actu());
    QCOMPARE(fx.form->Label1->text(), summary(0, 4));   // first check after loading
    // A different clock time shows that the summary takes its time from the clock of each check.
    fx.env.clock.time = QTime(14, 8, 34);
    QVERIFY(fx.actu());
    QCOMPARE(fx.logLines(), QStringList());
    QCOMPARE(fx.form->Label1->text(), summaryHead + QStringLiteral("0 - 4 adresses  ---> à 14:08:34"));

    // Two of the four change between the third and the fourth check.
    fx.env.probe.results[QStringLiteral("10.0.0.2")] = QStringLiteral("ok");
    fx.env.probe.results[QStringLiteral("10.0.0.4")] = QStringLiteral("erreur");
    // Set back so changePrefix and summary() match again.
    fx.env.clock.time = QTime(14, 5, 33);
    QVERIFY(fx.actu());
    // Both lines appear in table order, one per machine whose state differs from the check before.
    QCOMPARE(fx.logLines(),
             (QStringList{changePrefix + QStringLiteral("10.0.0.2 (Machine 2) Change de erreur à ok"),
                          changePrefix + QStringLiteral("10.0.0.4 (Machine 4) Change de ok à erreur")}));
    QCOMPARE(fx.form->Label1->text(), summary(2, 4));
}

// Empty ips.txt. A stale row is put in the view beforehand to prove that the check empties it
// before it shows the box.
void TestCheckCycle::noMachine()
{
    Fixture fx("");
    Form1 &f = *fx.form;
    f.listModel->appendRow(HostRow{QStringLiteral("ip_0"), QStringLiteral("10.9.9.9"), {}, {}, {},
                                   HostRow::Style::Plain});
    // flush hands the row to the view, so rowCount is 1 before the check.
    f.listModel->flush();
    f.Label1->setText(QStringLiteral("avant"));
    bool emptiedAndShownBeforeTheBox = false;
    // Captures the window at the moment the box opens: the list is empty, the bar and Picture1 are
    // shown, and both controls are disabled.
    fx.env.boxes.onShow = [&](const ShownBox &) {
        emptiedAndShownBeforeTheBox = f.listModel->rowCount() == 0 && !f.ProgressBar1->isHidden()
            && !f.Picture1->isHidden() && !f.Command5->isEnabled() && !f.maj_ttdesuite->isEnabled();
    };
    QVERIFY(fx.actu());

    QCOMPARE(fx.env.boxes.summary(),
             QStringList{QStringLiteral("Pas d'adresses dans la liste ! | Sentello | critical | ok")});
    QVERIFY(emptiedAndShownBeforeTheBox);
    QCOMPARE(f.listModel->rowCount(), 0);
    // After the box, Label1 holds the failure text, the bar and picture are hidden and both
    // controls are enabled again. No probe is sent and no line is logged.
    QCOMPARE(f.Label1->text(), failure);
    QVERIFY(f.ProgressBar1->isHidden());
    QVERIFY(f.Picture1->isHidden());
    QVERIFY(f.Command5->isEnabled());
    QVERIFY(f.maj_ttdesuite->isEnabled());
    QVERIFY(fx.env.probe.probed.isEmpty());
    QCOMPARE(fx.logLines(), QStringList());
}

// With the editor open, actu must leave the table, the states, the labels, the controls, the boxes
// and the log exactly as they were.
void TestCheckCycle::editorOpenTouchesNothing()
{
    Fixture fx(machines(2));
    Form1 &f = *fx.form;
    fx.setStates(QStringLiteral("ok"));
    fx.env.probe.results[QStringLiteral("10.0.0.1")] = QStringLiteral("erreur");
    f.Label1->setText(QStringLiteral("avant"));
    f.Command5->setEnabled(true);   // maj_ttdesuite stays disabled from loading
    const QStringList rowsBefore = fx.rows();

    // Set directly, without reload, so the table stays loaded while the editor counts as open.
    fx.env.m.edition_en_cours = true;
    QVERIFY(fx.actu());

    QVERIFY(fx.env.probe.probed.isEmpty());
    QCOMPARE(fx.rows(), rowsBefore);
    QCOMPARE(f.Label1->text(), QStringLiteral("avant"));
    QCOMPARE(f.Label3->text(), QStringLiteral("0 IPs/0"));
    QVERIFY(f.Command5->isEnabled());
    QVERIFY(!f.maj_ttdesuite->isEnabled());
    QVERIFY(f.ProgressBar1->isHidden());
    QCOMPARE(fx.env.m.tab_ip.at(0).etat, QStringLiteral("ok"));
    QVERIFY(fx.env.boxes.shown.isEmpty());
    QCOMPARE(fx.logLines(), QStringList());
}

// All three machines start in erreur and answer ok, so each one needs a change line. Writing the
// line of the second machine is where the failure comes.
void TestCheckCycle::unwritableLogMidCycleEndsThroughFailurePath()
{
    Fixture fx(machines(3));
    Form1 &f = *fx.form;
    fx.setStates(QStringLiteral("erreur"));
    // While the second machine is probed, ips.log becomes a folder: no one,
    // root included, can append to it.
    fx.env.probe.onProbe = [&](const QString &ip) {
        // The first and third probes leave the files alone.
        if (ip != QLatin1String("10.0.0.2"))
            return;
        // The rename keeps what was written so far, so the first change line can be read back from
        // kept.log.
        QVERIFY(QFile::rename(fx.env.path(QStringLiteral("ips.log")), fx.env.path(QStringLiteral("kept.log"))));
        QVERIFY(QDir(fx.env.dir.path()).mkdir(QStringLiteral("ips.log")));
    };
    QVERIFY(fx.actu());

    QCOMPARE(fx.env.boxes.summary(),
             QStringList{QStringLiteral("Erreur n°75 (Erreur d'accès au chemin/fichier) dans la "
                                        "procédure actu de Feuille Form1 | Erreur ! | critical | ok")});
    // What was done before the failure stays; the rest is not done.
    QCOMPARE(fx.env.probe.probed, (QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")}));
    // Machine 2's row and state stay as they were, since its change line could not be written;
    // machine 3 is never probed.
    QCOMPARE(fx.rows(), QStringList{QStringLiteral("ip_0|10.0.0.1|Machine 1|OK|0 ms")});
    QCOMPARE(fx.env.m.tab_ip.at(0).etat, QStringLiteral("ok"));
    QCOMPARE(fx.env.m.tab_ip.at(1).etat, QStringLiteral("erreur"));
    QCOMPARE(fx.env.m.tab_ip.at(2).etat, QStringLiteral("erreur"));
    // kept.log still starts with the start line, which mid(1) drops as logLines does.
    const QStringList kept = textfile::splitLines(textfile::decode(fx.env.read(QStringLiteral("kept.log"))));
    QCOMPARE(kept.mid(1), QStringList{changePrefix + QStringLiteral("10.0.0.1 (Machine 1) Change de erreur à ok")});
    QCOMPARE(f.Label1->text(), failure);
    QVERIFY(f.ProgressBar1->isHidden());
    QVERIFY(f.Picture1->isHidden());
    QVERIFY(f.Command5->isEnabled());
    QVERIFY(f.maj_ttdesuite->isEnabled());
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
    QTest::newRow("during a probe") << true << QStringList{first};
}

void TestCheckCycle::reloadStopsTheCycleQuietly()
{
    QFETCH(bool, duringProbe);
    QFETCH(QStringList, lines);

    Fixture fx(machines(3));
    Form1 &f = *fx.form;
    fx.setStates(QStringLiteral("erreur"));
    f.Label1->setText(QStringLiteral("avant"));
    const QByteArray newList = "198.51.100.1;Nouvelle A\r\n198.51.100.2;Nouvelle B\r\n";
    fx.env.probe.onProbe = [&](const QString &ip) {
        if (ip != QLatin1String("10.0.0.2"))
            return;
        if (duringProbe)
            fx.reload(newList);
        else
            QTimer::singleShot(0, f.listModel, [&] { fx.reload(newList); });
    };
    QVERIFY(fx.actu());

    QCOMPARE(fx.env.probe.probed, (QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")}));
    QCOMPARE(fx.logLines(), lines);
    QVERIFY(fx.env.boxes.shown.isEmpty());
    // The new table's rows carry no statut or time yet, and their states are empty.
    QCOMPARE(fx.rows(), (QStringList{QStringLiteral("ip_0|198.51.100.1|Nouvelle A||"),
                                     QStringLiteral("ip_1|198.51.100.2|Nouvelle B||")}));
    QCOMPARE(fx.env.m.tab_ip.size(), 2);
    QVERIFY(fx.env.m.tab_ip.at(0).etat.isEmpty());
    QVERIFY(fx.env.m.tab_ip.at(1).etat.isEmpty());
    QCOMPARE(f.Label1->text(), QStringLiteral("avant"));
    QVERIFY(f.ProgressBar1->isHidden());
    QVERIFY(f.Picture1->isHidden());
    QVERIFY(f.Command5->isEnabled());
    QVERIFY(f.maj_ttdesuite->isEnabled());

    // The next check is the first one of the new table.
    fx.env.probe.onProbe = nullptr;
    QVERIFY(fx.actu());
    // probed keeps the two entries of the first check, so mid(2) is the second check alone.
    QCOMPARE(fx.env.probe.probed.mid(2),
             (QStringList{QStringLiteral("198.51.100.1"), QStringLiteral("198.51.100.2")}));
    // New machines go from empty states, so nothing is added to the log.
    QCOMPARE(fx.logLines(), lines);
    QCOMPARE(f.Label1->text(), summary(0, 2));
}

void TestCheckCycle::closingStopsTheCycle()
{
    Fixture fx(machines(3));
    Form1 &f = *fx.form;
    int ended = 0;
    f.endProgram = [&] { ++ended; };
    fx.env.probe.onProbe = [&](const QString &ip) {
        if (ip == QLatin1String("10.0.0.1"))
            QTimer::singleShot(0, &f, [&] { f.close(); });
    };
    QVERIFY(fx.actu());

    QCOMPARE(ended, 1);
    QCOMPARE(fx.env.probe.probed, QStringList{QStringLiteral("10.0.0.1")});
    QCOMPARE(fx.logLines(), QStringList{QStringLiteral("[Arrêt du programme le 13/12/2026 à 14:05:33]")});
    QVERIFY(fx.env.boxes.shown.isEmpty());
}

// 32768 is one more than the largest signed 16-bit value.
void TestCheckCycle::everyOneOf32768MachinesChanges()
{
    // The change counter must hold a change of every machine of the
    // largest table.
    Fixture fx("");
    // Appended straight to tab_ip, bypassing ips.txt, with an empty description and the state
    // erreur. Each machine answers "ok", so every one changes.
    for (int i = 0; i < 32768; ++i)
        fx.env.m.tab_ip.append(t_machine{QStringLiteral("10.%1.%2.1").arg(i / 256).arg(i % 256),
                                         QString(), QStringLiteral("erreur")});
    QVERIFY(fx.actu());

    QVERIFY(fx.env.boxes.shown.isEmpty());
    QCOMPARE(fx.form->Label1->text(), summary(32768, 32768));
    const QStringList lines = fx.logLines();
    QCOMPARE(lines.size(), 32768);
    // For i = 32767: 32767 / 256 = 127 and 32767 % 256 = 255, giving 10.127.255.1. The "()" comes
    // from the empty description.
    QCOMPARE(lines.last(), changePrefix + QStringLiteral("10.127.255.1 () Change de erreur à ok"));
    QCOMPARE(fx.form->Label3->text(), QStringLiteral("32768 IPs/32768"));
}

// Each row lists, by table index, the order in which the four replies arrive.
void TestCheckCycle::resultsAppliedInTableOrder_data()
{
    // The order the answers come in, as indexes into the four machines.
    QTest::addColumn<QList<int>>("arrival");
    QTest::newRow("table order") << QList<int>{0, 1, 2, 3};
    QTest::newRow("reverse order") << QList<int>{3, 2, 1, 0};
    // Machine 1 answers while machine 0 still waits for its time-out.
    QTest::newRow("next one first") << QList<int>{1, 0, 3, 2};
    QTest::newRow("the first last") << QList<int>{2, 3, 1, 0};
}

// Whatever order the answers come in, rows, change lines, states, the
// counter and the bar follow the table: machine i is applied only once
// machines 0..i are all known, and at once then.
void TestCheckCycle::resultsAppliedInTableOrder()
{
    QFETCH(QList<int>, arrival);
    Fixture fx(machines(4));
    Form1 &f = *fx.form;
    fx.setStates(QStringLiteral("erreur"));
    // With hold set, the fake probe keeps each request in waiting until reply() answers it.
    fx.env.probe.hold = true;
    // States start at erreur, so only machines 0, 2 and 3 change. Machine 1 stays in erreur and is
    // not asked again.
    const QStringList results{QStringLiteral("ok"), QStringLiteral("erreur"),
                              QStringLiteral("ok"), QStringLiteral("ok")};
    f.actu();
    QVERIFY(f.checkRunning());
    QCOMPARE(fx.env.probe.waiting.size(), 4);   // every request is out at once

    QList<bool> known(4, false);
    for (const int i : arrival) {
        // The third argument is the time the row shows: 10 + i ms, e.g. machine 2 gets "12 ms".
        fx.env.probe.reply(QStringLiteral("10.0.0.%1").arg(i + 1), results.at(i), 10u + i);
        known[i] = true;
        // applied is the length of the leading run of known machines. For {1, 0, 3, 2} it goes 0,
        // then 2, then 2, then 4, since indexOf(false) gives 0, 2 and 2 before nothing is left
        // false.
        const int applied = int(known.indexOf(false) < 0 ? 4 : known.indexOf(false));
        // totalRows counts the rows appended at once, while the view's rowCount may follow a
        // little later.
        QCOMPARE(f.listModel->totalRows(), applied);
        // Until the first machine is applied, the counter keeps "0 IPs/0".
        QCOMPARE(f.Label3->text(), applied ? checkcycle::progressText(applied, 4)
                                           : QStringLiteral("0 IPs/0"));
        if (applied)
            QCOMPARE(f.ProgressBar1->value(), applied);
        // States are written only for the applied run; every machine after it keeps erreur.
        for (int m = 0; m < 4; ++m)
            QCOMPARE(fx.env.m.tab_ip.at(m).etat, m < applied ? results.at(m) : QStringLiteral("erreur"));
        // While the check waits for the rest, the view, the counter and the
        // bar show it all within a frame or so.
        QTRY_COMPARE_WITH_TIMEOUT(f.listModel->rowCount(), applied, 200);
        // The bar and the counter are checked only once something is applied, as they start from
        // the earlier check.
        if (applied) {
            QTRY_COMPARE_WITH_TIMEOUT(static_cast<QLabel *>(f.Label3)->text(),
                                      checkcycle::progressText(applied, 4), 200);
            QTRY_COMPARE_WITH_TIMEOUT(static_cast<QProgressBar *>(f.ProgressBar1)->value(), applied, 200);
        }
    }
    QVERIFY(waitForCheck(f));
    // The erreur row shows "-" and the others show 10, 12 and 13 ms, whatever the arrival order.
    QCOMPARE(fx.rows(), (QStringList{QStringLiteral("ip_0|10.0.0.1|Machine 1|OK|10 ms"),
                                     QStringLiteral("ip_1|10.0.0.2|Machine 2|ERREUR|-"),
                                     QStringLiteral("ip_2|10.0.0.3|Machine 3|OK|12 ms"),
                                     QStringLiteral("ip_3|10.0.0.4|Machine 4|OK|13 ms")}));
    QCOMPARE(fx.logLines(),
             (QStringList{changePrefix + QStringLiteral("10.0.0.1 (Machine 1) Change de erreur à ok"),
                          changePrefix + QStringLiteral("10.0.0.3 (Machine 3) Change de erreur à ok"),
                          changePrefix + QStringLiteral("10.0.0.4 (Machine 4) Change de erreur à ok")}));
    QCOMPARE(f.Label1->text(), summary(3, 4));
    QVERIFY(f.ProgressBar1->isHidden());
}

// A second answer for a machine already known, or one for a check that is
// over, changes nothing.
void TestCheckCycle::duplicateAndLateAnswersAreIgnored()
{
    // Both states start empty, so no reply here can write a change line.
    Fixture fx(machines(2));
    Form1 &f = *fx.form;
    fx.env.probe.hold = true;
    f.actu();
    const FakeProbe::Request first = fx.env.probe.waiting.first();
    fx.env.probe.reply(QStringLiteral("10.0.0.1"), QStringLiteral("ok"), 3);
    // The same request answered again, with another result.
    fx.env.probe.waiting.prepend(first);
    // The second answer is erreur with 0 ms; the row must keep "OK|3 ms".
    fx.env.probe.reply(QStringLiteral("10.0.0.1"), QStringLiteral("erreur"), 0);
    // Flushed so rows(), which reads rowCount, sees the row at once.
    f.listModel->flush();
    QCOMPARE(fx.rows(), QStringList{QStringLiteral("ip_0|10.0.0.1|Machine 1|OK|3 ms")});
    fx.env.probe.reply(QStringLiteral("10.0.0.2"), QStringLiteral("ok"), 4);
    QVERIFY(waitForCheck(f));
    const QStringList rows = fx.rows();
    // Late: the check is over.
    fx.env.probe.waiting.prepend(first);
    // Answered after waitForCheck: rows, state, log and summary all stay as the finished check
    // left them.
    fx.env.probe.reply(QStringLiteral("10.0.0.1"), QStringLiteral("erreur"), 0);
    QCOMPARE(fx.rows(), rows);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(fx.env.m.tab_ip.at(0).etat, QStringLiteral("ok"));
    QCOMPARE(fx.logLines(), QStringList());
    QCOMPARE(f.Label1->text(), summary(0, 2));
}

void TestCheckCycle::interruptedWithRequestsOutstanding_data()
{
    QTest::addColumn<bool>("closing");   // else: the table is loaded again
    QTest::newRow("reload") << false;
    QTest::newRow("shutdown") << true;
}

// Machines 0 and 2 were silent; 0 was silent again when asked a second time,
// 2 is being asked again, 1 and 3 are still out: the check ends at once, its
// requests, the second one included, are dropped, and their answers change
// nothing after.
void TestCheckCycle::interruptedWithRequestsOutstanding()
{
    QFETCH(bool, closing);
    Fixture fx(machines(4));
    Form1 &f = *fx.form;
    fx.setStates(QStringLiteral("ok"));
    int ended = 0;
    f.endProgram = [&] { ++ended; };
    f.Label1->setText(QStringLiteral("avant"));
    fx.env.probe.hold = true;
    f.actu();
    fx.env.probe.reply(QStringLiteral("10.0.0.1"), QStringLiteral("erreur"));
    fx.env.probe.reply(QStringLiteral("10.0.0.3"), QStringLiteral("erreur"));
    fx.env.probe.reply(QStringLiteral("10.0.0.1"), QStringLiteral("erreur"));
    QCOMPARE(fx.env.probe.waiting.size(), 3);
    QCOMPARE(f.listModel->totalRows(), 1);

    // Closing or reloading must end the check at once and empty waiting.
    if (closing)
        f.close();
    else
        fx.reload("198.51.100.1;Nouvelle A\r\n");
    QVERIFY(!f.checkRunning());
    QVERIFY(fx.env.probe.waiting.isEmpty());   // nothing left waiting for them
    // 3 here matches the first batch plus one for each of the two machines asked again.
    QCOMPARE(fx.env.probe.batchesStarted, 3);
    QCOMPARE(ended, closing ? 1 : 0);
    QVERIFY(fx.env.boxes.shown.isEmpty());
    QCOMPARE(f.Label1->text(), QStringLiteral("avant"));
    QVERIFY(f.ProgressBar1->isHidden());
    QVERIFY(f.Command5->isEnabled());
    const QString changed = changePrefix + QStringLiteral("10.0.0.1 (Machine 1) Change de ok à erreur");
    if (closing) {
        QCOMPARE(fx.logLines(), (QStringList{changed, QStringLiteral("[Arrêt du programme le 13/12/2026 à 14:05:33]")}));
        QCOMPARE(fx.env.m.tab_ip.at(2).etat, QStringLiteral("ok"));   // not applied: 1 was missing
    } else {
        QCOMPARE(fx.logLines(), QStringList{changed});
        // After the reload the view holds only the new table's row, without statut or time.
        QCOMPARE(fx.rows(), QStringList{QStringLiteral("ip_0|198.51.100.1|Nouvelle A||")});
    }
}

// While the "Unable to Create File Handle" box of machine 0 is open, the
// table is loaded again and the tick that fell due starts the next check:
// what the first check had in hand belongs to no table any more.
void TestCheckCycle::newCheckStartedWhileABoxIsOpen()
{
    Fixture fx(machines(2));
    Form1 &f = *fx.form;
    fx.env.probe.results[QStringLiteral("10.0.0.1")] = QString();
    // The work runs only for the first box; the check that follows must show no other box, as the
    // summary comparison below requires.
    bool done = false;
    fx.env.boxes.onShow = [&](const ShownBox &) {
        if (done)
            return;
        done = true;
        for (int tick = 0; tick < 3; ++tick)
            f.Timer1_Timer();   // due while the check by hand runs: deferred
        fx.reload("198.51.100.1;Nouvelle A\r\n198.51.100.2;Nouvelle B\r\n");
    };
    // No waitForCheck here: this check ends while the box is open and a second one starts, so the
    // test waits until batchesStarted reaches 2.
    f.actu();
    // The scheduled check follows, on the new table.
    QTRY_COMPARE(fx.env.probe.batchesStarted, 2);
    QVERIFY(waitForCheck(f));
    QCOMPARE(fx.env.boxes.summary(), QStringList{noHandleBox});
    QCOMPARE(fx.rows(), (QStringList{QStringLiteral("ip_0|198.51.100.1|Nouvelle A|OK|0 ms"),
                                     QStringLiteral("ip_1|198.51.100.2|Nouvelle B|OK|0 ms")}));
    // The new machines start empty, so their ok results add no log line and the summary counts 0
    // changes of 2.
    QCOMPARE(fx.env.m.tab_ip.at(0).etat, QStringLiteral("ok"));
    QCOMPARE(fx.logLines(), QStringList());
    QCOMPARE(f.Label1->text(), summary(0, 2));
}

// confirmations counts the machines asked a second time, 1 in both rows. confirmed is 1 when the
// second request answers and 0 when it is silent too.
void TestCheckCycle::oneLostEchoIsAskedAgain_data()
{
    QTest::addColumn<QStringList>("answers");   // of the first machine, to each request
    QTest::addColumn<QString>("row");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("confirmed");
    QTest::newRow("answers the second request")
        << QStringList{QStringLiteral("erreur"), QStringLiteral("ok")}
        << QStringLiteral("ip_0|10.0.0.1|Machine 1|OK|7 ms") << QStringList() << 1;
    QTest::newRow("silent twice")
        << QStringList{QStringLiteral("erreur"), QStringLiteral("erreur")}
        << QStringLiteral("ip_0|10.0.0.1|Machine 1|ERREUR|-")
        << QStringList{changePrefix + QStringLiteral("10.0.0.1 (Machine 1) Change de ok à erreur")} << 0;
}

// A machine that answered at the last check and misses one echo is asked
// again at once: only a second silence is a change. Its row shows the
// second answer's time; the machine below it gets one request.
void TestCheckCycle::oneLostEchoIsAskedAgain()
{
    QFETCH(QStringList, answers);
    QFETCH(QString, row);
    QFETCH(QStringList, lines);
    QFETCH(int, confirmed);

    Fixture fx(machines(2));
    Form1 &f = *fx.form;
    fx.setStates(QStringLiteral("ok"));
    // nextResults supplies the answers to successive requests in order.
    fx.env.probe.nextResults[QStringLiteral("10.0.0.1")] = answers;
    fx.env.probe.results[QStringLiteral("10.0.0.1")] = answers.last();   // from then on
    // The first request of 10.0.0.1 times out, its second one takes 7 ms.
    int firstMachineProbes = 0;
    fx.env.probe.onProbe = [&](const QString &ip) {
        if (ip == QLatin1String("10.0.0.1"))
            fx.env.clock.ticks += ++firstMachineProbes == 1 ? 2000 : 7;
        else
            fx.env.clock.ticks += 3;
    };
    QList<CheckReport> reports;
    // One report is expected per check; the second check adds the second one.
    connect(&f, &Form1::checkCompleted, this, [&](const CheckReport &report) { reports << report; });
    QVERIFY(fx.actu());

    QCOMPARE(fx.env.probe.probed.count(QStringLiteral("10.0.0.1")), 2);
    QCOMPARE(fx.env.probe.probed.count(QStringLiteral("10.0.0.2")), 1);
    QCOMPARE(fx.rows(), (QStringList{row, QStringLiteral("ip_1|10.0.0.2|Machine 2|OK|3 ms")}));
    QCOMPARE(fx.logLines(), lines);
    // The change count in the summary is the number of change lines, 0 or 1.
    QCOMPARE(f.Label1->text(), summary(int(lines.size()), 2));
    QCOMPARE(fx.env.m.tab_ip.at(0).etat, answers.last());
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.first().confirmations, 1);
    QCOMPARE(reports.first().confirmed, confirmed);
    QCOMPARE(reports.first().changes.size(), lines.size());
    QCOMPARE(reports.first().machines.first().result, answers.last());

    // The next check: answering, or already in erreur, it gets one request.
    fx.env.probe.probed.clear();
    QVERIFY(fx.actu());
    QCOMPARE(fx.env.probe.probed, (QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")}));
    QCOMPARE(fx.logLines(), lines);
    QCOMPARE(reports.size(), 2);
    QCOMPARE(reports.last().confirmations, 0);
}

// While machine 0 is asked again, the answers of 1 and 2 wait: rows,
// states and change lines still follow the table.
void TestCheckCycle::tableOrderWhileAMachineIsAskedAgain()
{
    Fixture fx(machines(3));
    Form1 &f = *fx.form;
    fx.setStates(QStringLiteral("ok"));
    fx.env.probe.hold = true;
    f.actu();
    fx.env.probe.reply(QStringLiteral("10.0.0.1"), QStringLiteral("erreur"), 0);
    fx.env.probe.reply(QStringLiteral("10.0.0.2"), QStringLiteral("ok"), 5);
    fx.env.probe.reply(QStringLiteral("10.0.0.3"), QStringLiteral("erreur"), 0);
    QCOMPARE(fx.env.probe.waiting.size(), 2);   // 0 and 2 asked again
    QCOMPARE(f.listModel->totalRows(), 0);
    QCOMPARE(f.Label3->text(), QStringLiteral("0 IPs/0"));
    for (const t_machine &machine : std::as_const(fx.env.m.tab_ip))
        QCOMPARE(machine.etat, QStringLiteral("ok"));

    fx.env.probe.reply(QStringLiteral("10.0.0.3"), QStringLiteral("erreur"), 0);
    QCOMPARE(f.listModel->totalRows(), 0);
    QCOMPARE(fx.logLines(), QStringList());   // 2's change waits for 0
    fx.env.probe.reply(QStringLiteral("10.0.0.1"), QStringLiteral("ok"), 8);
    QVERIFY(waitForCheck(f));
    QCOMPARE(fx.rows(), (QStringList{QStringLiteral("ip_0|10.0.0.1|Machine 1|OK|8 ms"),
                                     QStringLiteral("ip_1|10.0.0.2|Machine 2|OK|5 ms"),
                                     QStringLiteral("ip_2|10.0.0.3|Machine 3|ERREUR|-")}));
    QCOMPARE(fx.logLines(),
             QStringList{changePrefix + QStringLiteral("10.0.0.3 (Machine 3) Change de ok à erreur")});
    QCOMPARE(f.Label1->text(), summary(1, 3));
    // One first batch plus the two machines asked again.
    QCOMPARE(fx.env.probe.batchesStarted, 3);
}

// The text helpers called directly. rowKey(32767) is the key of the last row of a 32768-machine
// table.
void TestCheckCycle::texts()
{
    QCOMPARE(checkcycle::rowKey(0), QStringLiteral("ip_0"));
    QCOMPARE(checkcycle::rowKey(32767), QStringLiteral("ip_32767"));
    QCOMPARE(checkcycle::progressText(3, 12), QStringLiteral("3 IPs/12"));
    QCOMPARE(checkcycle::summaryText(2, 12, QStringLiteral("14:05:33")),
             QStringLiteral("Changements lors de la dernière MAJ : 2 - 12 adresses  ---> à 14:05:33"));
    QCOMPARE(checkcycle::failureText(QStringLiteral("14:05:33")),
             QStringLiteral("Erreur lors de la dernière MAJ à14:05:33"));
    // rowText gives the temps cell; an ok result with 1234 shows "1234 ms".
    QCOMPARE(checkcycle::rowText(QStringLiteral("ok"), 1234).temps, QStringLiteral("1234 ms"));
    // A state written in other capitals is another state.
    QVERIFY(checkcycle::isChange(QStringLiteral("OK"), QStringLiteral("ok")));
}

QTEST_MAIN(TestCheckCycle)
#include "tst_checkcycle.moc"
