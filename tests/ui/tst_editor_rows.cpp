// The host list editor's rows: what it shows for ips.txt, and the entries
// added, changed and deleted through it, each saved at once.
#include "hosts/hostlist.h"
#include "hosts/hostlisteditormodel.h"
#include "hosts/hostlistfile.h"
#include "core/startup.h"
#include "core/textfile.h"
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

// Qt Test case for the editor's list rows and for ips.txt: the fixture gives the file its starting
// bytes, opens the editor and returns the file through ipsTxt, so each step can be checked on
// disk. Rows 0 and 1 are the heading and underline rows, and entries start at row 2.
class EditorRowsTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test; the expected messages are the French ones.
    void initTestCase() { useFrenchLocale(); }

    void conversions_data();
    void conversions();
    void roundTrip_data();
    void roundTrip();
    void noFileShowsHeadingsOnly();

    void ajouter_data();
    void ajouter();
    void emptyEntryGoneAtNextOpening();
    void addressWithSemicolonReadByMainWindow();
    void enterRunsAjouter_data();
    void enterRunsAjouter();

    void selectionFillsText3();
    void modif_data();
    void modif();
    void supprimer();
    void supprimerEmptiesText3_data();
    void supprimerEmptiesText3();
    void supprimerOnHeadingRow();
    void deleteKeyRunsSupprimer();
};

void EditorRowsTest::conversions_data()
{
    // fileLine is a line of ips.txt, and row is its list form, with each ';' turned into sep.
    QTest::addColumn<QString>("fileLine");
    QTest::addColumn<QString>("row");
    QTest::newRow("entry") << u"10.0.0.1;Routeur"_s << u"10.0.0.1"_s + sep + u"Routeur"_s;
    QTest::newRow("two ;") << u"10.0.0.1;Serveur;salle 2"_s
                           << u"10.0.0.1"_s + sep + u"Serveur"_s + sep + u"salle 2"_s;
    QTest::newRow("no ;") << u"10.0.0.1"_s << u"10.0.0.1"_s;
    QTest::newRow("empty description") << u"10.0.0.1;"_s << u"10.0.0.1"_s + sep;
    QTest::newRow("only ;") << u";"_s << sep;
    // Two ';' in a row give two separators with nothing between them.
    QTest::newRow(";; together") << u"a;;b"_s << u"a"_s + sep + sep + u"b"_s;
    // Blanks around the address and the description are kept in both directions.
    QTest::newRow("blanks kept") << u" 10.0.0.1 ; x "_s << u" 10.0.0.1 "_s + sep + u" x "_s;
    QTest::newRow("accents") << u"10.0.0.2;Café € ÿ"_s << u"10.0.0.2"_s + sep + u"Café € ÿ"_s;
}

void EditorRowsTest::conversions()
{
    QFETCH(QString, fileLine);
    QFETCH(QString, row);
    // Both directions must hold for every row, so the conversion loses nothing either way.
    QCOMPARE(hostlistfile::toRow(fileLine), row);
    QCOMPARE(hostlistfile::toFileForm(row), fileLine);
    // Runs of three tabs are taken from the left, without overlap.
    QCOMPARE(hostlistfile::toFileForm(u"a\t\t\t\tb"_s), u"a;\tb"_s);
    QCOMPARE(hostlistfile::toFileForm(u"\t\t\t\t\t\t\t\t"_s), u";;\t\t"_s);
}

