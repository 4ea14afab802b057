// "Pinguer..." and "Pinguer cette machine...": the boxes they show, the time
// they report, and that the table, the machines' states and ips.log are the
// same afterwards. A fake probe and a fake millisecond counter.
#include "tests/support/controls.h"
#include "tests/support/fakes.h"
#include "ui/form1.h"
#include "ui/hosttablemodel.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <new>
#include <stdexcept>

namespace {

const QString inputBox = QStringLiteral("input: Adresse IP à pinguer : | Sentello | 0.0.0.0");
const QString noHandleBox = QStringLiteral("Unable to Create File Handle | Sentello | none | ok");

// The result box summaries the tests expect for a reached machine and for a failed ping.
QString reachedBox(const QString &address, int ms)
{
    return QStringLiteral("Ping de %1 fait en %2 ms | Sentello | information | ok").arg(address).arg(ms);
}

QString failedBox(const QString &address)
{
    return QStringLiteral("Erreur, impossible de pinguer %1 | Sentello | critical | ok").arg(address);
}

// A loaded main window over three machines; every probe costs `probeCost` ms
// on the fake counter.
struct Fixture {
    TestEnv env;
    std::unique_ptr<Form1> form;
    // Every probe adds probeCost to the fake counter. The 16 ms default is the time the reached
    // boxes expect.
    quint32 probeCost = 16;

    Fixture()
    {
        env.write(QStringLiteral("ips.txt"),
                  "192.168.0.1;Serveur\r\n192.168.0.2;Imprimante\r\n192.168.0.3;Poste\r\n");
        form = std::make_unique<Form1>(env.ctx);
        // Replaced by a no-op, so nothing run in a test can end the program.
        form->endProgram = [] {};
        form->Form_Load();
        // probeCost is read when each probe runs, so a test can change it after the fixture is
        // built.
        env.probe.onProbe = [this](const QString &) { env.clock.ticks += probeCost; };
        // The operator takes 5 s to answer the input box: not part of the time.
        env.boxes.onShow = [this](const ShownBox &box) {
            if (box.isInput)
                env.clock.ticks += 5000;
        };
        // Boxes shown while loading are dropped, so each test compares only the boxes its own
        // command shows.
        env.boxes.shown.clear();
    }
    // Everything the commands must leave alone: rows, states, the log.
    QStringList snapshot() const
    {
        QStringList state;
        const HostTableModel &model = *control<HostTableModel>(*form, "listModel");
        for (int i = 0; i < model.rowCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < HostTableModel::ColumnCount; ++c)
                cells << model.index(i, c).data().toString();
            state << cells.join(u'|');
        }
        for (const t_machine &machine : env.m.tab_ip)
            state << machine.ip + u'=' + machine.etat;
        state << QString::fromLatin1(env.read(QStringLiteral("ips.log")).toHex());
        return state;
    }
    // Runs the event loop until every manual ping has its answer.
    bool settle() const
    {
        // Waits up to 10000 ms and returns false on time-out, which the callers check with
        // QVERIFY.
        return QTest::qWaitFor([this] { return form->pingsWaiting() == 0; }, 10000);
    }
    void selectRow(int row)
    {
        // Replaces the whole selection with the full row through the selection model; the current
        // index is not set.
        control<QTreeView>(*form, "ListView1")->selectionModel()->select(
            control<HostTableModel>(*form, "listModel")->index(row, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
};

}

class ManualPingTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useFrenchLocale(); }

    void pingCommand_data()
    {
        QTest::addColumn<QStringList>("answers");   // empty: keep the proposed 0.0.0.0
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("probed");
        QTest::addColumn<QStringList>("boxes");

        // A null answer stands for Cancel: nothing is probed and only the input box is shown.
        QTest::newRow("cancel") << QStringList{QString()} << QStringLiteral("ok") << QStringList{}
                                << QStringList{inputBox};
        QTest::newRow("proposed 0.0.0.0")
            << QStringList{} << QStringLiteral("erreur") << QStringList{QStringLiteral("0.0.0.0")}
            << QStringList{inputBox, failedBox(QStringLiteral("0.0.0.0"))};
        QTest::newRow("reachable")
            << QStringList{QStringLiteral("192.168.0.1")} << QStringLiteral("ok")
            << QStringList{QStringLiteral("192.168.0.1")}
            << QStringList{inputBox, reachedBox(QStringLiteral("192.168.0.1"), 16)};
        QTest::newRow("silent")
            << QStringList{QStringLiteral("192.0.2.9")} << QStringLiteral("erreur")
            << QStringList{QStringLiteral("192.0.2.9")}
            << QStringList{inputBox, failedBox(QStringLiteral("192.0.2.9"))};
        // A null result shows the no-handle box before the failure box.
        QTest::newRow("no means of sending")
            << QStringList{QStringLiteral("10.0.0.1")} << QString()
            << QStringList{QStringLiteral("10.0.0.1")}
            << QStringList{inputBox, noHandleBox, failedBox(QStringLiteral("10.0.0.1"))};
        // The text goes to the probe and into the message exactly as typed.
        QTest::newRow("as typed")
            << QStringList{QStringLiteral(" serveur ")} << QStringLiteral("ok")
            << QStringList{QStringLiteral(" serveur ")}
            << QStringList{inputBox, reachedBox(QStringLiteral(" serveur "), 16)};
    }
    void pingCommand()
    {
        QFETCH(QStringList, answers);
        QFETCH(QString, result);
        QFETCH(QStringList, probed);
        QFETCH(QStringList, boxes);
        Fixture f;
        // Each address the row expects to be probed answers with that row's result.
        for (const QString &address : probed)
            f.env.probe.results.insert(address, result);
        f.env.boxes.inputs = answers;
        const QStringList before = f.snapshot();

        control<QAction>(*f.form, "ping")->trigger();
        QVERIFY(f.settle());

        QCOMPARE(f.env.probe.probed, probed);
        QCOMPARE(f.env.boxes.summary(), boxes);
        // The snapshots must match: a manual ping changes no row, no machine state and no byte of
        // ips.log.
        QCOMPARE(f.snapshot(), before);
    }

