// The host list editor: its window, the rows it shows for ips.txt, the
// changes it saves at once, and the reload of the main table when it closes.
#include "hosts/hostlist.h"
#include "hosts/hostlisteditormodel.h"
#include "hosts/hostlistfile.h"
#include "core/startup.h"
#include "core/textfile.h"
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

namespace {

// The list shows each ";" of a file line as these three tabs; hostlistfile::toRow and toFileForm
// convert between the two forms.
const QString sep = u"\t\t\t"_s;
// The first row of every list, above the entries.
const QString headingRow = u"Adresse IP"_s + sep + u"Description"_s;
// The second heading row: 10 and 11 U+00AF marks, as many as there are characters in "Adresse IP"
// and "Description".
const QString underlineRow = QString(10, QChar(0x00AF)) + sep + QString(11, QChar(0x00AF));

// Takes the C string's bytes without any text conversion, so \x escapes in the test data reach
// ips.txt exactly as written.
QByteArray latin1(const char *text) { return QByteArray(text); }

// An editor opened on a fresh program folder, with or without a main window.
struct Fixture {
    TestEnv env;
    std::unique_ptr<Form1> form1;
    std::unique_ptr<Form2> form2;

    // chemin is pointed at the data folder worked out from the temporary folder; ips.txt is
    // written only when bytes are given, so a null pointer means the file does not exist.
    explicit Fixture(const QByteArray *ipsTxt = nullptr)
    {
        env.m.chemin = startup::dataFolder(env.dir.path());
        if (ipsTxt)
            env.write(u"ips.txt"_s, *ipsTxt);
    }
    // form1 may still be null, and then the editor has no parent window. Each call replaces form2,
    // destroying any editor made before.
    Form2 &open(bool shown = true)
    {
        form2 = std::make_unique<Form2>(env.ctx, form1.get());
        if (shown) {
            form2->show();
            (void)QTest::qWaitForWindowExposed(form2.get());
        }
        return *form2;
    }
    QByteArray ipsTxt() const { return env.read(u"ips.txt"_s); }
};

// Reads column 0's display text of every row, headings included, so entries start at index 2.
QStringList rows(const Form2 &editor)
{
    QStringList list;
    const QAbstractItemModel *model = editor.List1->model();
    for (int r = 0; r < model->rowCount(); ++r)
        list << model->index(r, 0).data().toString();
    return list;
}

// Making a row current in a single-selection list also selects it, which runs the editor's
// selection handling just as a click would.
void select(Form2 &editor, int row)
{
    editor.List1->setCurrentIndex(editor.List1->model()->index(row, 0));
}

}

class EditorTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useFrenchLocale(); }

    void window();
    void geometry_data();
    void geometry();
    void tabOrderAndFocus();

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

    void lineBreaksBecomeBlanks_data();
    void lineBreaksBecomeBlanks();
    void saveNeverBreaksALine();
    void charactersOutsideTheCodePageSavedAsQuestionMarks();
    void readOnlyFolderRewritesTheListInPlace_data();
    void readOnlyFolderRewritesTheListInPlace();
    void saveAsRootKeepsOwnerAndGroup();

    void failedSaveKeepsFile_data();
    void failedSaveKeepsFile();
    void unreadableFileIsNeverSavedOver();

    void closingReloadsMainTable_data();
    void closingReloadsMainTable();
    void editorOpenedDuringCheck();
    void triggersOpenEditor_data();
    void triggersOpenEditor();
    void editListeOpensModalEditor();
};

