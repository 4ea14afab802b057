// "Importer des machines": its menu entry, its summary, what it appends to
// ips.txt and to the table, the sweep and the names, a failed save, and a
// list changed meanwhile (files and large texts: tst_importwindow_files).
#include "import/reversenames.h"
#include "tests/support/fakes.h"
#include "tests/support/importwindowfixture.h"
#include "tests/support/filesystems.h"
#include "core/startup.h"
#include "ui/form1.h"
#include "ui/importwindow.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QFile>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

using namespace importwindowfixture;

// Drives the "Importer des machines" dialog through the importwindowfixture Fixture, which writes
// the given ips.txt and builds Form1 with a fake probe, clock and message boxes. Most tests open
// the window, paste text and wait for the summary label, then click "importer". They then check
// written(), the bytes of ips.txt and the reloaded table, and confirm that ips.log and the message
// boxes stayed as they were. The summary is worked out after the text changes, so tests also cover
// a click that comes before it, a probing sweep that is cancelled, a write that fails part-way,
// and ips.txt changed by another program before the click. The edition flag must be set while the
// window is open and cleared once it closes.
class ImportWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useFrenchLocale(); }

    void menuEntryOpensTheWindowAndCancelChangesNothing();
    void summaryFollowsTheText_data();
    void summaryFollowsTheText();
    void importAppendsRowsInOrder();
    void importPressedBeforeTheSummaryImportsTheLatestText();
    void onlyAnsweringMachinesAndTheirNames();
    void cancelledSweepWritesNothing();
    void failedSaveKeepsTheList_data();
    void failedSaveKeepsTheList();
    void checkRunningMeanwhileEndsAsWhenTheEditorCloses();
    void listChangedMeanwhileIsKept_data();
    void listChangedMeanwhileIsKept();
    void listGrownPastTheTableMeanwhileAddsNothing();
};

void ImportWindowTest::menuEntryOpensTheWindowAndCancelChangesNothing()
{
    Fixture f("10.0.0.1;Serveur\r\n");
    f.env.probe.results[u"10.0.0.1"_s] = u"ok"_s;
    f.form1->actu();
    QVERIFY(waitForCheck(*f.form1));
    const QStringList before = f.table();
    QCOMPARE(before, QStringList{u"10.0.0.1|Serveur|OK"_s});

    // Right after "Editer la liste", with no shortcut; the others unchanged.
    QMenu *machines = child<QMenu>(f.form1.get(), u"machines"_s);
    QStringList entries;
    for (QAction *a : machines->actions())
        entries << a->objectName() + u'|' + a->text() + u'|' + a->shortcut().toString();
    QCOMPARE(entries, QStringList({u"dem_mnu|Démarrer|Ctrl+D"_s, u"edit_liste|Editer la liste|Ctrl+E"_s,
                                   u"import_machines|Importer des machines...|"_s, u"tiret1||"_s,
                                   u"quitter_mnu|Quitter|Ctrl+Q"_s}));

    bool seen = false;
    // trigger() only returns once the modal window closes, so this zero-delay timer runs inside
    // the window's own event loop to inspect it, type an address and cancel.
    QTimer::singleShot(0, f.form1.get(), [&] {
        auto *window = f.form1->findChild<ImportWindow *>(u"ImportWindow"_s);
        QVERIFY(window);
        QVERIFY(window->isModal());
        QCOMPARE(window->windowTitle(), u"Importer des machines"_s);
        // The window holds the edition flag while it is open.
        QVERIFY(f.env.m.edition_en_cours);
        QVERIFY(child<QPushButton>(window, u"importer"_s)->isDefault());
        child<QPlainTextEdit>(window, u"texte"_s)->setPlainText(u"10.0.0.2"_s);
        seen = true;
        child<QPushButton>(window, u"annuler"_s)->click();
    });
    child<QAction>(f.form1.get(), u"import_machines"_s)->trigger();
    QVERIFY(seen);
    QVERIFY(!f.env.m.edition_en_cours);
    // Once cancelled, the window is gone and the typed address is dropped.
    QVERIFY(!f.form1->findChild<ImportWindow *>());
    // Nothing written; the table keeps its rows and their states.
    QCOMPARE(f.env.read(u"ips.txt"_s), QByteArray("10.0.0.1;Serveur\r\n"));
    QCOMPARE(f.table(), before);
}

