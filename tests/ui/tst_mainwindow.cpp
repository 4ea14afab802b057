// The main window: its load sequence, layout rule and shutdown.
#include "core/startup.h"
#include "core/textfile.h"
#include "hosts/hostlistfile.h"
#include "store/resultstore.h"
#include "tests/support/controls.h"
#include "tests/support/fakes.h"
#include "tests/support/filesystems.h"
#include "tests/support/mainwindowfixture.h"
#include "ui/analysispanel.h"
#include "ui/form1.h"
#include "ui/hosttablemodel.h"
#include "ui/screenrate.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QtTest>
#include <cerrno>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace mainwindowfixture;

// Tests Form1 through its controls found by name: state at creation, menus, Form_Load in its
// first-start, reload and error paths, the layout rule in twips, and closing.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useFrenchLocale(); }
    void controlsAtCreation();
    void menus();
    void firstStartInEmptyFolder();
    void firstStartWithListCopiesItExactly();
    void firstStartClearsTabStops();
    void damagedStoreIsToldOnceAtLoad();
    void reloadPath();
    void unwritableLogShowsOneBoxAndLoadsNothing();
    void loadErrorsShowTheirBox_data();
    void loadErrorsShowTheirBox();
    void chemin_data();
    void chemin();
    void layoutAtCreationSize();
    void layoutFollowsWidth();
    void layoutTooLowKeepsLastTableHeight();
    void closeWritesStopLineAndEnds();
    void closeEndsEvenWhenStopLineCannotBeWritten();
};

// Checks texts, enabled and hidden states, the timer, the table's headers and column widths, and a
// few geometries right after construction, before any load.
void TestMainWindow::controlsAtCreation()
{
    TestEnv env;
    Form1 f(env.ctx);
    QLineEdit *const Text2 = control<QLineEdit>(f, "Text2");
    QTimer *const Timer1 = control<QTimer>(f, "Timer1");
    QPushButton *const Command1 = control<QPushButton>(f, "Command1");
    QPushButton *const Command5 = control<QPushButton>(f, "Command5");
    ProgressBarAtScreenRate *const ProgressBar1 = control<ProgressBarAtScreenRate>(f, "ProgressBar1");
    QTreeView *const ListView1 = control<QTreeView>(f, "ListView1");
    QCOMPARE(f.windowTitle(), QStringLiteral("Sentello"));
    QVERIFY(!f.windowIcon().isNull());
    QCOMPARE(control<QLabel>(f, "Label2")->text(), QStringLiteral("Mise à jour (en min) :"));
    QCOMPARE(Text2->text(), QStringLiteral("3"));
    QCOMPARE(control<QPushButton>(f, "Command4")->text(), QStringLiteral("OK"));
    QCOMPARE(Command1->text(), QStringLiteral("Démarrer"));
    QVERIFY(Command1->isEnabled());
    QCOMPARE(Command5->text(), QStringLiteral("MAJ"));
    QVERIFY(!Command5->isEnabled());
    QCOMPARE(control<QLabel>(f, "Label1")->text(), QString());
    QCOMPARE(control<ProgressCounterLabel>(f, "Label3")->text(), QStringLiteral("0 IPs/0"));
    QVERIFY(ProgressBar1->isHidden());
    QVERIFY(control<QWidget>(f, "Picture1")->isHidden());
    QVERIFY(control<AnalysisPanel>(f, "Picture2")->isHidden());
    QCOMPARE(ProgressBar1->minimum(), 0);
    QCOMPARE(ProgressBar1->maximum(), 100);
    QVERIFY(!Timer1->isActive());
    // The update timer starts stopped, with a 60 000 ms (one minute) interval.
    QCOMPARE(Timer1->interval(), 60000);
    QStringList headers;
    for (int c = 0; c < HostTableModel::ColumnCount; ++c)
        headers << control<HostTableModel>(f, "listModel")->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    QCOMPARE(headers, (QStringList{"IP", "Description", "Statut", "Temps"}));
    QCOMPARE(ListView1->columnWidth(0), 100);
    QCOMPARE(ListView1->columnWidth(1), 333);
    QCOMPARE(ListView1->columnWidth(2), 67);
    QCOMPARE(ListView1->columnWidth(3), 96);
    // Each named control must be a QWidget found by its objectName.
    for (const char *name : {"Label2", "Text2", "Command4", "Command1", "Command5", "ListView1",
                             "Label1", "ProgressBar1", "Picture1", "Label3", "Picture2"})
        QVERIFY2(f.findChild<QWidget *>(QString::fromLatin1(name)), name);
    // twipsOf gives geometry in twips at 15 per pixel: 2880 / 15 = 192, 120 / 15 = 8, 975 / 15 =
    // 65 and 375 / 15 = 25, as the pixel check below shows.
    QCOMPARE(f.twipsOf(Text2), QRectF(1680, 180, 375, 285));
    QCOMPARE(f.twipsOf(Command1), QRectF(2880, 120, 975, 375));
    QCOMPARE(f.twipsOf(Command5), QRectF(4080, 120, 975, 375));
    QCOMPARE(Command1->geometry(), QRect(192, 8, 65, 25));
}