void EditorTest::window()
{
    Fixture f;
    // The flag is already set after construction, before the editor is shown, since open(false)
    // does not show it.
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
    QCOMPARE(editor.maximumSize(), QSize(456, 493));
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // Allows 2 pixels either way for rounding between the frame and the screen's work area.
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
    // Equal widths for narrow and wide letters show the font is really fixed-pitch, which the tab
    // stops below rely on.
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
    QCOMPARE(control->parentWidget(), &editor);
    // twipsOf gives the size kept in twips, so rounding to pixels never feeds back into the
    // layout.
    QCOMPARE(editor.twipsOf(control), twips);
    // 15 twips per pixel: Text1's 480, 120, 1455, 285 become 32, 8, 97, 19.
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
    // Text1 holds the focus as soon as the window is active.
    QCOMPARE(QApplication::focusWidget(), editor.Text1);

    // The list ends on Text1 again, showing that Tab from Command4 wraps round.
    const QList<QWidget *> order{editor.Text1, editor.Text2, editor.Command1, editor.List1,
                                 editor.Text3, editor.Command3, editor.Command2,
                                 editor.Command4, editor.Text1};
    for (qsizetype i = 0; i + 1 < order.size(); ++i) {
        QCOMPARE(QApplication::focusWidget(), order.at(i));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(QApplication::focusWidget(), editor.Text1);
}

void EditorTest::conversions_data()
{
    QTest::addColumn<QString>("fileLine");
    QTest::addColumn<QString>("row");
    QTest::newRow("entry") << u"10.0.0.1;Routeur"_s << u"10.0.0.1"_s + sep + u"Routeur"_s;
    QTest::newRow("two ;") << u"10.0.0.1;Serveur;salle 2"_s
                           << u"10.0.0.1"_s + sep + u"Serveur"_s + sep + u"salle 2"_s;
    QTest::newRow("no ;") << u"10.0.0.1"_s << u"10.0.0.1"_s;
    QTest::newRow("empty description") << u"10.0.0.1;"_s << u"10.0.0.1"_s + sep;
    QTest::newRow("only ;") << u";"_s << sep;
    QTest::newRow(";; together") << u"a;;b"_s << u"a"_s + sep + sep + u"b"_s;
    QTest::newRow("blanks kept") << u" 10.0.0.1 ; x "_s << u" 10.0.0.1 "_s + sep + u" x "_s;
    QTest::newRow("accents") << u"10.0.0.2;Café € ÿ"_s << u"10.0.0.2"_s + sep + u"Café € ÿ"_s;
}

void EditorTest::conversions()
{
    QFETCH(QString, fileLine);
    QFETCH(QString, row);
    // Each row converts both ways, so a file line shown and saved again comes back unchanged.
    QCOMPARE(hostlistfile::toRow(fileLine), row);
    QCOMPARE(hostlistfile::toFileForm(row), fileLine);
    // Runs of three tabs are taken from the left, without overlap.
    QCOMPARE(hostlistfile::toFileForm(u"a\t\t\t\tb"_s), u"a;\tb"_s);
    // Eight tabs: two runs of three give ";;", and the two left over stay as tabs.
    QCOMPARE(hostlistfile::toFileForm(u"\t\t\t\t\t\t\t\t"_s), u";;\t\t"_s);
}

void EditorTest::roundTrip_data()
{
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
    // The empty line, ";" and "x" are dropped from the list, and the save then leaves them out of
    // the file.
    QTest::newRow("short lines vanish")
        << latin1("\r\n;\r\nx\r\n10.0.0.1;A\r\n\r\n")
        << QStringList{u"10.0.0.1"_s + sep + u"A"_s}
        << latin1("10.0.0.1;A\r\n");
    // The last line gets its CR LF back when the file is written.
    QTest::newRow("last line without line end")
        << latin1("10.0.0.1;A\r\n10.0.0.2;B")
        << QStringList{u"10.0.0.1"_s + sep + u"A"_s, u"10.0.0.2"_s + sep + u"B"_s}
        << latin1("10.0.0.1;A\r\n10.0.0.2;B\r\n");
    // Duplicates are not merged and blanks are not trimmed.
    QTest::newRow("blanks and duplicates")
        << latin1(" 10.0.0.1 ;x \r\n 10.0.0.1 ;x \r\n")
        << QStringList{u" 10.0.0.1 "_s + sep + u"x "_s, u" 10.0.0.1 "_s + sep + u"x "_s}
        << latin1(" 10.0.0.1 ;x \r\n 10.0.0.1 ;x \r\n");
    // A 40000-byte description checks that no length limit cuts a line, on reading or on saving.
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

void EditorTest::roundTrip()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, entryRows);
    QFETCH(QByteArray, after);
    Fixture f(&before);
    Form2 &editor = f.open();
    // The two heading rows always come first, followed by the entries in file order.
    QCOMPARE(rows(editor), QStringList({headingRow, underlineRow}) + entryRows);
    // Compared byte for byte, so even rewriting the same text would show up.
    QCOMPARE(f.ipsTxt(), before);   // opening writes nothing

    // Selecting each entry shows its file form, which comes back unchanged.
    const QStringList lines = textfile::splitLines(textfile::decode(after));
    for (int i = 0; i < lines.size(); ++i) {
        // i + 2 skips the two heading rows.
        select(editor, i + 2);
        QCOMPARE(editor.Text3->text(), lines.at(i));
    }

    // "Modif." on the heading row changes the screen only, and saves.
    select(editor, 0);
    // The heading text stays the same, so only the save that follows is observed: it writes the
    // cleaned-up "after" bytes, which shrinks the "short lines vanish" file to one line.
    editor.Text3->setText(u"Adresse IP;Description"_s);
    editor.Command3_Click();
    QCOMPARE(f.ipsTxt(), after);
    // Neither opening nor saving shows a box.
    QVERIFY(f.env.boxes.shown.isEmpty());
}

void EditorTest::noFileShowsHeadingsOnly()
{
    Fixture f;
    Form2 &editor = f.open();
    QCOMPARE(rows(editor), QStringList({headingRow, underlineRow}));
    // Opening without a file creates no file.
    QVERIFY(!f.env.exists(u"ips.txt"_s));
}

void EditorTest::ajouter_data()
{
    QTest::addColumn<bool>("hasFile");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("desc");
    QTest::addColumn<QString>("newRow");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("no ips.txt") << false << QByteArray() << u"10.0.0.5"_s << u"Imprimante"_s
                                << u"10.0.0.5"_s + sep + u"Imprimante"_s
                                << latin1("10.0.0.5;Imprimante\r\n");
    // The accented character is written as one byte in the file's single-byte code page.
    QTest::newRow("appended") << true << latin1("10.0.0.1;A\r\n") << u"10.0.0.5"_s
                              << u"Poste à l'accueil"_s
                              << u"10.0.0.5"_s + sep + u"Poste à l'accueil"_s
                              << latin1("10.0.0.1;A\r\n10.0.0.5;Poste \xe0 l'accueil\r\n");
    // hasFile with empty bytes: the file exists but is empty, and the entry is written into it.
    QTest::newRow("empty description") << true << QByteArray() << u"10.0.0.1"_s << QString()
                                       << u"10.0.0.1"_s + sep << latin1("10.0.0.1;\r\n");
    // Two empty boxes still add a row holding just the separator, saved as ";".
    QTest::newRow("both empty") << false << QByteArray() << QString() << QString() << sep
                                << latin1(";\r\n");
    // A ";" typed in the address is not escaped, so the row shows two separators and the file line
    // holds two ";".
    QTest::newRow("; in address") << false << QByteArray() << u"a;b"_s << u"c"_s
                                  << u"a"_s + sep + u"b"_s + sep + u"c"_s << latin1("a;b;c\r\n");
    QTest::newRow("blanks kept") << false << QByteArray() << u" 10.0.0.1 "_s << u" x "_s
                                 << u" 10.0.0.1 "_s + sep + u" x "_s
                                 << latin1(" 10.0.0.1 ; x \r\n");
}