void ImportWindowTest::summaryFollowsTheText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("summary");
    QTest::newRow("empty") << QString() << u"Aucune machine à ajouter"_s;
    QTest::newRow("a /24 over a list of three, one line unreadable")
        << u"192.168.1.0/24\n\n\n\n\n\npas une adresse !\n192.168.2.1;x\n"_s
        << u"252 machines à ajouter, 3 déjà dans la liste, 1 ligne illisible : ligne 7"_s;
    // 008 to 020 inclusive is 13 addresses, read as decimal.
    QTest::newRow("a zero-padded range is decimal")
        << u"192.168.001.008-020"_s << u"13 machines à ajouter"_s;
    // A /16 holds 65 536 addresses, over the 4 096 block cap, so the whole line is refused. French
    // numbers group digits with a narrow no-break space.
    QTest::newRow("a /16") << u"10.0.0.0/16"_s
                           << u"Aucune machine à ajouter, 1 bloc de plus de 4\u202f096 adresses : ligne 1"_s;
}

void ImportWindowTest::summaryFollowsTheText()
{
    QFETCH(QString, text);
    QFETCH(QString, summary);
    Fixture f("192.168.1.1;a\r\n192.168.1.2;b\r\n192.168.2.1;c\r\n");
    f.open();
    // Changed twice in a row: only the last text's plan is shown.
    f.text()->setPlainText(u"10.9.9.9"_s);
    QVERIFY(f.paste(text, summary));
    // Import is enabled exactly when there is something to add.
    QCOMPARE(f.importButton()->isEnabled(), !summary.startsWith(u"Aucune"));
}

void ImportWindowTest::importAppendsRowsInOrder()
{
    Fixture f("10.0.0.1;Serveur\r\n");
    const QByteArray log = f.env.read(u"ips.log"_s);
    f.open();
    QVERIFY(f.paste(u"ip,description\n10.0.0.3,Caf\u00e9; bar\n10.0.0.0/30\tBloc\n10.0.0.8-9\n"
                    u"srv.example.org;Web \u2713\n10.0.0.1;d\u00e9j\u00e0\n"_s,
                    u"5 machines à ajouter, 2 déjà dans la liste"_s));
    f.importButton()->click();
    QVERIFY(f.window->written());
    QVERIFY(!f.window->isVisible());
    // Lines are appended in text order with one byte per character, so é takes one byte and ✓,
    // which has no such byte, becomes ?.
    QCOMPARE(f.env.read(u"ips.txt"_s),
             QByteArray("10.0.0.1;Serveur\r\n10.0.0.3;Caf\xe9; bar\r\n10.0.0.2;Bloc\r\n"
                        "10.0.0.8;\r\n10.0.0.9;\r\nsrv.example.org;Web ?\r\n"));
    // 10.0.0.1 of the /30 is listed already; the table is loaded again, in
    // file order, with no state.
    QCOMPARE(f.table(), QStringList({u"10.0.0.1|Serveur|"_s, u"10.0.0.3|Café; bar|"_s, u"10.0.0.2|Bloc|"_s,
                                     u"10.0.0.8||"_s, u"10.0.0.9||"_s, u"srv.example.org|Web ?|"_s}));
    QVERIFY(!f.env.m.edition_en_cours);
    // The import neither logs anything nor shows a box.
    QCOMPARE(f.env.read(u"ips.log"_s), log);
    QCOMPARE(f.env.boxes.shown.size(), 0);
}

void ImportWindowTest::importPressedBeforeTheSummaryImportsTheLatestText()
{
    Fixture f("10.0.0.1;Serveur\r\n");
    f.open();
    // Both texts are set with no wait, then the button is clicked at once. The import must use the
    // second text once its plan is ready, hence QTRY.
    f.text()->setPlainText(u"10.0.0.4;Premier texte"_s);
    f.text()->setPlainText(u"10.0.0.5;Second texte"_s);
    f.importButton()->click();
    QTRY_VERIFY(f.window->written());
    QCOMPARE(f.env.read(u"ips.txt"_s), QByteArray("10.0.0.1;Serveur\r\n10.0.0.5;Second texte\r\n"));

    // Nothing to add: pressed early, it does nothing once it knows.
    Fixture g("10.0.0.1;Serveur\r\n");
    g.open();
    // The only address here is already listed. The early click is dropped once the plan says there
    // is nothing to add, and the window stays open.
    g.text()->setPlainText(u"10.0.0.1"_s);
    g.importButton()->click();
    QTRY_COMPARE(g.summary()->text(), u"Aucune machine à ajouter, 1 déjà dans la liste"_s);
    QVERIFY(!g.importButton()->isEnabled());
    QVERIFY(g.window->isVisible());
    QVERIFY(!g.window->written());
}