void TestMainWindow::menus()
{
    TestEnv env;
    Form1 f(env.ctx);
    QMenu *const ListOptions = control<QMenu>(f, "ListOptions");
    QStringList bar;
    for (QAction *a : f.menuBar()->actions())
        bar << a->text();
    QCOMPARE(bar, (QStringList{"Machines", "Log", "Options"}));
    // Lists each entry as "text=shortcut@objectName" and each separator as "-". An entry with no
    // shortcut leaves nothing after '='.
    auto entries = [](QMenu *menu) {
        QStringList list;
        for (QAction *a : menu->actions())
            list << (a->isSeparator() ? QStringLiteral("-") : a->text() + u'=' + a->shortcut().toString() + u'@' + a->objectName());
        return list;
    };
    // The import is this program's own addition, right after the editor.
    QCOMPARE(entries(control<QMenu>(f, "machines")), (QStringList{"Démarrer=Ctrl+D@dem_mnu", "Editer la liste=Ctrl+E@edit_liste",
                                                                  "Importer des machines...=@import_machines", "-",
                                                                  "Quitter=Ctrl+Q@quitter_mnu"}));
    // So is the history window's entry, right after "Analyser".
    QCOMPARE(entries(control<QMenu>(f, "log_mnu")), (QStringList{"Voir=Ctrl+L@visu_log", "Vider=@kill_log", "Analyser=@analyse_log",
                                                                 "Historique...=@historique_mnu"}));
    QCOMPARE(entries(control<QMenu>(f, "options_mnu")), (QStringList{"Interval mise à jour...=Ctrl+I@interval_maj",
                                                                     "Mettre à jour maintenant=Ctrl+M@maj_ttdesuite", "Pinguer...=@ping"}));
    QCOMPARE(entries(ListOptions), (QStringList{"Editer la liste=@edit_mnu_liste", "Mise à jour=@maj_mnu_liste",
                                                "Pinguer cette machine...=@ping_mahcine_mnu", "-", "Annuler=@cancel1_mnu"}));
    // The edit entry is the context menu's default action.
    QCOMPARE(ListOptions->defaultAction(), control<QAction>(f, "edit_mnu_liste"));
    QVERIFY(control<QAction>(f, "maj_mnu_liste")->isEnabled());
}