void EditorTest::ajouter()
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
    // The focus is moved away first, so the check below proves that Ajouter puts it back on Text1.
    editor.Text2->setFocus();

    editor.Text1->setText(ip);
    editor.Text2->setText(desc);
    // A real click, so the button's signal connection is tested too.
    QTest::mouseClick(editor.Command1, Qt::LeftButton);

    QCOMPARE(rows(editor), rowsBefore + QStringList{newRow});
    QCOMPARE(f.ipsTxt(), after);
    QVERIFY(editor.Text1->text().isEmpty());
    QVERIFY(editor.Text2->text().isEmpty());
    QCOMPARE(QApplication::focusWidget(), editor.Text1);
    QVERIFY(f.env.boxes.shown.isEmpty());
}

void EditorTest::emptyEntryGoneAtNextOpening()
{
    Fixture f;
    f.open();
    // The saved ";" is one character long, so the next opening drops it as a short line.
    f.form2->Command1_Click();   // both boxes empty
    QCOMPARE(rows(*f.form2).size(), 3);
    QCOMPARE(f.ipsTxt(), latin1(";\r\n"));
    // Retour closes this editor; the open() below builds a new one that reads the file again.
    f.form2->Command4_Click();

    Form2 &again = f.open();
    QCOMPARE(rows(again), QStringList({headingRow, underlineRow}));
}

void EditorTest::addressWithSemicolonReadByMainWindow()
{
    Fixture f;
    Form2 &editor = f.open();
    editor.Text1->setText(u"a;b"_s);
    editor.Text2->setText(u"c"_s);
    editor.Command1_Click();
    editor.Command4_Click();

    // With no main window, closing the editor leaves tab_ip as it was; hostlist::load then splits
    // at the first ";", giving the address "a" and the description "b;c".
    QVERIFY(f.env.m.tab_ip.isEmpty());
    const hostlist::LoadResult loaded = hostlist::load(f.env.m);
    QVERIFY(!loaded.error);
    QCOMPARE(f.env.m.tab_ip.size(), 1);
    QCOMPARE(f.env.m.tab_ip.at(0).ip, u"a"_s);
    QCOMPARE(f.env.m.tab_ip.at(0).desc, u"b;c"_s);
}

void EditorTest::enterRunsAjouter_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::newRow("Text1") << u"Text1"_s << int(Qt::Key_Return);
    QTest::newRow("Text2") << u"Text2"_s << int(Qt::Key_Return);
    QTest::newRow("Text3") << u"Text3"_s << int(Qt::Key_Return);
    QTest::newRow("List1") << u"List1"_s << int(Qt::Key_Return);
    // Both Enter keys are handled on the list, as well as in the three boxes.
    QTest::newRow("List1, keypad Enter") << u"List1"_s << int(Qt::Key_Enter);
}

void EditorTest::enterRunsAjouter()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    const QByteArray before = latin1("10.0.0.1;A\r\n");
    Fixture f(&before);
    Form2 &editor = f.open();
    editor.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    // An entry is selected first, and Enter on the list must still add the boxes' contents instead
    // of acting on that row.
    select(editor, 2);
    editor.Text1->setText(u"10.0.0.7"_s);
    editor.Text2->setText(u"Poste 7"_s);
    QWidget *target = editor.findChild<QWidget *>(focus);
    target->setFocus();
    QCOMPARE(QApplication::focusWidget(), target);

    QTest::keyClick(target, Qt::Key(key));
    QCOMPARE(f.ipsTxt(), latin1("10.0.0.1;A\r\n10.0.0.7;Poste 7\r\n"));
    // Ajouter leaves the editor open.
    QVERIFY(editor.isVisible());

    // Esc runs "Retour".
    QTest::keyClick(editor.Text1, Qt::Key_Escape);
    // Closing by Esc also clears edition_en_cours.
    QVERIFY(!editor.isVisible());
    QVERIFY(!f.env.m.edition_en_cours);
}