void ImportWindowTest::onlyAnsweringMachinesAndTheirNames()
{
    Fixture f("");
    const QByteArray log = f.env.read(u"ips.log"_s);
    for (const char *silent : {"10.0.0.2", "10.0.0.4", "10.0.0.5"})
        f.env.probe.results[QString::fromLatin1(silent)] = u"erreur"_s;
    QStringList asked;
    f.open();
    // Reverse lookups go to a fake that names .1 and .3 and records each address asked.
    f.window->makeReverseNames = [&asked] {
        return std::make_unique<FakeReverseNames>(
            QHash<QString, QString>{{u"10.0.0.1"_s, u"routeur.example.org"_s}, {u"10.0.0.3"_s, u"imprimante"_s}},
            &asked);
    };
    f.answeringOnly()->setChecked(true);
    f.dnsNames()->setChecked(true);
    QVERIFY(f.paste(u"10.0.0.0/29\n10.0.0.9;Garde sa description\n"_s, u"7 machines à ajouter"_s));
    f.importButton()->click();
    QVERIFY(f.progress()->isVisible());
    // There is one progress step per address to probe: six hosts plus 10.0.0.9.
    QCOMPARE(f.progress()->maximum(), 7);
    QTRY_VERIFY(f.window->written());
    // One request each, as a check asks a machine with no state.
    QCOMPARE(f.env.probe.probed.size(), 7);
    QCOMPARE(f.env.probe.batchesStartedAhead, 0);
    QCOMPARE(asked, QStringList({u"10.0.0.1"_s, u"10.0.0.3"_s, u"10.0.0.6"_s}));
    QCOMPARE(f.env.read(u"ips.txt"_s), QByteArray("10.0.0.1;routeur.example.org\r\n10.0.0.3;imprimante\r\n10.0.0.6;\r\n"
                                                   "10.0.0.9;Garde sa description\r\n"));
    QCOMPARE(f.env.read(u"ips.log"_s), log);
}

void ImportWindowTest::cancelledSweepWritesNothing()
{
    Fixture f("10.0.0.1;Serveur\r\n");
    // hold keeps probe replies pending until reply() is called.
    f.env.probe.hold = true;
    f.open();
    f.answeringOnly()->setChecked(true);
    QVERIFY(f.paste(u"10.0.0.8/29"_s, u"6 machines à ajouter"_s));
    f.importButton()->click();
    QTRY_COMPARE(f.env.probe.waiting.size(), 6);
    f.env.probe.reply(u"10.0.0.9"_s, u"ok"_s);
    QTRY_COMPARE(f.progress()->value(), 1);
    QVERIFY(!f.importButton()->isEnabled());
    const quint64 batch = f.env.probe.waiting.first().batch;
    // The first Annuler stops only the sweep, and the second closes the window.
    f.cancelButton()->click();
    // The requests are dropped; the window stays open, ready again.
    QVERIFY(!f.env.probe.batchAlive(batch));
    QVERIFY(f.window->isVisible());
    QVERIFY(!f.progress()->isVisible());
    QVERIFY(f.importButton()->isEnabled());
    QCOMPARE(f.summary()->text(), u"6 machines à ajouter"_s);
    f.cancelButton()->click();
    QVERIFY(!f.window->isVisible());
    QVERIFY(!f.window->written());
    QCOMPARE(f.env.read(u"ips.txt"_s), QByteArray("10.0.0.1;Serveur\r\n"));
    QVERIFY(!f.env.m.edition_en_cours);
}

void ImportWindowTest::failedSaveKeepsTheList_data()
{
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<QString>("box");
    // The write stops part-way: a file size limit (anyone), or a small file
    // system really full (root).
    QTest::newRow("size limit") << false
                                << u"Erreur d'entrée/sortie sur périphérique | Erreur n°57 | critical | ok"_s;
    QTest::newRow("full disk") << true << u"Disque plein | Erreur n°61 | critical | ok"_s;
}