void TestMainWindow::firstStartInEmptyFolder()
{
    TestEnv env;
    Form1 f(env.ctx);
    f.Form_Load();
    // The data folder is the run folder with a trailing slash.
    QCOMPARE(env.m.chemin, env.dir.path() + u'/');
    QCOMPARE(env.m.titreApplication, QStringLiteral("Sentello"));
    QVERIFY(!env.exists(QStringLiteral("ips_anc.txt")));
    // An empty list file is created. There is no backup because there was no list to copy.
    QCOMPARE(env.read(QStringLiteral("ips.txt")), QByteArray());
    QCOMPARE(env.read(QStringLiteral("ips.log")), startLine);
    QCOMPARE(control<HostTableModel>(f, "listModel")->rowCount(), 0);
    // "Mettre à jour maintenant" stays disabled after a first start.
    QVERIFY(!control<QAction>(f, "maj_ttdesuite")->isEnabled());
    QVERIFY(env.boxes.shown.isEmpty());
    // The date is read before the time.
    QCOMPARE(env.clock.dateReads, 1);
    QCOMPARE(env.clock.timeReads, 1);
}

// A store whose pages after the first dd overwrote: found when the window
// has its data folder, off the window thread, and told once in a box; the
// file is left as it was.
void TestMainWindow::damagedStoreIsToldOnceAtLoad()
{
    TestEnv env;
    {
        // The inner block closes the store before its file is measured and damaged.
        ResultStore store(env.dir.path() + u'/');
        for (int i = 0; i < 6; ++i)
            QCOMPARE(store.write(1797170400000 + i * 180000,
                                 {{QStringLiteral("192.0.2.1"), QStringLiteral("A"), {monitor::State::Up, false, 4}}}),
                     MaybeStoreError());
    }
    const QString db = env.path(QStringLiteral("sentello.db"));
    // The test counts the file in 16 384-byte pages and needs more than three, so that damage from
    // page 1 to the last leaves page 0 whole.
    const qint64 pages = QFileInfo(db).size() / 16384;
    QVERIFY(pages > 3);
    QVERIFY(damagePages(db, 1, pages - 1));
    // The damaged bytes are kept to prove the load leaves the file unchanged.
    const QByteArray damaged = env.read(QStringLiteral("sentello.db"));

    Form1 f(env.ctx);
    f.Form_Load();
    // QTRY_COMPARE is needed because the store is checked off the window thread, so the box
    // arrives after Form_Load returns.
    QTRY_COMPARE(env.boxes.shown.size(), 1);
    const ShownBox &box = env.boxes.shown.first();
    QVERIFY2(box.text.startsWith(QStringLiteral("Résultats des vérifications non enregistrés : %1 est endommagé")
                                     .arg(db)),
             qPrintable(box.text));
    QCOMPARE(box.icon, BoxIcon::Warning);
    QCOMPARE(env.read(QStringLiteral("sentello.db")), damaged);
}

// The list mixes CRLF and LF endings, a Latin-1 é, a ";" line, a line with no semicolon and a last
// line with no ending.
void TestMainWindow::firstStartWithListCopiesItExactly()
{
    TestEnv env;
    // Lines the load rejects are copied too.
    const QByteArray list = "10.0.0.1;Routeur\r\n;\r\n10.0.0.2;Serveur \xE9t\xE9\nbad line\r\nz;after";
    env.write(QStringLiteral("ips.txt"), list);
    env.write(QStringLiteral("ips_anc.txt"), "old backup\r\n");
    env.write(QStringLiteral("ips.log"), "previous line\r\n");
    Form1 f(env.ctx);
    f.Form_Load();
    // The old backup is replaced by a byte-for-byte copy of the list.
    QCOMPARE(env.read(QStringLiteral("ips_anc.txt")), list);
    QCOMPARE(env.read(QStringLiteral("ips.txt")), list);
    QCOMPARE(env.read(QStringLiteral("ips.log")), "previous line\r\n" + startLine);
    // The load stops at "bad line", so "z;after" never arrives and the ";" line adds no row.
    QCOMPARE(tableTexts(f), (QStringList{"ip_0|10.0.0.1|Routeur||", "ip_1|10.0.0.2|Serveur été||"}));
    // Two loaded hosts plus the element of the faulty line make three.
    QCOMPARE(env.m.tab_ip.size(), 3);   // the faulty line's element stays
    QCOMPARE(env.boxes.summary(),
             (QStringList{"Erreur n°5 (Argument ou appel de procédure incorrect) dans la procédure "
                          "Form_Load de Feuille Form1 | Erreur ! | critical | ok"}));
}