void EditorTest::selectionFillsText3()
{
    const QByteArray before = latin1("10.0.0.1;Serveur;salle 2\r\n10.0.0.2;B\r\n");
    Fixture f(&before);
    Form2 &editor = f.open();
    editor.List1->setFocus();

    select(editor, 2);
    QCOMPARE(editor.Text3->text(), u"10.0.0.1;Serveur;salle 2"_s);
    // Keyboard moves run the same handling: row 3's file line replaces Text3.
    QTest::keyClick(editor.List1, Qt::Key_Down);
    QCOMPARE(editor.selectedRow(), 3);
    QCOMPARE(editor.Text3->text(), u"10.0.0.2;B"_s);

    // Heading rows, by keyboard or by mouse, leave Text3 as it is.
    select(editor, 2);
    QTest::keyClick(editor.List1, Qt::Key_Up);
    // Row 1 is the underline row; Text3 keeps the previous entry.
    QCOMPARE(editor.selectedRow(), 1);
    QCOMPARE(editor.Text3->text(), u"10.0.0.1;Serveur;salle 2"_s);
    const QRect headingRect = editor.List1->visualRect(editor.List1->model()->index(0, 0));
    // Mouse click in the middle of the first heading row.
    QTest::mouseClick(editor.List1->viewport(), Qt::LeftButton, {}, headingRect.center());
    QCOMPARE(editor.selectedRow(), 0);
    QCOMPARE(editor.Text3->text(), u"10.0.0.1;Serveur;salle 2"_s);

    // So does a selection cleared.
    editor.List1->selectionModel()->clearSelection();
    QCOMPARE(editor.Text3->text(), u"10.0.0.1;Serveur;salle 2"_s);
}

void EditorTest::modif_data()
{
    QTest::addColumn<int>("row");   // -1: none selected
    QTest::addColumn<QStringList>("rowsAfter");
    QTest::addColumn<QByteArray>("after");

    // The short line in the file shows whether a save ran.
    QTest::newRow("entry") << 3
                           << QStringList{headingRow, underlineRow, u"10.0.0.1"_s + sep + u"A"_s,
                                          u"10.0.0.9"_s + sep + u"Poste 9"_s}
                           << latin1("10.0.0.1;A\r\n10.0.0.9;Poste 9\r\n");
    // Row 0 takes the new text on screen, yet the file gets only the entries; the save still ran,
    // since "x" is gone.
    QTest::newRow("heading row")
        << 0
        << QStringList{u"10.0.0.9"_s + sep + u"Poste 9"_s, underlineRow,
                       u"10.0.0.1"_s + sep + u"A"_s, u"10.0.0.2"_s + sep + u"B"_s}
        << latin1("10.0.0.1;A\r\n10.0.0.2;B\r\n");
    // With no selection nothing changes, nothing is saved and no box is shown.
    QTest::newRow("no row selected")
        << -1
        << QStringList{headingRow, underlineRow, u"10.0.0.1"_s + sep + u"A"_s,
                       u"10.0.0.2"_s + sep + u"B"_s}
        << latin1("10.0.0.1;A\r\nx\r\n10.0.0.2;B\r\n");
}

void EditorTest::modif()
{
    QFETCH(int, row);
    QFETCH(QStringList, rowsAfter);
    QFETCH(QByteArray, after);
    const QByteArray before = latin1("10.0.0.1;A\r\nx\r\n10.0.0.2;B\r\n");
    Fixture f(&before);
    Form2 &editor = f.open();
    if (row >= 0)
        select(editor, row);
    editor.Text3->setText(u"10.0.0.9;Poste 9"_s);
    QTest::mouseClick(editor.Command3, Qt::LeftButton);

    QCOMPARE(rows(editor), rowsAfter);
    QCOMPARE(f.ipsTxt(), after);
    QVERIFY(f.env.boxes.shown.isEmpty());
}

void EditorTest::supprimer()
{
    const QByteArray before = latin1("10.0.0.1;Serveur;salle 2\r\n10.0.0.2;B\r\n");
    Fixture f(&before);
    Form2 &editor = f.open();
    const QStringList rowsBefore = rows(editor);
    select(editor, 2);

    // No is answered first: rows, file and selection must stay as they were.
    f.env.boxes.answers = {BoxAnswer::No};
    QTest::mouseClick(editor.Command2, Qt::LeftButton);
    // Each box is summarised as text, title, icon and buttons, with the default button in
    // brackets; the question quotes the selected entry's file form.
    QCOMPARE(f.env.boxes.summary(),
             QStringList{u"Supprimer '10.0.0.1;Serveur;salle 2' ? | Liste des adresses | question | yes/no (yes)"_s});
    QCOMPARE(rows(editor), rowsBefore);
    QCOMPARE(f.ipsTxt(), before);
    QCOMPARE(editor.selectedRow(), 2);

    // The question quotes Text3 as it stands.
    f.env.boxes.shown.clear();
    // Text3 is changed but row 2 stays selected: the question quotes the box while the row removed
    // is the selected one.
    editor.Text3->setText(u"celle-ci"_s);
    f.env.boxes.answers = {BoxAnswer::Yes};
    QTest::mouseClick(editor.Command2, Qt::LeftButton);
    QCOMPARE(f.env.boxes.summary(),
             QStringList{u"Supprimer 'celle-ci' ? | Liste des adresses | question | yes/no (yes)"_s});
    QCOMPARE(rows(editor), (QStringList{headingRow, underlineRow, u"10.0.0.2"_s + sep + u"B"_s}));
    QCOMPARE(f.ipsTxt(), latin1("10.0.0.2;B\r\n"));
    // After a deletion no row is selected.
    QCOMPARE(editor.selectedRow(), -1);

    f.env.boxes.shown.clear();
    // With nothing selected, a warning is shown instead of a question and the file stays as it
    // was.
    QTest::mouseClick(editor.Command2, Qt::LeftButton);
    QCOMPARE(f.env.boxes.summary(),
             QStringList{u"Aucune ligne sélectionnée ! | Liste des adresses | warning | ok"_s});
    QCOMPARE(f.ipsTxt(), latin1("10.0.0.2;B\r\n"));
}

