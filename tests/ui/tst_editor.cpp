// The host list editor: its window, and the reload of the main table when it
// closes.
#include "hosts/hostlist.h"
#include "hosts/hostlisteditormodel.h"
#include "hosts/hostlistfile.h"
#include "core/startup.h"
#include "core/textfile.h"
#include "tests/support/controls.h"
#include "tests/support/editorfixture.h"
#include "tests/support/fakes.h"
#include "tests/support/filesystems.h"
#include "ui/form1.h"
#include "ui/form2.h"
#include "ui/hosttablemodel.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace editorfixture;

// Qt Test case for the editor window (Form2) and what closing it does to the main window (Form1);
// each test builds its own Fixture, so the fake files, probe answers and message-box answers start
// fresh for every test and every data row.
class EditorTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test; the captions, messages and times compared below are the
    // French ones.
    void initTestCase() { useFrenchLocale(); }

    void window();
    void geometry_data();
    void geometry();
    void tabOrderAndFocus();

    void closingReloadsMainTable_data();
    void closingReloadsMainTable();
    void editorOpenedDuringCheck();
    void checkEndsWhileEditorIsOpen();
    void triggersOpenEditor_data();
    void triggersOpenEditor();
    void editListeOpensModalEditor();
};

void EditorTest::window()
{
    Fixture f;
    // The edit flag is clear until the editor opens, and set while it is open.
    QVERIFY(!f.env.m.edition_en_cours);
    Form2 &editor = f.open(false);
    QVERIFY(f.env.m.edition_en_cours);

    QCOMPARE(editor.objectName(), u"Form2"_s);
    QCOMPARE(editor.windowTitle(), u"Liste des adresses"_s);
    QVERIFY(editor.isModal());
    const Qt::WindowFlags flags = editor.windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // 6840 x 7395 twips, not resizable.
    QCOMPARE(editor.minimumSize(), QSize(456, 493));
    // Equal minimum and maximum sizes keep the window fixed: 6840 / 15 = 456 and 7395 / 15 = 493
    // pixels.
    QCOMPARE(editor.maximumSize(), QSize(456, 493));
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // The frame's centre may be off the available screen area's centre by at most 2 pixels on each
    // axis, allowing for rounding; the failure message prints the offset.
    const QPoint offCentre =
        editor.frameGeometry().center() - editor.screen()->availableGeometry().center();
    QVERIFY2(qAbs(offCentre.x()) <= 2 && qAbs(offCentre.y()) <= 2,
             qPrintable(u"%1,%2"_s.arg(offCentre.x()).arg(offCentre.y())));

    QCOMPARE(editor.Label1->text(), u"IP :"_s);
    QCOMPARE(editor.Label2->text(), u"Description :"_s);
    QCOMPARE(editor.Command1->text(), u"Ajouter"_s);
    QCOMPARE(editor.Command3->text(), u"Modif."_s);
    QCOMPARE(editor.Command2->text(), u"Supprimer"_s);
    QCOMPARE(editor.Command4->text(), u"Retour"_s);
    QVERIFY(editor.Command1->isDefault());
    for (QLineEdit *box : {editor.Text1, editor.Text2, editor.Text3})
        QVERIFY(box->text().isEmpty());

    QCOMPARE(editor.List1->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(editor.List1->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(editor.List1->selectionModel()->selectedRows().isEmpty());
    const QFont font = editor.List1->font();
    QCOMPARE(font.family(), u"Courier New"_s);
    QCOMPARE(font.pointSizeF(), 8.25);
    const QFontMetrics metrics(font);
    // Equal widths for narrow and wide letters show the font is fixed-pitch, which the tab
    // alignment checked below relies on.
    QCOMPARE(metrics.horizontalAdvance(u"iiii"_s), metrics.horizontalAdvance(u"WWWW"_s));
    // Tabs are drawn as blanks to the next 8-character stop, so the
    // descriptions start in one column whatever the address's length.
    const QAbstractItemDelegate *delegate = editor.List1->itemDelegate();
    const auto *styled = qobject_cast<const QStyledItemDelegate *>(delegate);
    QVERIFY(styled);
    QCOMPARE(styled->displayText(headingRow, QLocale()),
             u"Adresse IP"_s + QString(22, u' ') + u"Description"_s);
    QCOMPARE(styled->displayText(u"10.0.0.1\t\t\tx"_s, QLocale()), u"10.0.0.1"_s + QString(24, u' ') + u"x"_s);
    QCOMPARE(styled->displayText(u"192.168.100.200\t\t\tx"_s, QLocale()),
             u"192.168.100.200"_s + QString(17, u' ') + u"x"_s);
}

void EditorTest::geometry_data()
{
    // Each row names a child control of the editor and gives its rectangle in twips.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRectF>("twips");
    QTest::newRow("Label1") << u"Label1"_s << QRectF(120, 120, 375, 255);
    QTest::newRow("Label2") << u"Label2"_s << QRectF(2040, 120, 975, 255);
    QTest::newRow("Text1") << u"Text1"_s << QRectF(480, 120, 1455, 285);
    QTest::newRow("Text2") << u"Text2"_s << QRectF(3000, 120, 1455, 285);
    QTest::newRow("Command1") << u"Command1"_s << QRectF(4680, 120, 855, 255);
    QTest::newRow("List1") << u"List1"_s << QRectF(120, 600, 6615, 5910);
    QTest::newRow("Text3") << u"Text3"_s << QRectF(120, 6600, 4455, 285);
    QTest::newRow("Command3") << u"Command3"_s << QRectF(4680, 6600, 735, 255);
    QTest::newRow("Command2") << u"Command2"_s << QRectF(5520, 6600, 1215, 255);
    QTest::newRow("Command4") << u"Command4"_s << QRectF(5280, 6960, 1455, 375);
}

void EditorTest::geometry()
{
    QFETCH(QString, name);
    QFETCH(QRectF, twips);
    Fixture f;
    Form2 &editor = f.open();
    const QWidget *control = editor.findChild<QWidget *>(name);
    QVERIFY(control);
    // The control must sit directly on the editor, so that its geometry is in the editor's
    // coordinates.
    QCOMPARE(control->parentWidget(), &editor);
    // twipsOf must return the exact twips, while the pixel geometry is each value divided by 15
    // and rounded; for Label1, 120, 120, 375, 255 becomes 8, 8, 25, 17.
    QCOMPARE(editor.twipsOf(control), twips);
    const QRect pixels(qRound(twips.left() / 15), qRound(twips.top() / 15),
                       qRound(twips.width() / 15), qRound(twips.height() / 15));
    QCOMPARE(control->geometry(), pixels);
}

void EditorTest::tabOrderAndFocus()
{
    Fixture f;
    Form2 &editor = f.open();
    editor.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    // When the editor is activated, focus starts in Text1.
    QCOMPARE(QApplication::focusWidget(), editor.Text1);

    // Text1 also ends the list, so the last Tab press checks the wrap from Command4 back to Text1;
    // the loop makes eight presses for nine entries.
    const QList<QWidget *> order{editor.Text1, editor.Text2, editor.Command1, editor.List1,
                                 editor.Text3, editor.Command3, editor.Command2,
                                 editor.Command4, editor.Text1};
    for (qsizetype i = 0; i + 1 < order.size(); ++i) {
        QCOMPARE(QApplication::focusWidget(), order.at(i));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(QApplication::focusWidget(), editor.Text1);
}

void EditorTest::closingReloadsMainTable_data()
{
    // Each row names one way of closing the editor; all three must lead to the same reload.
    QTest::addColumn<QString>("way");
    QTest::newRow("Retour") << u"Retour"_s;
    QTest::newRow("Esc") << u"Esc"_s;
    QTest::newRow("close box") << u"close box"_s;
}

void EditorTest::closingReloadsMainTable()
{
    QFETCH(QString, way);
    // Two entries with CRLF line ends, the starting content of ips.txt.
    const QByteArray before = latin1("10.0.0.1;Routeur\r\n10.0.0.2;Serveur\r\n");
    Fixture f(&before);
    f.form1 = std::make_unique<Form1>(f.env.ctx);
    f.form1->Form_Load();
    QCOMPARE(control<HostTableModel>(*f.form1, "listModel")->totalRows(), 2);
    // After Form_Load the log and the backup copy exist; both are kept so the test can show that
    // the reload later leaves them alone.
    const QByteArray logAfterStart = f.env.read(u"ips.log"_s);
    const QByteArray backup = f.env.read(u"ips_anc.txt"_s);
    QCOMPARE(backup, before);

    // A check has run: both machines have a state and a time.
    f.env.probe.results = {{u"10.0.0.1"_s, u"ok"_s}, {u"10.0.0.2"_s, u"erreur"_s}};
    f.form1->actu();
    QVERIFY(waitForCheck(*f.form1));
    QCOMPARE(f.env.m.tab_ip.at(0).etat, u"ok"_s);
    QCOMPARE(f.env.m.tab_ip.at(1).etat, u"erreur"_s);
    // The table shows the state in capitals, so "erreur" is listed as "ERREUR".
    QCOMPARE(control<HostTableModel>(*f.form1, "listModel")->row(1).statut, u"ERREUR"_s);
    QVERIFY(!control<HostTableModel>(*f.form1, "listModel")->row(1).temps.isEmpty());
    const QByteArray logAfterCheck = f.env.read(u"ips.log"_s);
    // Kept so the test can show that closing the editor advances the list generation.
    const quint64 generation = f.env.m.generationListe;

    bool sawEditorOpen = false;
    f.env.boxes.shown.clear();
    // edit_liste_Click does not return while the modal editor is open, so the editing is queued on
    // a zero timer and runs inside the editor's own event loop.
    QTimer::singleShot(0, [&] {
        auto *editor = qobject_cast<Form2 *>(QApplication::activeModalWidget());
        QVERIFY(editor);
        // Read from inside the dialog, so the flag must already be set there.
        sawEditorOpen = f.env.m.edition_en_cours;
        editor->Text1->setText(u"10.0.0.3"_s);
        editor->Text2->setText(u"Imprimante"_s);
        editor->Command1_Click();
        if (way == u"Retour")
            QTest::mouseClick(editor->Command4, Qt::LeftButton);
        else if (way == u"Esc")
            QTest::keyClick(editor->List1, Qt::Key_Escape);
        else
            editor->close();
    });
    f.form1->edit_liste_Click();

    QVERIFY(sawEditorOpen);
    QVERIFY(!f.env.m.edition_en_cours);
    QVERIFY(f.env.m.generationListe > generation);
    // Closing shows no message box, and the editor is deleted rather than just hidden.
    QVERIFY(f.env.boxes.shown.isEmpty());
    QVERIFY(f.form1->findChildren<Form2 *>().isEmpty());

    // The table holds the file's machines, every state forgotten.
    const QStringList ips{u"10.0.0.1"_s, u"10.0.0.2"_s, u"10.0.0.3"_s};
    const QStringList descs{u"Routeur"_s, u"Serveur"_s, u"Imprimante"_s};
    QCOMPARE(f.env.m.tab_ip.size(), 3);
    HostTableModel &table = *control<HostTableModel>(*f.form1, "listModel");
    QCOMPARE(table.totalRows(), 3);
    QCOMPARE(table.rowCount(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(f.env.m.tab_ip.at(i).ip, ips.at(i));
        QCOMPARE(f.env.m.tab_ip.at(i).desc, descs.at(i));
        QVERIFY(f.env.m.tab_ip.at(i).etat.isEmpty());
        // Row keys follow the row order: ip_0, ip_1, ip_2.
        QCOMPARE(table.row(i).key, u"ip_%1"_s.arg(i));
        QCOMPARE(table.index(i, HostTableModel::IP).data().toString(), ips.at(i));
        QCOMPARE(table.index(i, HostTableModel::Description).data().toString(), descs.at(i));
        QVERIFY(table.index(i, HostTableModel::Statut).data().toString().isEmpty());
        QVERIFY(table.index(i, HostTableModel::Temps).data().toString().isEmpty());
    }
    // The reload path: no start line, the backup untouched.
    QCOMPARE(f.env.read(u"ips.log"_s), logAfterCheck);
    QCOMPARE(f.env.read(u"ips_anc.txt"_s), backup);

    // The next check logs no change even though both states differ now.
    f.env.probe.results = {{u"10.0.0.1"_s, u"erreur"_s}, {u"10.0.0.2"_s, u"ok"_s}};
    f.env.probe.probed.clear();
    f.form1->actu();
    QVERIFY(waitForCheck(*f.form1));
    // The added machine is probed too, in file order, which shows that the reloaded table is the
    // one being checked.
    QCOMPARE(f.env.probe.probed, ips);
    QCOMPARE(f.env.m.tab_ip.at(0).etat, u"erreur"_s);
    // Each state went from empty to a value, which does not count as a change, so the log gains
    // nothing; it still begins with the lines written at load.
    QCOMPARE(f.env.read(u"ips.log"_s), logAfterCheck);
    QVERIFY(logAfterCheck.startsWith(logAfterStart));
}

void EditorTest::editorOpenedDuringCheck()
{
    const QByteArray before = latin1("10.0.0.1;A\r\n10.0.0.2;B\r\n");
    Fixture f(&before);
    f.form1 = std::make_unique<Form1>(f.env.ctx);
    f.form1->Form_Load();
    f.form1->actu();   // both machines "ok" now
    QVERIFY(waitForCheck(*f.form1));
    const QByteArray log = f.env.read(u"ips.log"_s);
    // "Label1" here is the main window's status label, not the editor's.
    QLabel *const status = control<QLabel>(*f.form1, "Label1");
    QCOMPARE(status->text(), u"Changements lors de la dernière MAJ : 0 - 2 adresses  ---> à 14:05:33"_s);
    // The fake clock moves forward so the interruption message below carries a time different from
    // the earlier check.
    f.env.clock.time = QTime(14, 20, 7);

    // During the first machine's probe of the next check, the operator opens
    // the editor, removes the first machine and closes it again.
    f.env.probe.results = {{u"10.0.0.1"_s, u"erreur"_s}, {u"10.0.0.2"_s, u"erreur"_s}};
    f.env.probe.probed.clear();
    bool edited = false;
    // onProbe is called for every probe; the flag makes only the first call open the editor, since
    // the hook would otherwise fire again for the next machine.
    f.env.probe.onProbe = [&](const QString &) {
        if (edited)
            return;
        edited = true;
        // Queued for the same reason as in closingReloadsMainTable: the modal editor blocks inside
        // edit_liste_Click, which here is itself called from within the probe.
        QTimer::singleShot(0, [&] {
            auto *editor = qobject_cast<Form2 *>(QApplication::activeModalWidget());
            QVERIFY(editor);
            // Row 2 is the first entry, below the two heading rows; the Yes answer confirms its
            // deletion.
            select(*editor, 2);
            f.env.boxes.answers = {BoxAnswer::Yes};
            editor->Command2_Click();
            editor->Command4_Click();
        });
        f.form1->edit_liste_Click();
    };
    f.form1->actu();
    QVERIFY(waitForCheck(*f.form1));

    QVERIFY(edited);
    QVERIFY(!f.env.m.edition_en_cours);
    QCOMPARE(f.ipsTxt(), latin1("10.0.0.2;B\r\n"));
    // The check stopped with its table gone; the reloaded table stands.
    QCOMPARE(f.env.probe.probed, QStringList{u"10.0.0.1"_s});
    QCOMPARE(f.env.m.tab_ip.size(), 1);
    QVERIFY(f.env.m.tab_ip.at(0).etat.isEmpty());
    QCOMPARE(control<HostTableModel>(*f.form1, "listModel")->totalRows(), 1);
    QCOMPARE(control<HostTableModel>(*f.form1, "listModel")->row(0).ip, u"10.0.0.2"_s);
    QVERIFY(control<HostTableModel>(*f.form1, "listModel")->row(0).statut.isEmpty());
    // Nothing is logged for the interrupted check, even though both states would have changed.
    QCOMPARE(f.env.read(u"ips.log"_s), log);
    // The summary of the check before is not left looking like this one's.
    QCOMPARE(status->text(), u"Vérification interrompue par la modification de la liste à 14:20:07"_s);
}

// A check never waits for the editor: one under way when it opens ends,
// logs its changes and is reported while the editor stays open.
void EditorTest::checkEndsWhileEditorIsOpen()
{
    const QByteArray before = latin1("10.0.0.1;A\r\n10.0.0.2;B\r\n");
    Fixture f(&before);
    f.form1 = std::make_unique<Form1>(f.env.ctx);
    f.form1->Form_Load();
    f.form1->actu();   // both machines "ok" now
    QVERIFY(waitForCheck(*f.form1));
    const QByteArray log = f.env.read(u"ips.log"_s);

    // hold keeps each probe pending until the test replies, so the check is still running when the
    // editor opens.
    f.env.probe.hold = true;
    f.form1->actu();
    QTRY_COMPARE(f.env.probe.waiting.size(), 2);
    int completedWhileOpen = 0;
    // Counts only the completions that happen while the edit flag is set.
    connect(f.form1.get(), &Form1::checkCompleted, this, [&] {
        if (f.env.m.edition_en_cours)
            ++completedWhileOpen;
    });
    bool endedWhileOpen = false;
    QByteArray logWhileOpen;
    QTimer::singleShot(0, [&] {
        auto *editor = qobject_cast<Form2 *>(QApplication::activeModalWidget());
        QVERIFY(editor);
        // The replies are given out of file order.
        f.env.probe.reply(u"10.0.0.2"_s, u"ok"_s);
        f.env.probe.reply(u"10.0.0.1"_s, u"erreur"_s);
        // It answered last time: asked once more before it counts as silent.
        QTRY_COMPARE(f.env.probe.waiting.size(), 1);
        f.env.probe.reply(u"10.0.0.1"_s, u"erreur"_s);
        // waitForCheck runs inside the editor's modal loop, so a true result with the flag still
        // set means the check ended while the editor was open.
        endedWhileOpen = waitForCheck(*f.form1) && f.env.m.edition_en_cours;
        logWhileOpen = f.env.read(u"ips.log"_s);
        editor->Command4_Click();
    });
    f.form1->edit_liste_Click();

    QVERIFY(endedWhileOpen);
    QCOMPARE(completedWhileOpen, 1);
    QVERIFY(logWhileOpen.startsWith(log));
    const QByteArray added = logWhileOpen.mid(log.size());
    QCOMPARE(added.count("\r\n"), 1);
    QVERIFY2(added.contains("IP: 10.0.0.1 (A) Change de ok \xE0 erreur"), added.constData());
    QVERIFY(!f.env.m.edition_en_cours);
}

void EditorTest::triggersOpenEditor_data()
{
    QTest::addColumn<QString>("trigger");
    // The rows are the menu action, its shortcut, the pop-up menu's action and a double-click at
    // (20, 20) in the main list's viewport.
    QTest::newRow("Editer la liste") << u"menu"_s;
    QTest::newRow("Ctrl+E") << u"Ctrl+E"_s;
    QTest::newRow("pop-up entry") << u"pop-up"_s;
    QTest::newRow("double-click") << u"double-click"_s;
}

void EditorTest::triggersOpenEditor()
{
    QFETCH(QString, trigger);
    Fixture f;
    f.form1 = std::make_unique<Form1>(f.env.ctx);
    f.form1->Form_Load();
    f.form1->show();
    f.form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.form1.get()));

    QString opened;
    QTimer::singleShot(0, [&] {
        // If no editor appears, opened stays empty and the comparison below fails; Command4 closes
        // the editor so the trigger can return.
        if (auto *editor = qobject_cast<Form2 *>(QApplication::activeModalWidget())) {
            opened = editor->windowTitle();
            editor->Command4_Click();
        }
    });
    if (trigger == u"menu")
        control<QAction>(*f.form1, "edit_liste")->trigger();
    else if (trigger == u"Ctrl+E")
        QTest::keyClick(f.form1.get(), Qt::Key_E, Qt::ControlModifier);
    else if (trigger == u"pop-up")
        control<QAction>(*f.form1, "edit_mnu_liste")->trigger();
    else
        QTest::mouseDClick(control<QTreeView>(*f.form1, "ListView1")->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(opened, u"Liste des adresses"_s);
    QVERIFY(!f.env.m.edition_en_cours);
}

void EditorTest::editListeOpensModalEditor()
{
    Fixture f;
    f.form1 = std::make_unique<Form1>(f.env.ctx);
    f.form1->Form_Load();
    f.form1->show();
    int opened = 0;
    QTimer::singleShot(0, [&] {
        auto *editor = qobject_cast<Form2 *>(QApplication::activeModalWidget());
        QVERIFY(editor);
        ++opened;
        QVERIFY(editor->isVisible());
        // The main window is the editor's parent.
        QCOMPARE(editor->parentWidget(), f.form1.get());
        // A second request while it is open opens nothing more.
        f.form1->edit_liste_Click();
        // There is still only one Form2 child, because the second click returned without opening
        // another.
        QCOMPARE(f.form1->findChildren<Form2 *>().size(), 1);
        editor->Command4_Click();
    });
    f.form1->edit_liste_Click();
    QCOMPARE(opened, 1);
    // Once the editor has closed, no modal window is left.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

QTEST_MAIN(EditorTest)
#include "tst_editor.moc"