void EditorRowsTest::roundTrip_data()
{
    // before is the starting ips.txt, entryRows the list rows under the headings, and after the
    // file once a save has run.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("entryRows");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("; in description")
        << latin1("10.0.0.1;Serveur;salle 2\r\n")
        << QStringList{u"10.0.0.1"_s + sep + u"Serveur"_s + sep + u"salle 2"_s}
        << latin1("10.0.0.1;Serveur;salle 2\r\n");
    QTest::newRow("line without ;")
        << latin1("10.0.0.1;A\r\nimprimante-hall\r\n")
        << QStringList{u"10.0.0.1"_s + sep + u"A"_s, u"imprimante-hall"_s}
        << latin1("10.0.0.1;A\r\nimprimante-hall\r\n");
    QTest::newRow("Windows-1252 accents")
        << latin1("10.0.0.2;Caf\xe9 \x80 \xff \x81\r\n")
        << QStringList{u"10.0.0.2"_s + sep + u"Café € ÿ \u0081"_s}
        << latin1("10.0.0.2;Caf\xe9 \x80 \xff \x81\r\n");
    // Lines of one character or none ("", ";", "x") are not loaded, so the next save drops them; a
    // longer line without ';' is kept.
    QTest::newRow("short lines vanish")
        << latin1("\r\n;\r\nx\r\n10.0.0.1;A\r\n\r\n")
        << QStringList{u"10.0.0.1"_s + sep + u"A"_s}
        << latin1("10.0.0.1;A\r\n");
    // A save ends every line with CRLF, including the last line, which had none.
    QTest::newRow("last line without line end")
        << latin1("10.0.0.1;A\r\n10.0.0.2;B")
        << QStringList{u"10.0.0.1"_s + sep + u"A"_s, u"10.0.0.2"_s + sep + u"B"_s}
        << latin1("10.0.0.1;A\r\n10.0.0.2;B\r\n");
    // Blanks stay where they are and the repeated line appears twice, so nothing is trimmed or
    // merged.
    QTest::newRow("blanks and duplicates")
        << latin1(" 10.0.0.1 ;x \r\n 10.0.0.1 ;x \r\n")
        << QStringList{u" 10.0.0.1 "_s + sep + u"x "_s, u" 10.0.0.1 "_s + sep + u"x "_s}
        << latin1(" 10.0.0.1 ;x \r\n 10.0.0.1 ;x \r\n");
    // A 40000-byte description checks that a long line is neither cut nor split.
    const QByteArray longDesc(40000, 'd');
    QTest::newRow("very long line")
        << QByteArray("10.0.0.1;" + longDesc + "\r\n")
        << QStringList{u"10.0.0.1"_s + sep + QString::fromLatin1(longDesc)}
        << QByteArray("10.0.0.1;" + longDesc + "\r\n");
    // Tabs of the file's own are not mistaken for a separator.
    QTest::newRow("tabs in description")
        << latin1("10.0.0.1;a\t\t\tb\r\n")
        << QStringList{u"10.0.0.1"_s + sep + u"a\t\t\tb"_s}
        << latin1("10.0.0.1;a\t\t\tb\r\n");
}

void EditorRowsTest::roundTrip()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, entryRows);
    QFETCH(QByteArray, after);
    Fixture f(&before);
    Form2 &editor = f.open();
    // The two heading rows come first, then one row for each loaded entry.
    QCOMPARE(rows(editor), QStringList({headingRow, underlineRow}) + entryRows);
    QCOMPARE(f.ipsTxt(), before);   // opening writes nothing

    // Selecting each entry shows its file form, which comes back unchanged.
    const QStringList lines = textfile::splitLines(textfile::decode(after));
    for (int i = 0; i < lines.size(); ++i) {
        // Entry i sits at row i + 2, below the two heading rows.
        select(editor, i + 2);
        QCOMPARE(editor.Text3->text(), lines.at(i));
    }

    // "Modif." on the heading row changes the screen only, and saves.
    select(editor, 0);
    // The save that follows writes only the entries, so the file becomes after, even though the
    // row changed was the heading.
    editor.Text3->setText(u"Adresse IP;Description"_s);
    editor.Command3_Click();
    QCOMPARE(f.ipsTxt(), after);
    // None of these steps shows a message box.
    QVERIFY(f.env.boxes.shown.isEmpty());
}

void EditorRowsTest::noFileShowsHeadingsOnly()
{
    Fixture f;
    Form2 &editor = f.open();
    QCOMPARE(rows(editor), QStringList({headingRow, underlineRow}));
    // Opening with no file shows only the headings and does not create ips.txt.
    QVERIFY(!f.env.exists(u"ips.txt"_s));
}