void EditorTest::supprimerEmptiesText3_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("deleteKey");
    QTest::addColumn<QByteArray>("after");
    // Rows 2, 3 and 4 cover the first, middle and last entries, by button or by the Delete key.
    QTest::newRow("first entry, button") << 2 << false << latin1("10.0.0.2;B\r\n10.0.0.3;C\r\n");
    QTest::newRow("middle entry, Delete") << 3 << true << latin1("10.0.0.1;A\r\n10.0.0.3;C\r\n");
    QTest::newRow("last entry, button") << 4 << false << latin1("10.0.0.1;A\r\n10.0.0.2;B\r\n");
}

// After a confirmed deletion no row is selected, and the edit box says so:
// it shows neither the deleted entry nor the one that took its place.
void EditorTest::supprimerEmptiesText3()
{
    QFETCH(int, row);
    QFETCH(bool, deleteKey);
    QFETCH(QByteArray, after);
    const QByteArray before = latin1("10.0.0.1;A\r\n10.0.0.2;B\r\n10.0.0.3;C\r\n");
    Fixture f(&before);
    Form2 &editor = f.open();
    editor.List1->setFocus();
    select(editor, row);
    // Text3 is checked to be filled here, so the empty box at the end shows the deletion cleared
    // it.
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

void EditorTest::supprimerOnHeadingRow()
{
    // Both heading rows are tried, each on a fresh fixture and editor.
    for (int heading : {0, 1}) {
        const QByteArray before = latin1("10.0.0.1;A\r\nx\r\n");
        Fixture f(&before);
        Form2 &editor = f.open();
        select(editor, heading);
        editor.Command2_Click();
        QCOMPARE(f.env.boxes.summary(),
                 QStringList{u"Aucune ligne sélectionnée ! | Liste des adresses | warning | ok"_s});
        // Two headings plus the one entry: "x" has no row.
        QCOMPARE(rows(editor).size(), 3);
        QCOMPARE(f.ipsTxt(), before);   // nothing saved
    }
}

void EditorTest::deleteKeyRunsSupprimer()
{
    const QByteArray before = latin1("10.0.0.1;A\r\n10.0.0.2;B\r\n");
    Fixture f(&before);
    Form2 &editor = f.open();
    editor.List1->setFocus();
    select(editor, 3);
    f.env.boxes.answers = {BoxAnswer::Yes};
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

void EditorTest::lineBreaksBecomeBlanks_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("shown");
    // Each CR LF gives one blank; the LF CR and blank-line rows show that LF CR counts as two
    // breaks and that a final CR LF leaves a trailing blank.
    QTest::newRow("Text1, CR LF") << u"Text1"_s << u"ligne1\r\nligne2"_s << u"ligne1 ligne2"_s;
    QTest::newRow("Text2, LF") << u"Text2"_s << u"ligne1\nligne2"_s << u"ligne1 ligne2"_s;
    QTest::newRow("Text2, CR") << u"Text2"_s << u"ligne1\rligne2"_s << u"ligne1 ligne2"_s;
    QTest::newRow("Text2, LF CR is two") << u"Text2"_s << u"a\n\rb"_s << u"a  b"_s;
    QTest::newRow("Text2, blank line") << u"Text2"_s << u"a\r\n\r\nb\r\n"_s << u"a  b "_s;
    QTest::newRow("Text3, CR LF") << u"Text3"_s << u"10.0.0.9;Poste\r\n9"_s << u"10.0.0.9;Poste 9"_s;
}

void EditorTest::lineBreaksBecomeBlanks()
{
    QFETCH(QString, box);
    QFETCH(QString, pasted);
    QFETCH(QString, shown);
    const QByteArray before = latin1("10.0.0.1;A\r\n");
    Fixture f(&before);
    Form2 &editor = f.open();
    auto *edit = editor.findChild<QLineEdit *>(box);
    QVERIFY(edit);
    edit->setFocus();
    // A character is typed before and after the paste, to show the pasted text lands between them.
    edit->insert(u"["_s);
    // Pasted from the clipboard with Ctrl+V, between two typed characters.
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_BracketRight);
    QCOMPARE(edit->text(), u"["_s + shown + u"]"_s);
    // The same, set by the program.
    edit->setText(pasted);
    QCOMPARE(edit->text(), shown);
    edit->setText(u"["_s + shown + u"]"_s);

    // Text3 goes through Modif on row 2, which replaces the only entry, so the file holds just
    // that line.
    if (box == u"Text3") {
        select(editor, 2);
        edit->setText(u"["_s + shown + u"]"_s);
        editor.Command3_Click();
        QCOMPARE(f.ipsTxt(), textfile::encode(u"["_s + shown + u"]\r\n"_s));
    } else {
        editor.Command1_Click();
        // Text1 gives "text;" with an empty description; Text2 gives ";text" with an empty
        // address.
        const QString entry = box == u"Text1" ? u"["_s + shown + u"];"_s : u";["_s + shown + u"]"_s;
        // textfile::encode turns the expected line into the file's bytes, the same way the save
        // does.
        QCOMPARE(f.ipsTxt(), before + textfile::encode(entry) + "\r\n");
    }
    QVERIFY(f.env.boxes.shown.isEmpty());
}