void ImportWindowTest::failedSaveKeepsTheList()
{
    QFETCH(bool, fullDisk);
    QFETCH(QString, box);
    const QByteArray before = "10.0.0.1;Serveur\r\n10.0.0.2;Caf\xe9\r\n";
    TestEnv env;
    const QString folder = env.path(u"donnees"_s);
    QVERIFY(QDir().mkpath(folder));
    std::optional<SmallTmpfs> disk;
    if (fullDisk) {
        // A 64 KiB file system is made over the data folder; where it can't be set up, the row is
        // skipped with its error.
        disk.emplace(folder, 64 * 1024);
        if (!disk->error().isEmpty())
            QSKIP(qPrintable(disk->error()));
    }
    // Context is built by hand so that the data folder is the one made above.
    Context ctx{env.m, env.probe, env.clock, env.boxes, [&] { return folder; }};
    QFile list(folder + u"/ips.txt"_s);
    QVERIFY(list.open(QIODevice::WriteOnly));
    QCOMPARE(list.write(before), before.size());
    list.close();
    Form1 form1(ctx);
    form1.Form_Load();
    ImportWindow window(ctx, &form1, &form1);
    window.show();
    auto *text = child<QPlainTextEdit>(&window, u"texte"_s);
    auto *importButton = child<QPushButton>(&window, u"importer"_s);
    text->setPlainText(u"10.0.1.0/24;Salle serveurs"_s);
    QTRY_COMPARE(child<QLabel>(&window, u"resume"_s)->text(), u"254 machines à ajouter"_s);
    // Either the small disk is filled first, or the size limit lets ips.txt grow only 100 bytes
    // past its old contents. Both stop the 254 new lines part-way.
    if (disk) {
        QVERIFY(disk->fill(u"remplissage"_s));
        importButton->click();
    } else {
        // The limit ends with this block, so the later retry is not held by it.
        const FileSizeLimit limit(before.size() + 100);
        importButton->click();
    }
    // Exactly one critical box appears, with the text for this failure.
    QCOMPARE(env.boxes.summary(), QStringList{box});
    QVERIFY(list.open(QIODevice::ReadOnly));
    QCOMPARE(list.readAll(), before);
    list.close();
    // Nothing else is left behind; the window is still open.
    QStringList files{u"ips.log"_s, u"ips.txt"_s, u"ips_anc.txt"_s};
    if (disk)
        files << u"remplissage"_s;
    // Hidden files are listed too, so a leftover temporary copy would show.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), files);
    QVERIFY(window.isVisible());
    QVERIFY(!window.written());
    if (disk)
        QVERIFY(QFile::remove(folder + u"/remplissage"_s));
    importButton->click();
    QVERIFY(window.written());
    QVERIFY(list.open(QIODevice::ReadOnly));
    // With room again, the same plan is written: 2 old lines plus 254 gives 256 line ends.
    QCOMPARE(list.readAll().count("\r\n"), 256);
}

void ImportWindowTest::checkRunningMeanwhileEndsAsWhenTheEditorCloses()
{
    Fixture f("10.0.0.1;Serveur\r\n10.0.0.2;Poste\r\n");
    // hold keeps both check requests waiting, so a check is still running when the window opens.
    f.env.probe.hold = true;
    f.form1->actu();
    QTRY_COMPARE(f.env.probe.waiting.size(), 2);
    const quint64 batch = f.env.probe.waiting.first().batch;
    const QByteArray log = f.env.read(u"ips.log"_s);
    f.open();
    QVERIFY(f.env.m.edition_en_cours);
    QVERIFY(f.paste(u"10.0.0.3;Nouveau"_s, u"1 machine à ajouter"_s));
    f.importButton()->click();
    QVERIFY(f.window->written());
    // The old table's check ends without a word, its requests dropped.
    QVERIFY(!f.form1->checkRunning());
    QVERIFY(!f.env.probe.batchAlive(batch));
    // Reloaded from the file, the rows have no state yet.
    QCOMPARE(f.table(), QStringList({u"10.0.0.1|Serveur|"_s, u"10.0.0.2|Poste|"_s, u"10.0.0.3|Nouveau|"_s}));
    QCOMPARE(f.env.read(u"ips.log"_s), log);
    QCOMPARE(f.env.boxes.shown.size(), 0);
    QVERIFY(!f.env.m.edition_en_cours);
}