void EditorRowsTest::ajouter_data()
{
    // When hasFile is false there is no ips.txt at the start, and before is ignored.
    QTest::addColumn<bool>("hasFile");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("desc");
    QTest::addColumn<QString>("newRow");
    QTest::addColumn<QByteArray>("after");

    // Adding when there is no file creates it with the one line.
    QTest::newRow("no ips.txt") << false << QByteArray() << u"10.0.0.5"_s << u"Imprimante"_s
                                << u"10.0.0.5"_s + sep + u"Imprimante"_s
                                << latin1("10.0.0.5;Imprimante\r\n");
    QTest::newRow("appended") << true << latin1("10.0.0.1;A\r\n") << u"10.0.0.5"_s
                              << u"Poste à l'accueil"_s
                              << u"10.0.0.5"_s + sep + u"Poste à l'accueil"_s
                              << latin1("10.0.0.1;A\r\n10.0.0.5;Poste \xe0 l'accueil\r\n");
    QTest::newRow("empty description") << true << QByteArray() << u"10.0.0.1"_s << QString()
                                       << u"10.0.0.1"_s + sep << latin1("10.0.0.1;\r\n");
    QTest::newRow("both empty") << false << QByteArray() << QString() << QString() << sep
                                << latin1(";\r\n");
    // The address's own ';' goes into the file, so the line reads back as three parts.
    QTest::newRow("; in address") << false << QByteArray() << u"a;b"_s << u"c"_s
                                  << u"a"_s + sep + u"b"_s + sep + u"c"_s << latin1("a;b;c\r\n");
    QTest::newRow("blanks kept") << false << QByteArray() << u" 10.0.0.1 "_s << u" x "_s
                                 << u" 10.0.0.1 "_s + sep + u" x "_s
                                 << latin1(" 10.0.0.1 ; x \r\n");
}

void EditorRowsTest::ajouter()
{
    QFETCH(bool, hasFile);
    QFETCH(QByteArray, before);
    QFETCH(QString, ip);
    QFETCH(QString, desc);
    QFETCH(QString, newRow);
    QFETCH(QByteArray, after);
    Fixture f(hasFile ? &before : nullptr);
    Form2 &editor = f.open();
    const QStringList rowsBefore = rows(editor);
    editor.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    // Focus is put in Text2 so the test can show that the click sends it back to Text1.
    editor.Text2->setFocus();

    editor.Text1->setText(ip);
    editor.Text2->setText(desc);
    QTest::mouseClick(editor.Command1, Qt::LeftButton);

    // The new row is appended after every existing row.
    QCOMPARE(rows(editor), rowsBefore + QStringList{newRow});
    QCOMPARE(f.ipsTxt(), after);
    // Both boxes are emptied and focus returns to Text1, ready for the next entry.
    QVERIFY(editor.Text1->text().isEmpty());
    QVERIFY(editor.Text2->text().isEmpty());
    QCOMPARE(QApplication::focusWidget(), editor.Text1);
    QVERIFY(f.env.boxes.shown.isEmpty());
}

void EditorRowsTest::emptyEntryGoneAtNextOpening()
{
    Fixture f;
    f.open();
    // With both boxes empty, the saved line is ";" alone.
    f.form2->Command1_Click();   // both boxes empty
    // The two headings plus the one empty entry.
    QCOMPARE(rows(*f.form2).size(), 3);
    QCOMPARE(f.ipsTxt(), latin1(";\r\n"));
    f.form2->Command4_Click();

    // ";" is a one-character line, so the next load skips it.
    Form2 &again = f.open();
    QCOMPARE(rows(again), QStringList({headingRow, underlineRow}));
}

void EditorRowsTest::addressWithSemicolonReadByMainWindow()
{
    Fixture f;
    Form2 &editor = f.open();
    editor.Text1->setText(u"a;b"_s);
    editor.Text2->setText(u"c"_s);
    editor.Command1_Click();
    editor.Command4_Click();

    // tab_ip stays empty until load is called; load reads the saved line and splits it at its
    // first ';', so the address is "a" and the description "b;c".
    QVERIFY(f.env.m.tab_ip.isEmpty());
    const hostlist::LoadResult loaded = hostlist::load(f.env.m);
    QVERIFY(!loaded.error);
    QCOMPARE(f.env.m.tab_ip.size(), 1);
    QCOMPARE(f.env.m.tab_ip.at(0).ip, u"a"_s);
    QCOMPARE(f.env.m.tab_ip.at(0).desc, u"b;c"_s);
}