void EditorTest::saveNeverBreaksALine()
{
    Fixture f;
    f.env.m.chemin = startup::dataFolder(f.env.dir.path());
    const QString path = f.env.path(u"ips.txt"_s);
    // The save itself turns each CR LF, LF or CR into one blank, so "a\r\nb;c\nd\re" stays one
    // line.
    QCOMPARE(hostlistfile::save(path, {u"a\r\nb;c\nd\re"_s, u"f;g"_s}), MaybeError());
    QCOMPARE(f.ipsTxt(), latin1("a b;c d e\r\nf;g\r\n"));
}

void EditorTest::charactersOutsideTheCodePageSavedAsQuestionMarks()
{
    Fixture f;
    Form2 &editor = f.open();
    editor.Text1->setText(u"10.0.0.7"_s);
    editor.Text2->setText(u"Łódź 東京 😀 été €"_s);
    editor.Command1_Click();
    QCOMPARE(f.ipsTxt(), latin1("10.0.0.7;?\xF3" "d? ?? ? \xE9t\xE9 \x80\r\n"));
}

void EditorTest::readOnlyFolderRewritesTheListInPlace_data()
{
    QTest::addColumn<bool>("fileWritable");
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("list writable") << true << false << QStringList();
    QTest::newRow("list read-only too")
        << false << false << QStringList{u"Permission refusée | Erreur n°70 | critical | ok"_s};
    // Rewriting in place empties the list first: the old one must come back.
    QTest::newRow("full disk")
        << true << true << QStringList{u"Disque plein | Erreur n°61 | critical | ok"_s};
}

void EditorTest::readOnlyFolderRewritesTheListInPlace()
{
    QFETCH(bool, fileWritable);
    QFETCH(bool, fullDisk);
    QFETCH(QStringList, boxes);
    Fixture f;
    const QString folder = f.env.path(u"programme"_s);
    QVERIFY(QDir().mkpath(folder));
    // A small disk is mounted only for the full-disk row; the test is skipped where it cannot be.
    std::optional<SmallTmpfs> disk;
    if (fullDisk) {
        disk.emplace(folder, 64 * 1024);
        if (!disk->error().isEmpty())
            QSKIP(qPrintable(disk->error()));
    }
    f.env.m.chemin = startup::dataFolder(folder);
    // Just short of a whole page: with the new entry, the list needs one
    // page more than the full disk has.
    QByteArray before;
    // Lines are added until the file holds at least 4000 bytes.
    for (int i = 0; before.size() < 4000; ++i)
        before += "10.0.0." + QByteArray::number(i) + ";machine\r\n";
    before += "10.0.0.249;" + QByteArray(4096 - 5 - before.size() - 13, 'x') + "\r\n";
    QCOMPARE(before.size(), 4096 - 5);
    const QByteArray list = QFile::encodeName(folder + u"/ips.txt"_s);
    {
        QFile file(QFile::decodeName(list));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(before), before.size());
    }
    // The editor reads the list while the folder is still writable.
    Form2 &editor = f.open();
    // Root writes anywhere: the list goes to "nobody", and the save runs
    // with nobody's file access.
    if (geteuid() == 0) {
        // Under root, the list is given to user 65534 and the test folder opened to others, so the
        // save, run with that user's file access, can reach the list.
        QCOMPARE(::chown(list.constData(), 65534, 65534), 0);
        QCOMPARE(::chmod(QFile::encodeName(f.env.dir.path()).constData(), 0755), 0);
    }
    // The list itself is writable or read-only as the row says.
    QCOMPARE(::chmod(list.constData(), fileWritable ? 0644 : 0444), 0);
    // The disk is filled only after the list is written, so it fits.
    if (disk)
        QVERIFY(disk->fill(u"remplissage"_s));
    // A read-only folder can take no new file, so the save must rewrite the list where it is.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    editor.Text1->setText(u"10.0.0.250"_s);
    editor.Text2->setText(u"B"_s);
    {
        // Lasts only for the click; the test is skipped when root cannot drop its file access.
        FilesAsNobody nobody;
        if (!nobody.usable())
            QSKIP("running as root without a way to drop file access rights");
        editor.Command1_Click();
    }
    // Write access is given back before listing, so the clean-up can remove the files.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    QCOMPARE(f.env.boxes.summary(), boxes);
    QFile file(QFile::decodeName(list));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // When a box was shown, the list must hold the old bytes exactly, even though rewriting in
    // place empties it first.
    QCOMPARE(file.readAll(), boxes.isEmpty() ? before + "10.0.0.250;B\r\n" : before);
    QStringList files{u"ips.txt"_s};
    if (disk)
        files << u"remplissage"_s;
    // No temporary or partial file is left next to the list.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), files);
}

void EditorTest::saveAsRootKeepsOwnerAndGroup()
{
    if (geteuid() != 0)
        QSKIP("needs root: only root saves a list that another user owns");
    const QByteArray before = latin1("10.0.0.1;A\r\n");
    Fixture f(&before);
    const QByteArray list = QFile::encodeName(f.env.path(u"ips.txt"_s));
    // The list is owned by another user and group, with mode 0640, before root saves it.
    QCOMPARE(::chown(list.constData(), 65534, 65534), 0);
    QCOMPARE(::chmod(list.constData(), 0640), 0);
    Form2 &editor = f.open();
    editor.Text1->setText(u"10.0.0.2"_s);
    editor.Command1_Click();
    QVERIFY(f.env.boxes.shown.isEmpty());
    QCOMPARE(f.ipsTxt(), before + "10.0.0.2;\r\n");
    struct stat st {};
    QCOMPARE(::stat(list.constData(), &st), 0);
    // After the save, owner, group and mode are the ones set above, not root's.
    QCOMPARE(st.st_uid, uid_t(65534));
    QCOMPARE(st.st_gid, gid_t(65534));
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
}