// After a load, no child widget takes focus from the Tab key.
void TestMainWindow::firstStartClearsTabStops()
{
    TestEnv env;
    Form1 f(env.ctx);
    f.Form_Load();
    for (QWidget *w : f.findChildren<QWidget *>())
        QVERIFY2(!(w->focusPolicy() & Qt::TabFocus), qPrintable(w->objectName()));
}

// A first load, then a reload set up the way the editor leaves things: new list, log removed,
// edition_en_cours set, table and list emptied.
void TestMainWindow::reloadPath()
{
    TestEnv env;
    env.write(QStringLiteral("ips.txt"), "10.0.0.1;a\r\n");
    Form1 f(env.ctx);
    QAction *const maj_ttdesuite = control<QAction>(f, "maj_ttdesuite");
    f.Form_Load();
    const QByteArray backup = env.read(QStringLiteral("ips_anc.txt"));
    maj_ttdesuite->setEnabled(true);
    // The action is enabled and a state is set so the test can see that the reload turns them
    // back.
    env.m.tab_ip[0].etat = QStringLiteral("ok");

    // What the editor does when it closes, after a change to the list.
    env.write(QStringLiteral("ips.txt"), "10.0.0.9;b\r\n10.0.0.8;c\r\n");
    QFile::remove(env.path(QStringLiteral("ips.log")));
    env.m.edition_en_cours = true;
    control<HostTableModel>(f, "listModel")->clear();
    env.m.effacerListe();
    f.Form_Load();

    // The backup still holds the first list, so a reload under edition_en_cours does not copy the
    // list again.
    QCOMPARE(env.read(QStringLiteral("ips_anc.txt")), backup);
    QVERIFY(env.exists(QStringLiteral("ips.log")));
    QCOMPARE(env.read(QStringLiteral("ips.log")), QByteArray());   // created again, no start line
    QVERIFY(!maj_ttdesuite->isEnabled());
    QCOMPARE(tableTexts(f), (QStringList{"ip_0|10.0.0.9|b||", "ip_1|10.0.0.8|c||"}));
    QVERIFY(env.m.tab_ip[0].etat.isEmpty());
}

void TestMainWindow::unwritableLogShowsOneBoxAndLoadsNothing()
{
    TestEnv env;
    env.write(QStringLiteral("ips.txt"), "10.0.0.1;a\r\n");
    // A folder in place of the log: it can be neither created nor appended to, even by root.
    QVERIFY(QDir(env.dir.path()).mkdir(QStringLiteral("ips.log")));
    Form1 f(env.ctx);
    f.Form_Load();
    QCOMPARE(env.boxes.shown.size(), 1);
    QVERIFY(env.boxes.shown[0].text.startsWith(QStringLiteral("Erreur n°")));
    QVERIFY(env.boxes.shown[0].text.endsWith(QStringLiteral(") dans la procédure Form_Load de Feuille Form1")));
    QCOMPARE(env.boxes.shown[0].title, QStringLiteral("Erreur !"));
    QCOMPARE(env.boxes.shown[0].icon, BoxIcon::Critical);
    QCOMPARE(control<HostTableModel>(f, "listModel")->rowCount(), 0);
    QVERIFY(env.m.tab_ip.isEmpty());
}

// Each row holds the list, the exact box text and the table row count the load reaches before
// failing.
void TestMainWindow::loadErrorsShowTheirBox_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("rows");
    QByteArray big;
    // 32 769 lines, one more than the table keeps: the load overflows and stops at 32 768 rows.
    for (int i = 0; i < 32769; ++i)
        big += "h" + QByteArray::number(i) + ";d\r\n";
    // With no semicolon on the second line, only the first row is loaded.
    QTest::newRow("no semicolon") << QByteArray("a;1\r\nlonely\r\nb;2\r\n")
        << "Erreur n°5 (Argument ou appel de procédure incorrect) dans la procédure Form_Load de Feuille Form1" << 1;
    QTest::newRow("32769 lines") << big
        << "Erreur n°6 (Dépassement de capacité) dans la procédure Form_Load de Feuille Form1" << 32768;
}