void EditorRowsTest::enterRunsAjouter_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    // Each row gives the focused widget and the key; keypad Enter is checked on the list only.
    QTest::newRow("Text1") << u"Text1"_s << int(Qt::Key_Return);
    QTest::newRow("Text2") << u"Text2"_s << int(Qt::Key_Return);
    QTest::newRow("Text3") << u"Text3"_s << int(Qt::Key_Return);
    QTest::newRow("List1") << u"List1"_s << int(Qt::Key_Return);
    QTest::newRow("List1, keypad Enter") << u"List1"_s << int(Qt::Key_Enter);
}

void EditorRowsTest::enterRunsAjouter()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    const QByteArray before = latin1("10.0.0.1;A\r\n");
    Fixture f(&before);
    Form2 &editor = f.open();
    editor.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    // An entry is selected to show that Enter still adds a line rather than changing the selected
    // one.
    select(editor, 2);
    editor.Text1->setText(u"10.0.0.7"_s);
    editor.Text2->setText(u"Poste 7"_s);
    QWidget *target = editor.findChild<QWidget *>(focus);
    target->setFocus();
    QCOMPARE(QApplication::focusWidget(), target);

    QTest::keyClick(target, Qt::Key(key));
    // The new line is appended, the first entry is untouched, and the editor stays open.
    QCOMPARE(f.ipsTxt(), latin1("10.0.0.1;A\r\n10.0.0.7;Poste 7\r\n"));
    QVERIFY(editor.isVisible());

    // Esc runs "Retour".
    QTest::keyClick(editor.Text1, Qt::Key_Escape);
    QVERIFY(!editor.isVisible());
    QVERIFY(!f.env.m.edition_en_cours);
}

void EditorRowsTest::selectionFillsText3()
{
    const QByteArray before = latin1("10.0.0.1;Serveur;salle 2\r\n10.0.0.2;B\r\n");
    Fixture f(&before);
    Form2 &editor = f.open();
    editor.List1->setFocus();

    // Row 2 shows its line in file form, with both ';' included.
    select(editor, 2);
    QCOMPARE(editor.Text3->text(), u"10.0.0.1;Serveur;salle 2"_s);
    // The Down arrow moves to row 3, and Text3 follows it.
    QTest::keyClick(editor.List1, Qt::Key_Down);
    QCOMPARE(editor.selectedRow(), 3);
    QCOMPARE(editor.Text3->text(), u"10.0.0.2;B"_s);

    // Heading rows, by keyboard or by mouse, leave Text3 as it is.
    select(editor, 2);
    // Up from row 2 lands on the underline row, row 1.
    QTest::keyClick(editor.List1, Qt::Key_Up);
    QCOMPARE(editor.selectedRow(), 1);
    QCOMPARE(editor.Text3->text(), u"10.0.0.1;Serveur;salle 2"_s);
    const QRect headingRect = editor.List1->visualRect(editor.List1->model()->index(0, 0));
    // Clicking the middle of row 0 selects it.
    QTest::mouseClick(editor.List1->viewport(), Qt::LeftButton, {}, headingRect.center());
    QCOMPARE(editor.selectedRow(), 0);
    QCOMPARE(editor.Text3->text(), u"10.0.0.1;Serveur;salle 2"_s);

    // So does a selection cleared.
    editor.List1->selectionModel()->clearSelection();
    QCOMPARE(editor.Text3->text(), u"10.0.0.1;Serveur;salle 2"_s);
}