    void elapsedTimeIsTheDifferenceOfTwoReadings_data()
    {
        QTest::addColumn<quint32>("start");
        QTest::addColumn<quint32>("cost");
        QTest::addColumn<QString>("shown");
        QTest::newRow("instant") << quint32(1000) << quint32(0) << QStringLiteral("0");
        QTest::newRow("seconds, no separator") << quint32(1000) << quint32(12345) << QStringLiteral("12345");
        // The counter wraps after 49.7 days; the difference is still right.
        QTest::newRow("counter wraps") << quint32(0xFFFFFFF0u) << quint32(0x20) << QStringLiteral("32");
    }
    void elapsedTimeIsTheDifferenceOfTwoReadings()
    {
        QFETCH(quint32, start);
        QFETCH(quint32, cost);
        QFETCH(QString, shown);
        Fixture f;
        // Without the 5 s input delay the counter moves only by cost, so the expected time is
        // exactly cost.
        f.env.boxes.onShow = {};
        f.env.clock.ticks = start;
        f.probeCost = cost;
        f.env.boxes.inputs = {QStringLiteral("192.168.0.1")};
        f.form->ping_Click();
        QVERIFY(f.settle());
        QCOMPARE(f.env.boxes.summary().last(),
                 QStringLiteral("Ping de 192.168.0.1 fait en %1 ms | Sentello | information | ok").arg(shown));
    }