// Another program changes ips.txt while the window is open (a script
// appends a line): "Importer" appends to the list as it is then.
void ImportWindowTest::listChangedMeanwhileIsKept_data()
{
    QTest::addColumn<QByteArray>("change");
    QTest::addColumn<bool>("replaces");   // the file is written anew, else appended to
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QStringList>("table");

    QTest::newRow("a line appended")
        << QByteArray("10.0.0.2;Ajout\xe9 par un script\r\n") << false
        << QByteArray("10.0.0.1;Serveur\r\n10.0.0.2;Ajout\xe9 par un script\r\n10.0.0.3;Nouveau\r\n10.0.0.4;\r\n")
        << QStringList{u"10.0.0.1|Serveur|"_s, u"10.0.0.2|Ajouté par un script|"_s, u"10.0.0.3|Nouveau|"_s,
                       u"10.0.0.4||"_s};
    QTest::newRow("a line appended without its line end")
        << QByteArray("10.0.0.2;Sans fin") << false
        << QByteArray("10.0.0.1;Serveur\r\n10.0.0.2;Sans fin\r\n10.0.0.3;Nouveau\r\n10.0.0.4;\r\n")
        << QStringList{u"10.0.0.1|Serveur|"_s, u"10.0.0.2|Sans fin|"_s, u"10.0.0.3|Nouveau|"_s, u"10.0.0.4||"_s};
    // Listed meanwhile: not a second time.
    QTest::newRow("an address of the import appended")
        << QByteArray("10.0.0.4;D\xe9j\xe0 l\xe0\r\n") << false
        << QByteArray("10.0.0.1;Serveur\r\n10.0.0.4;D\xe9j\xe0 l\xe0\r\n10.0.0.3;Nouveau\r\n")
        << QStringList{u"10.0.0.1|Serveur|"_s, u"10.0.0.4|Déjà là|"_s, u"10.0.0.3|Nouveau|"_s};
    // What another program removed stays removed.
    QTest::newRow("the list written anew")
        << QByteArray("10.0.0.9;Seul\r\n") << true
        << QByteArray("10.0.0.9;Seul\r\n10.0.0.3;Nouveau\r\n10.0.0.4;\r\n")
        << QStringList{u"10.0.0.9|Seul|"_s, u"10.0.0.3|Nouveau|"_s, u"10.0.0.4||"_s};
}

void ImportWindowTest::listChangedMeanwhileIsKept()
{
    QFETCH(QByteArray, change);
    QFETCH(bool, replaces);
    QFETCH(QByteArray, expected);
    QFETCH(QStringList, table);
    Fixture f("10.0.0.1;Serveur\r\n");
    f.open();
    // The plan is made on the list as it stands. The change below lands after the summary and
    // before the click.
    QVERIFY(f.paste(u"10.0.0.3;Nouveau\n10.0.0.4\n"_s, u"2 machines à ajouter"_s));
    QFile list(f.env.path(u"ips.txt"_s));
    QVERIFY(list.open(replaces ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::Append));
    QCOMPARE(list.write(change), change.size());
    list.close();
    f.importButton()->click();
    QVERIFY(f.window->written());
    QCOMPARE(f.env.read(u"ips.txt"_s), expected);
    QCOMPARE(f.table(), table);
    QCOMPARE(f.env.boxes.shown.size(), 0);
}

void ImportWindowTest::listGrownPastTheTableMeanwhileAddsNothing()
{
    Fixture f("10.0.0.1;Serveur\r\n");
    f.open();
    QVERIFY(f.paste(u"10.0.1.0/24;Salle"_s, u"254 machines à ajouter"_s));
    // Meanwhile the list grows to 32 700 machines.
    QByteArray grown;
    // Addresses are distinct 10.100.x.y: i stays under 65 536, so the second octet is always 100,
    // and the last octet cycles from 0 to 255.
    for (int i = 0; i < 32700; ++i)
        grown += u"10.%1.%2.%3;\r\n"_s.arg(100 + i / 65536).arg((i / 256) % 256).arg(i % 256).toLatin1();
    f.env.write(u"ips.txt"_s, grown);
    // The plan counted 254 against a list of one. Against 32 700 lines it would pass the 32 768
    // cap, so this click is refused with a warning and nothing is written.
    f.importButton()->click();
    QCOMPARE(f.env.boxes.summary(),
             QStringList{u"La liste des machines a changé depuis l'ouverture de cette fenêtre : elle en compte "
                         u"maintenant 32\u202f700, et avec les 254 à ajouter elle dépasserait 32\u202f768. Rien "
                         u"n'est ajouté. | Importer des machines | warning | ok"_s});
    QVERIFY(f.window->isVisible());
    QVERIFY(!f.window->written());
    QCOMPARE(f.env.read(u"ips.txt"_s), grown);
    // The summary follows the list as it is now; "Importer" adds what fits.
    QTRY_COMPARE(f.summary()->text(), u"68 machines à ajouter, 186 refusées (la liste n'en tient que 32\u202f768)"_s);
    QTRY_VERIFY(f.importButton()->isEnabled());
    f.importButton()->click();
    QVERIFY(f.window->written());
    const QByteArray written = f.env.read(u"ips.txt"_s);
    QVERIFY(written.startsWith(grown));
    QCOMPARE(written.mid(grown.size()).count("\r\n"), 68);
    QVERIFY(written.endsWith("10.0.1.68;Salle\r\n"));
}

QTEST_MAIN(ImportWindowTest)
#include "tst_importwindow.moc"