void EditorTest::failedSaveKeepsFile_data()
{
    QTest::addColumn<bool>("writeFailsMidway");
    QTest::addColumn<QString>("box");
    // The write stops part-way (as on a full disk): only the temporary file
    // could have been cut short.
    QTest::newRow("write fails midway")
        << true << u"Erreur d'entrée/sortie sur périphérique | Erreur n°57 | critical | ok"_s;
    // The folder cannot take the file at all.
    QTest::newRow("folder is not a folder")
        << false << u"Chemin d'accès introuvable | Erreur n°76 | critical | ok"_s;
}

void EditorTest::failedSaveKeepsFile()
{
    QFETCH(bool, writeFailsMidway);
    QFETCH(QString, box);
    const QByteArray before = latin1("10.0.0.1;Serveur;salle 2\r\n10.0.0.2;Caf\xe9\r\n");
    Fixture f(&before);
    Form2 &editor = f.open();
    editor.Text1->setText(u"10.0.0.3"_s);
    editor.Text2->setText(u"Nouvelle machine"_s);
    if (writeFailsMidway) {
        // The limit lasts only for this click, so the later MAJ_TXT writes without it.
        const FileSizeLimit limit(10);
        editor.Command1_Click();
    } else {
        // chemin points below a plain file, so no file can be created there; it is reset
        // afterwards so the later MAJ_TXT saves in the real folder.
        f.env.write(u"plain"_s, "a file");
        f.env.m.chemin = f.env.path(u"plain"_s) + u'/';
        editor.Command1_Click();
        f.env.m.chemin = startup::dataFolder(f.env.dir.path());
    }
    QCOMPARE(f.env.boxes.summary(), QStringList{box});
    QCOMPARE(f.ipsTxt(), before);
    // No temporary file is left behind.
    QCOMPARE(QDir(f.env.dir.path()).entryList(QDir::Files | QDir::Hidden).size(),
             writeFailsMidway ? 1 : 2);
    // The list keeps the change; the next successful save writes it.
    QCOMPARE(rows(editor).last(), u"10.0.0.3"_s + sep + u"Nouvelle machine"_s);
    // A save that works writes the whole list, the entry kept from the failed save included.
    editor.MAJ_TXT();
    QCOMPARE(f.ipsTxt(), before + "10.0.0.3;Nouvelle machine\r\n");
}