void TestMainWindow::loadErrorsShowTheirBox()
{
    QFETCH(QByteArray, list);
    TestEnv env;
    env.write(QStringLiteral("ips.txt"), list);
    Form1 f(env.ctx);
    HostTableModel *const listModel = control<HostTableModel>(f, "listModel");
    f.Form_Load();
    QCOMPARE(env.boxes.shown.size(), 1);
    QTEST(env.boxes.shown[0].text, "box");
    QCOMPARE(env.boxes.shown[0].title, QStringLiteral("Erreur !"));
    QTEST(listModel->rowCount(), "rows");
    // Rows are numbered from ip_0, whatever line the load stopped at.
    QCOMPARE(listModel->index(0, 0).data(Qt::UserRole).toString(), QStringLiteral("ip_0"));
}

// Each row gives a folder and the data folder expected from it. A separator is added only when
// missing, so "/" stays "/", and spaces are kept.
void TestMainWindow::chemin_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("chemin");
    QTest::newRow("plain") << "/opt/sentello" << "/opt/sentello/";
    QTest::newRow("trailing separator") << "/opt/sentello/" << "/opt/sentello/";
    QTest::newRow("root") << "/" << "/";
    QTest::newRow("blanks") << "/home/a b/mon dossier" << "/home/a b/mon dossier/";
}

void TestMainWindow::chemin()
{
    QFETCH(QString, folder);
    QTEST(startup::dataFolder(folder), "chemin");
}

void TestMainWindow::layoutAtCreationSize()
{
    TestEnv env;
    Form1 f(env.ctx);
    QTreeView *const ListView1 = control<QTreeView>(f, "ListView1");
    QLabel *const Label1 = control<QLabel>(f, "Label1");
    ProgressBarAtScreenRate *const ProgressBar1 = control<ProgressBarAtScreenRate>(f, "ProgressBar1");
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // 647 × 487 pixels is 9705 × 7305 twips. The table starts at 600 and stops 855 short of the
    // bottom.
    setClientSize(f, 647, 487);   // 9705 x 7305 twips
    QCOMPARE(f.twipsOf(ListView1), QRectF(0, 600, 9705, 7305 - 855));
    QCOMPARE(f.twipsOf(Label1), QRectF(120, 7305 - 255, 9495, 255));
    QCOMPARE(f.twipsOf(ProgressBar1), QRectF(120, 7305 - 465, 9705 - 480, 90));
    // Picture1 is centred on the progress bar: its centre is 120 + 9225 / 2 across and 7305 - 465
    // + 45 (the bar's middle) down, less half of 975 × 255.
    QCOMPARE(f.twipsOf(control<QWidget>(f, "Picture1")), QRectF(120 + (9705 - 480) / 2.0 - 487.5, 7305 - 465 + 45 - 127.5, 975, 255));
    // Picture2 is centred in the client area.
    QCOMPARE(f.twipsOf(control<AnalysisPanel>(f, "Picture2")), QRectF((9705 - 8200) / 2.0, (7305 - 4215) / 2.0, 8200, 4215));
    // In pixels the table is 600 / 15 = 40 down and 6450 / 15 = 430 high.
    QCOMPARE(ListView1->geometry(), QRect(0, 40, 647, 430));
    QCOMPARE(Label1->geometry(), QRect(8, 470, 633, 17));
    QCOMPARE(ProgressBar1->geometry(), QRect(8, 456, 615, 6));
}