    void pingCommandFailure_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("box");
        // kind 0 throws std::runtime_error and expects error 51; kind 1 throws std::bad_alloc and
        // expects error 7.
        QTest::newRow("internal") << 0 << QStringLiteral("Erreur interne | Erreur n°51 | critical | ok");
        QTest::newRow("memory") << 1 << QStringLiteral("Mémoire insuffisante | Erreur n°7 | critical | ok");
    }
    // An unexpected failure starting the probe: the short error box, nothing else.
    void pingCommandFailure()
    {
        QFETCH(int, kind);
        QFETCH(QString, box);
        // Both entry points are tried in turn, each on a fresh fixture.
        for (const bool fromPopup : {false, true}) {
            Fixture f;
            f.env.probe.onStart = [kind](const QStringList &) {
                if (kind == 0)
                    throw std::runtime_error("probe failed");
                throw std::bad_alloc();
            };
            f.env.boxes.inputs = {QStringLiteral("192.168.0.1")};
            const QStringList before = f.snapshot();
            if (fromPopup) {
                f.selectRow(0);
                f.form->ping_mahcine_mnu_Click();
                // The pop-up entry asks for no address, so the error box is the only box.
                QCOMPARE(f.env.boxes.summary(), QStringList{box});
            } else {
                f.form->ping_Click();
                QCOMPARE(f.env.boxes.summary(), (QStringList{inputBox, box}));
            }
            QCOMPARE(f.snapshot(), before);
        }
    }

    void popupEntry_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("reachable") << QStringLiteral("ok")
                                   << QStringList{reachedBox(QStringLiteral("192.168.0.2"), 16)};
        QTest::newRow("down") << QStringLiteral("erreur")
                              << QStringList{failedBox(QStringLiteral("192.168.0.2"))};
        QTest::newRow("no means of sending")
            << QString() << QStringList{noHandleBox, failedBox(QStringLiteral("192.168.0.2"))};
    }
    // Right button on the selected row, "Pinguer cette machine..." in the
    // pop-up menu: the row's address is probed. A row still showing "OK" keeps
    // it, and the machine's state does not move.
    void popupEntry()
    {
        QFETCH(QString, result);
        QFETCH(QStringList, boxes);
        Fixture f;
        // Machine 1 is given the state "ok" before the ping. It must still hold that state
        // whatever the probe answers.
        f.env.m.tab_ip[1].etat = QStringLiteral("ok");
        f.env.probe.results.insert(QStringLiteral("192.168.0.2"), result);
        f.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
        f.selectRow(1);
        const QStringList before = f.snapshot();

        bool entryEnabled = false;
        f.form->showPopup = [&](QMenu *menu, const QPoint &) {
            QCOMPARE(menu, control<QMenu>(*f.form, "ListOptions"));
            entryEnabled = control<QAction>(*f.form, "ping_mahcine_mnu")->isEnabled();
            if (entryEnabled)
                control<QAction>(*f.form, "ping_mahcine_mnu")->trigger();
        };
        // Right click at the centre of row 1's first cell, which is already selected.
        const QRect row = control<QTreeView>(*f.form, "ListView1")->visualRect(control<HostTableModel>(*f.form, "listModel")->index(1, 0));
        QTest::mouseClick(control<QTreeView>(*f.form, "ListView1")->viewport(), Qt::RightButton, {}, row.center());
        QVERIFY(f.settle());

        QVERIFY(entryEnabled);
        QCOMPARE(f.env.probe.probed, QStringList{QStringLiteral("192.168.0.2")});
        QCOMPARE(f.env.boxes.summary(), boxes);
        QCOMPARE(f.snapshot(), before);
        QCOMPARE(f.env.m.tab_ip[1].etat, QStringLiteral("ok"));
    }

    // While the answer is awaited the table is emptied (a check started)
    // or another row is selected: the message still names the machine that
    // was probed.
    void popupEntrySelectionMovesMeanwhile_data()
    {
        QTest::addColumn<bool>("emptied");
        QTest::newRow("table emptied") << true;
        QTest::newRow("another row selected") << false;
    }
    void popupEntrySelectionMovesMeanwhile()
    {
        QFETCH(bool, emptied);
        Fixture f;
        f.selectRow(2);
        f.env.probe.onProbe = [&f, emptied](const QString &) {
            if (emptied)
                control<HostTableModel>(*f.form, "listModel")->clear();
            else
                f.selectRow(0);
        };
        f.form->ping_mahcine_mnu_Click();
        QVERIFY(f.settle());
        QCOMPARE(f.env.probe.probed, QStringList{QStringLiteral("192.168.0.3")});
        QCOMPARE(f.env.boxes.summary(), QStringList{reachedBox(QStringLiteral("192.168.0.3"), 0)});
    }

    // With no row selected the pop-up entry probes nothing and shows error 91.
    void popupEntryWithoutSelection()
    {
        Fixture f;
        f.form->ping_mahcine_mnu_Click();
        QVERIFY(f.env.probe.probed.isEmpty());
        QCOMPARE(f.env.boxes.summary(),
                 QStringList{QStringLiteral("Variable objet ou variable de bloc With non définie"
                                            " | Erreur n°91 | critical | ok")});
    }

    // The window goes on while the request waits for its answer: the
    // command returns at once, other events are handled, and the result box
    // comes only with the answer or the time-out, with the round trip the
    // probe measured.
    void windowGoesOnWhileThePingWaits_data()
    {
        QTest::addColumn<bool>("fromPopup");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("Pinguer..., reply") << false << QStringLiteral("ok")
            << QStringList{inputBox, reachedBox(QStringLiteral("192.168.0.3"), 7)};
        QTest::newRow("Pinguer..., time-out") << false << QStringLiteral("erreur")
            << QStringList{inputBox, failedBox(QStringLiteral("192.168.0.3"))};
        QTest::newRow("pop-up, reply") << true << QStringLiteral("ok")
            << QStringList{reachedBox(QStringLiteral("192.168.0.3"), 7)};
        QTest::newRow("pop-up, no means") << true << QString()
            << QStringList{noHandleBox, failedBox(QStringLiteral("192.168.0.3"))};
    }
    void windowGoesOnWhileThePingWaits()
    {
        QFETCH(bool, fromPopup);
        QFETCH(QString, result);
        QFETCH(QStringList, boxes);
        Fixture f;
        // With hold set, the probe gives no answer until reply() is called below.
        f.env.probe.hold = true;
        f.env.boxes.inputs = {QStringLiteral("192.168.0.3")};
        f.selectRow(2);
        if (fromPopup)
            f.form->ping_mahcine_mnu_Click();
        else
            f.form->ping_Click();
        // The command has already returned, with one ping still waiting.
        QCOMPARE(f.form->pingsWaiting(), 1);
        bool handled = false;
        // A zero-delay timer that fires shows the event loop still runs while the ping waits.
        QTimer::singleShot(0, f.form.get(), [&] { handled = true; });
        QTRY_VERIFY(handled);
        QCOMPARE(f.env.boxes.summary(), fromPopup ? QStringList() : QStringList{inputBox});

        // The reply carries 7 ms, and the result box must show that measured time.
        f.env.probe.reply(QStringLiteral("192.168.0.3"), result, 7);
        QCOMPARE(f.form->pingsWaiting(), 0);
        QCOMPARE(f.env.boxes.summary(), boxes);
    }
};

QTEST_MAIN(ManualPingTest)
#include "tst_manualping.moc"