void EditorRowsTest::modif_data()
{
    QTest::addColumn<int>("row");   // -1: none selected
    QTest::addColumn<QStringList>("rowsAfter");
    QTest::addColumn<QByteArray>("after");

    // The short line in the file shows whether a save ran.
    QTest::newRow("entry") << 3
                           << QStringList{headingRow, underlineRow, u"10.0.0.1"_s + sep + u"A"_s,
                                          u"10.0.0.9"_s + sep + u"Poste 9"_s}
                           << latin1("10.0.0.1;A\r\n10.0.0.9;Poste 9\r\n");
    // "Modif." on row 0 replaces the heading row on screen, and the save that runs writes only the
    // entries, which drops "x" from the file.
    QTest::newRow("heading row")
        << 0
        << QStringList{u"10.0.0.9"_s + sep + u"Poste 9"_s, underlineRow,
                       u"10.0.0.1"_s + sep + u"A"_s, u"10.0.0.2"_s + sep + u"B"_s}
        << latin1("10.0.0.1;A\r\n10.0.0.2;B\r\n");
    // With no row selected nothing changes and no save runs, so "x" is still in the file.
    QTest::newRow("no row selected")
        << -1
        << QStringList{headingRow, underlineRow, u"10.0.0.1"_s + sep + u"A"_s,
                       u"10.0.0.2"_s + sep + u"B"_s}
        << latin1("10.0.0.1;A\r\nx\r\n10.0.0.2;B\r\n");
}

void EditorRowsTest::modif()
{
    QFETCH(int, row);
    QFETCH(QStringList, rowsAfter);
    QFETCH(QByteArray, after);
    // The "x" line is not loaded, so row 3 is the second entry; in the "entry" case that row is
    // replaced on screen and in the file, and the save drops "x".
    const QByteArray before = latin1("10.0.0.1;A\r\nx\r\n10.0.0.2;B\r\n");
    Fixture f(&before);
    Form2 &editor = f.open();
    if (row >= 0)
        select(editor, row);
    editor.Text3->setText(u"10.0.0.9;Poste 9"_s);
    // Command3 is "Modif.".
    QTest::mouseClick(editor.Command3, Qt::LeftButton);

    QCOMPARE(rows(editor), rowsAfter);
    QCOMPARE(f.ipsTxt(), after);
    QVERIFY(f.env.boxes.shown.isEmpty());
}

void EditorRowsTest::supprimer()
{
    const QByteArray before = latin1("10.0.0.1;Serveur;salle 2\r\n10.0.0.2;B\r\n");
    Fixture f(&before);
    Form2 &editor = f.open();
    const QStringList rowsBefore = rows(editor);
    select(editor, 2);

    // Answering No keeps the rows, the file and the selection as they were.
    f.env.boxes.answers = {BoxAnswer::No};
    QTest::mouseClick(editor.Command2, Qt::LeftButton);
    QCOMPARE(f.env.boxes.summary(),
             QStringList{u"Supprimer '10.0.0.1;Serveur;salle 2' ? | Liste des adresses | question | yes/no (yes)"_s});
    QCOMPARE(rows(editor), rowsBefore);
    QCOMPARE(f.ipsTxt(), before);
    QCOMPARE(editor.selectedRow(), 2);

    // The question quotes Text3 as it stands.
    f.env.boxes.shown.clear();
    editor.Text3->setText(u"celle-ci"_s);
    // The deletion follows the selected row, not Text3: row 2, the first entry, is the one
    // removed.
    f.env.boxes.answers = {BoxAnswer::Yes};
    QTest::mouseClick(editor.Command2, Qt::LeftButton);
    QCOMPARE(f.env.boxes.summary(),
             QStringList{u"Supprimer 'celle-ci' ? | Liste des adresses | question | yes/no (yes)"_s});
    QCOMPARE(rows(editor), (QStringList{headingRow, underlineRow, u"10.0.0.2"_s + sep + u"B"_s}));
    QCOMPARE(f.ipsTxt(), latin1("10.0.0.2;B\r\n"));
    // After a deletion no row is selected, so another Supprimer only warns and saves nothing.
    QCOMPARE(editor.selectedRow(), -1);

    f.env.boxes.shown.clear();
    QTest::mouseClick(editor.Command2, Qt::LeftButton);
    QCOMPARE(f.env.boxes.summary(),
             QStringList{u"Aucune ligne sélectionnée ! | Liste des adresses | warning | ok"_s});
    QCOMPARE(f.ipsTxt(), latin1("10.0.0.2;B\r\n"));
}