void TestMainWindow::layoutFollowsWidth()
{
    TestEnv env;
    Form1 f(env.ctx);
    QTreeView *const ListView1 = control<QTreeView>(f, "ListView1");
    QLabel *const Label1 = control<QLabel>(f, "Label1");
    ProgressBarAtScreenRate *const ProgressBar1 = control<ProgressBarAtScreenRate>(f, "ProgressBar1");
    QWidget *const Picture1 = control<QWidget>(f, "Picture1");
    AnalysisPanel *const Picture2 = control<AnalysisPanel>(f, "Picture2");
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    setClientSize(f, 647, 487);
    const QRectF lv = f.twipsOf(ListView1), l1 = f.twipsOf(Label1), pb = f.twipsOf(ProgressBar1);
    const QRectF p1 = f.twipsOf(Picture1), p2 = f.twipsOf(Picture2);
    // Widening by 66 pixels (990 twips) stretches the table and bar by the full 990 and moves each
    // centred picture by 495. Label1 and Command1 stay put.
    setClientSize(f, 647 + 66, 487);   // 990 twips wider
    QCOMPARE(f.twipsOf(ListView1).width(), lv.width() + 990);
    QCOMPARE(f.twipsOf(ProgressBar1).width(), pb.width() + 990);
    QCOMPARE(f.twipsOf(Picture1).left(), p1.left() + 495);
    QCOMPARE(f.twipsOf(Picture2).left(), p2.left() + 495);
    QCOMPARE(f.twipsOf(Label1), l1);
    QCOMPARE(f.twipsOf(control<QPushButton>(f, "Command1")), QRectF(2880, 120, 975, 375));
}

void TestMainWindow::layoutTooLowKeepsLastTableHeight()
{
    TestEnv env;
    Form1 f(env.ctx);
    QTreeView *const ListView1 = control<QTreeView>(f, "ListView1");
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    setClientSize(f, 647, 487);
    // 100 pixels is 1500 twips, leaving a table of 1500 - 855 = 645.
    setClientSize(f, 647, 100);   // 1500 twips: table 645 high
    QCOMPARE(f.twipsOf(ListView1).height(), 645.0);
    // Below 855, the table is not resized, and the controls placed from it follow its old height.
    setClientSize(f, 647, 50);    // 750 twips: below 855, the table keeps its height
    QCOMPARE(f.twipsOf(ListView1).height(), 645.0);
    QCOMPARE(f.twipsOf(control<QLabel>(f, "Label1")).top(), 600.0 + 645);
    QCOMPARE(f.twipsOf(control<ProgressBarAtScreenRate>(f, "ProgressBar1")).top(), 600.0 + 645 - 90 - 120);
    // Picture2 is still centred on the 750 twips: (750 - 4215) / 2 = -1732.5, written as 375 -
    // 2107.5.
    QCOMPARE(f.twipsOf(control<AnalysisPanel>(f, "Picture2")).top(), 375 - 2107.5);
}

// Closing calls endProgram once, hides the loading window it was given and appends the stop line
// after the start line.
void TestMainWindow::closeWritesStopLineAndEnds()
{
    TestEnv env;
    Form1 f(env.ctx);
    int ended = 0;
    f.endProgram = [&] { ++ended; };
    f.Form_Load();
    f.show();
    QWidget loading;
    loading.show();
    f.setLoadingWindow(&loading);
    f.close();
    QCOMPARE(ended, 1);
    QVERIFY(!loading.isVisible());
    QCOMPARE(env.read(QStringLiteral("ips.log")), startLine + stopLine);
}

// After the load, the log is replaced by a folder. Quitting still ends the program once, and no
// box shows for the stop line that cannot be written.
void TestMainWindow::closeEndsEvenWhenStopLineCannotBeWritten()
{
    TestEnv env;
    Form1 f(env.ctx);
    int ended = 0;
    f.endProgram = [&] { ++ended; };
    f.Form_Load();
    QFile::remove(env.path(QStringLiteral("ips.log")));
    QVERIFY(QDir(env.dir.path()).mkdir(QStringLiteral("ips.log")));
    control<QAction>(f, "quitter_mnu")->trigger();
    QCOMPARE(ended, 1);
    QVERIFY(env.boxes.shown.isEmpty());
}

// QTEST_MAIN provides main(). The .moc include serves the Q_OBJECT test class declared in this
// .cpp.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