void EditorTest::unreadableFileIsNeverSavedOver()
{
    Fixture f;
    // A folder named ips.txt cannot be read as a file, which gives error 75 on opening.
    QVERIFY(QDir(f.env.dir.path()).mkdir(u"ips.txt"_s));
    Form2 &editor = f.open();
    QCOMPARE(f.env.boxes.summary(),
             QStringList{u"Erreur d'accès au chemin/fichier | Erreur n°75 | critical | ok"_s});
    QCOMPARE(rows(editor), QStringList({headingRow, underlineRow}));
    // Every control that changes the list is disabled; only Retour stays enabled.
    for (QWidget *control : {static_cast<QWidget *>(editor.Text1), static_cast<QWidget *>(editor.Text2),
                             static_cast<QWidget *>(editor.Command1), static_cast<QWidget *>(editor.Text3),
                             static_cast<QWidget *>(editor.Command3), static_cast<QWidget *>(editor.Command2)})
        QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    QVERIFY(editor.Command4->isEnabled());
    QVERIFY(!editor.modifiable());

    // No way of changing the list is left open, not even by direct calls.
    editor.Text1->setText(u"10.0.0.1"_s);
    editor.Command1_Click();
    QTest::keyClick(editor.Text1, Qt::Key_Return);
    select(editor, 0);
    editor.Command3_Click();
    QTest::keyClick(editor.List1, Qt::Key_Delete);
    editor.MAJ_TXT();
    // Still the one box from opening: none of these calls showed anything or saved.
    QCOMPARE(f.env.boxes.shown.size(), 1);
    QCOMPARE(rows(editor), QStringList({headingRow, underlineRow}));
    // The folder is still in place and no file was written beside it.
    QVERIFY(QFileInfo(f.env.path(u"ips.txt"_s)).isDir());
    QCOMPARE(QDir(f.env.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    // Esc still closes and clears edition_en_cours.
    QTest::keyClick(&editor, Qt::Key_Escape);
    QVERIFY(!f.env.m.edition_en_cours);
}

void EditorTest::closingReloadsMainTable_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("Retour") << u"Retour"_s;
    QTest::newRow("Esc") << u"Esc"_s;
    QTest::newRow("close box") << u"close box"_s;
}

void EditorTest::closingReloadsMainTable()
{
    QFETCH(QString, way);
    const QByteArray before = latin1("10.0.0.1;Routeur\r\n10.0.0.2;Serveur\r\n");
    Fixture f(&before);
    f.form1 = std::make_unique<Form1>(f.env.ctx);
    f.form1->Form_Load();
    QCOMPARE(f.form1->listModel->totalRows(), 2);
    const QByteArray logAfterStart = f.env.read(u"ips.log"_s);
    // The backup made at start-up equals the list; it and the log are kept to show the reload
    // changes neither.
    const QByteArray backup = f.env.read(u"ips_anc.txt"_s);
    QCOMPARE(backup, before);

    // A check has run: both machines have a state and a time.
    f.env.probe.results = {{u"10.0.0.1"_s, u"ok"_s}, {u"10.0.0.2"_s, u"erreur"_s}};
    f.form1->actu();
    QVERIFY(waitForCheck(*f.form1));
    QCOMPARE(f.env.m.tab_ip.at(0).etat, u"ok"_s);
    QCOMPARE(f.env.m.tab_ip.at(1).etat, u"erreur"_s);
    QCOMPARE(f.form1->listModel->row(1).statut, u"ERREUR"_s);
    QVERIFY(!f.form1->listModel->row(1).temps.isEmpty());
    const QByteArray logAfterCheck = f.env.read(u"ips.log"_s);
    // Kept so the test can show that closing the editor raises generationListe.
    const quint64 generation = f.env.m.generationListe;

    bool sawEditorOpen = false;
    f.env.boxes.shown.clear();
    // edit_liste_Click does not return until the editor closes, so this zero-delay timer runs
    // inside the editor's modal loop and does the editing there.
    QTimer::singleShot(0, [&] {
        auto *editor = qobject_cast<Form2 *>(QApplication::activeModalWidget());
        QVERIFY(editor);
        // Noted while the editor is open; it must be cleared once it closes.
        sawEditorOpen = f.env.m.edition_en_cours;
        editor->Text1->setText(u"10.0.0.3"_s);
        editor->Text2->setText(u"Imprimante"_s);
        editor->Command1_Click();
        // One of three ways to close, per row; each must reload the table in the same way.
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
    QVERIFY(f.env.boxes.shown.isEmpty());
    // The closed editor is destroyed, so no Form2 child is left.
    QVERIFY(f.form1->findChildren<Form2 *>().isEmpty());

    // The table holds the file's machines, every state forgotten.
    const QStringList ips{u"10.0.0.1"_s, u"10.0.0.2"_s, u"10.0.0.3"_s};
    const QStringList descs{u"Routeur"_s, u"Serveur"_s, u"Imprimante"_s};
    QCOMPARE(f.env.m.tab_ip.size(), 3);
    HostTableModel &table = *f.form1->listModel;
    QCOMPARE(table.totalRows(), 3);
    QCOMPARE(table.rowCount(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(f.env.m.tab_ip.at(i).ip, ips.at(i));
        QCOMPARE(f.env.m.tab_ip.at(i).desc, descs.at(i));
        QVERIFY(f.env.m.tab_ip.at(i).etat.isEmpty());
        // Keys are rebuilt from the positions: ip_0, ip_1, ip_2.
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
    // All three machines are probed, the new one included.
    QCOMPARE(f.env.probe.probed, ips);
    QCOMPARE(f.env.m.tab_ip.at(0).etat, u"erreur"_s);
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

    // During the first machine's probe of the next check, the operator opens
    // the editor, removes the first machine and closes it again.
    f.env.probe.results = {{u"10.0.0.1"_s, u"erreur"_s}, {u"10.0.0.2"_s, u"erreur"_s}};
    f.env.probe.probed.clear();
    bool edited = false;
    // Only the first probe reacts: it opens the editor modally from inside the check, so the check
    // waits within edit_liste_Click.
    f.env.probe.onProbe = [&](const QString &) {
        if (edited)
            return;
        edited = true;
        // Runs inside the editor's loop: confirms the deletion of row 2, the first machine, then
        // closes.
        QTimer::singleShot(0, [&] {
            auto *editor = qobject_cast<Form2 *>(QApplication::activeModalWidget());
            QVERIFY(editor);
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
    QCOMPARE(f.form1->listModel->totalRows(), 1);
    QCOMPARE(f.form1->listModel->row(0).ip, u"10.0.0.2"_s);
    QVERIFY(f.form1->listModel->row(0).statut.isEmpty());
    // The stopped check logged nothing.
    QCOMPARE(f.env.read(u"ips.log"_s), log);
}

void EditorTest::triggersOpenEditor_data()
{
    QTest::addColumn<QString>("trigger");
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
    // If no editor opens, opened stays empty and the comparison below fails.
    QTimer::singleShot(0, [&] {
        if (auto *editor = qobject_cast<Form2 *>(QApplication::activeModalWidget())) {
            opened = editor->windowTitle();
            editor->Command4_Click();
        }
    });
    if (trigger == u"menu")
        f.form1->edit_liste->trigger();
    else if (trigger == u"Ctrl+E")
        QTest::keyClick(f.form1.get(), Qt::Key_E, Qt::ControlModifier);
    else if (trigger == u"pop-up")
        f.form1->edit_mnu_liste->trigger();
    else
        QTest::mouseDClick(f.form1->ListView1->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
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
        QCOMPARE(editor->parentWidget(), f.form1.get());
        // A second request while it is open opens nothing more.
        f.form1->edit_liste_Click();
        QCOMPARE(f.form1->findChildren<Form2 *>().size(), 1);
        editor->Command4_Click();
    });
    f.form1->edit_liste_Click();
    QCOMPARE(opened, 1);
    // No modal window is left once the editor closes.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

QTEST_MAIN(EditorTest)
#include "tst_editor.moc"