void EditorRowsTest::supprimerEmptiesText3_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("deleteKey");
    QTest::addColumn<QByteArray>("after");
    // Row 2 is the first entry, row 3 the middle one and row 4 the last of the three.
    QTest::newRow("first entry, button") << 2 << false << latin1("10.0.0.2;B\r\n10.0.0.3;C\r\n");
    QTest::newRow("middle entry, Delete") << 3 << true << latin1("10.0.0.1;A\r\n10.0.0.3;C\r\n");
    QTest::newRow("last entry, button") << 4 << false << latin1("10.0.0.1;A\r\n10.0.0.2;B\r\n");
}

// After a confirmed deletion no row is selected, and the edit box says so:
// it shows neither the deleted entry nor the one that took its place.
void EditorRowsTest::supprimerEmptiesText3()
{
    QFETCH(int, row);
    QFETCH(bool, deleteKey);
    QFETCH(QByteArray, after);
    const QByteArray before = latin1("10.0.0.1;A\r\n10.0.0.2;B\r\n10.0.0.3;C\r\n");
    Fixture f(&before);
    Form2 &editor = f.open();
    editor.List1->setFocus();
    select(editor, row);
    // Selecting the row has filled Text3 before the deletion.
    QVERIFY(!editor.Text3->text().isEmpty());
    f.env.boxes.answers = {BoxAnswer::Yes};
    if (deleteKey)
        QTest::keyClick(editor.List1, Qt::Key_Delete);
    else
        QTest::mouseClick(editor.Command2, Qt::LeftButton);
    QCOMPARE(f.ipsTxt(), after);
    QCOMPARE(editor.selectedRow(), -1);
    QCOMPARE(editor.Text3->text(), QString());
}

void EditorRowsTest::supprimerOnHeadingRow()
{
    // Each pass uses a fresh fixture; row 0 and row 1 both count as no selection.
    for (int heading : {0, 1}) {
        const QByteArray before = latin1("10.0.0.1;A\r\nx\r\n");
        Fixture f(&before);
        Form2 &editor = f.open();
        select(editor, heading);
        editor.Command2_Click();
        QCOMPARE(f.env.boxes.summary(),
                 QStringList{u"Aucune ligne sélectionnée ! | Liste des adresses | warning | ok"_s});
        // The two headings plus one entry, since "x" is not loaded.
        QCOMPARE(rows(editor).size(), 3);
        QCOMPARE(f.ipsTxt(), before);   // nothing saved
    }
}

void EditorRowsTest::deleteKeyRunsSupprimer()
{
    const QByteArray before = latin1("10.0.0.1;A\r\n10.0.0.2;B\r\n");
    Fixture f(&before);
    Form2 &editor = f.open();
    editor.List1->setFocus();
    select(editor, 3);
    f.env.boxes.answers = {BoxAnswer::Yes};
    // The Delete key asks the same question as the button, quoting Text3 as filled from row 3.
    QTest::keyClick(editor.List1, Qt::Key_Delete);
    QCOMPARE(f.env.boxes.summary(),
             QStringList{u"Supprimer '10.0.0.2;B' ? | Liste des adresses | question | yes/no (yes)"_s});
    QCOMPARE(f.ipsTxt(), latin1("10.0.0.1;A\r\n"));

    // The deletion cleared the selection, so a second Delete only warns.
    QTest::keyClick(editor.List1, Qt::Key_Delete);
    QCOMPARE(f.env.boxes.summary().last(),
             u"Aucune ligne sélectionnée ! | Liste des adresses | warning | ok"_s);
    QCOMPARE(f.ipsTxt(), latin1("10.0.0.1;A\r\n"));
}

QTEST_MAIN(EditorRowsTest)
#include "tst_editor_rows.moc"
