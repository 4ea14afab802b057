// "Importer des machines" given a file, or a text too large for its box.
#include "tests/support/fakes.h"
#include "tests/support/importwindowfixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::StringLiterals;
using namespace importwindowfixture;

// Each test builds its own Fixture, opens the import window and drives it through its buttons, the
// clipboard or typed keys, then reads the box, the summary label and the shown message boxes.
class ImportWindowFilesTest : public QObject {
    Q_OBJECT
private slots:
    // The French locale comes first so that the expected texts match what the window formats, such
    // as the narrow no-break space in "65 536" and "20 000".
    void initTestCase() { useFrenchLocale(); }

    void fileLoadsOrIsRefused_data();
    void fileLoadsOrIsRefused();
    void largeFileIsPreviewed();
    void largePasteIsHeld_data();
    void largePasteIsHeld();
};

// Each row holds the file's raw bytes, the text the box must hold after loading (empty when the
// file is refused) and the one message box expected as "text | title | icon | buttons" (empty when
// no box may show).
void ImportWindowFilesTest::fileLoadsOrIsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("box");
    // The bytes spell "Étage" in UTF-8, so the box must hold the decoded text and not the raw
    // bytes.
    QTest::newRow("UTF-8 CSV with accents")
        << QByteArray("ip;description\n10.0.0.5;\xc3\x89tage 2\n") << u"ip;description\n10.0.0.5;Étage 2\n"_s << QString();
    // A spreadsheet's "Unicode text": UTF-16 LE after its mark, tabs.
    const QString unicodeText = u"Adresse IP\tNom\n10.0.0.5\t\u00c9tage 2\n"_s;
    // The file is the FF FE mark followed by the string's UTF-16 code units in memory order, two
    // bytes per character, and the box must show the same string back.
    QTest::newRow("UTF-16 text from a spreadsheet")
        << (QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(unicodeText.utf16()), unicodeText.size() * 2))
        << unicodeText << QString();
    // The explicit length of 6 keeps the two trailing NUL bytes, which the literal would otherwise
    // end at.
    QTest::newRow("binary") << QByteArray("\x7f" "ELF\0\0", 6) << QString()
                            << u"« liste.csv » n'est pas un fichier texte : il n'est pas chargé. | Importer des machines | warning | ok"_s;
    // The first line is a valid address, so the over-long line is the second one: 100 × 1024 = 102
    // 400 'x' characters, above the 65 536 the message names.
    QTest::newRow("a line too long") << (QByteArray("10.0.0.1\n") + QByteArray(100 * 1024, 'x')) << QString()
                                     << u"« liste.csv » a une ligne de plus de 65\u202f536 caractères (ligne 2) : il n'est pas chargé. | Importer des machines | warning | ok"_s;
    // 5 × 1024 × 1024 bytes, over the 4 Mo limit the message names. The content is one unbroken
    // line, so the size check must win over the line-length check.
    QTest::newRow("too large") << QByteArray(5 * 1024 * 1024, '1') << QString()
                               << u"« liste.csv » dépasse 4 Mo : il n'est pas chargé. | Importer des machines | warning | ok"_s;
}

// Writes the row's bytes as liste.csv, loads it through the "fichier" button and checks the box,
// the boxes shown and, for an accepted file, the plan.
void ImportWindowFilesTest::fileLoadsOrIsRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QString, box);
    Fixture f("");
    f.env.write(u"liste.csv"_s, bytes);
    f.open();
    // The window's file chooser is replaced once the window is open, so the click returns the
    // written file's path and shows no dialog.
    f.window->chooseFile = [&f](QWidget *) { return f.env.path(u"liste.csv"_s); };
    QPushButton *fileButton = child<QPushButton>(f.window.get(), u"fichier"_s);
    fileButton->click();
    // QTRY_VERIFY polls until the file button is enabled again. The checks below count on that as
    // the end of loading.
    QTRY_VERIFY(fileButton->isEnabled());
    QCOMPARE(f.text()->toPlainText(), text);
    // A refused row expects exactly its one box, and an accepted row expects none.
    QCOMPARE(f.env.boxes.summary(), box.isEmpty() ? QStringList() : QStringList{box});
    // Only an accepted file is planned. Each accepted row has one address line after its header,
    // hence "1 machine".
    if (!text.isEmpty())
        QTRY_COMPARE(f.summary()->text(), u"1 machine à ajouter"_s);
}

// A file too large for the box (laying out 100 000 lines held the window
// thread over a second): the box shows its first lines, read-only, and the
// whole file is planned and imported.
void ImportWindowFilesTest::largeFileIsPreviewed()
{
    // The fixture's starting line is why the written file ends with 20 001 lines, not 20 000.
    Fixture f("10.0.0.1;Serveur\r\n");
    QByteArray bytes;
    for (int i = 0; i < 20000; ++i)
        bytes += QStringLiteral("10.1.%1.%2;Poste \u00e9tage %3\r\n").arg(i / 200).arg(i % 200 + 1).arg(i).toLatin1();
    f.env.write(u"liste.csv"_s, bytes);
    f.open();
    f.window->chooseFile = [&f](QWidget *) { return f.env.path(u"liste.csv"_s); };
    QPushButton *fileButton = child<QPushButton>(f.window.get(), u"fichier"_s);
    QPushButton *clearButton = child<QPushButton>(f.window.get(), u"effacer"_s);
    QLabel *note = child<QLabel>(f.window.get(), u"apercu"_s);
    // The clear button is hidden until the box holds a preview.
    QVERIFY(!clearButton->isVisible());
    fileButton->click();
    QTRY_COMPARE(f.summary()->text(), u"20\u202f000 machines à ajouter"_s);
    // Only 500 lines are laid out. The last one is i = 499: 499 / 200 = 2 and 499 % 200 + 1 = 100,
    // giving 10.1.2.100.
    QCOMPARE(f.text()->blockCount(), 500);
    QCOMPARE(f.text()->document()->lastBlock().text(), u"10.1.2.100;Poste \u00e9tage 499"_s);
    QVERIFY(f.text()->isReadOnly());
    QVERIFY(note->isVisible());
    QCOMPARE(note->text(), u"Aperçu : les 500 premières lignes sur 20\u202f000 lignes. Tout le texte est importé ; "
                           u"« Effacer » pour en taper ou coller un autre."_s);
    QVERIFY(clearButton->isVisible());
    f.importButton()->click();
    // QTRY_VERIFY waits for the write to finish, since the import is not done when click()
    // returns.
    QTRY_VERIFY(f.window->written());
    const QByteArray written = f.env.read(u"ips.txt"_s);
    // The 20 000 imported lines plus the fixture's one, each ending in CRLF, show that the whole
    // file was written and not just the preview.
    QCOMPARE(written.count("\r\n"), 20001);
    // The last line is i = 19999 (19999 / 200 = 99, 19999 % 200 + 1 = 200), and é stays the
    // Latin-1 byte it was read as.
    QVERIFY(written.endsWith("10.1.99.200;Poste \xe9tage 19999\r\n"));
}

// "lines" is the paste's size, and "held" says whether the window keeps the paste out of the box
// and shows a read-only preview instead.
void ImportWindowFilesTest::largePasteIsHeld_data()
{
    QTest::addColumn<int>("lines");    // pasted after a typed line
    QTest::addColumn<bool>("held");
    QTest::newRow("a few lines go into the box") << 3 << false;
    // With the two typed lines this makes 501 lines in the box, which must still go in whole.
    QTest::newRow("500 more lines go into the box") << 499 << false;
    QTest::newRow("1 000 lines are held") << 1000 << true;
}

void ImportWindowFilesTest::largePasteIsHeld()
{
    QFETCH(int, lines);
    QFETCH(bool, held);
    Fixture f("");
    f.open();
    QString pasted;
    for (int i = 0; i < lines; ++i)
        pasted += QStringLiteral("10.2.%1.%2\n").arg(i / 200).arg(i % 200 + 1);
    // The paste goes through the application's real clipboard, which paste() reads.
    QGuiApplication::clipboard()->setText(pasted);
    // Pasted in the middle of what is typed, as a paste goes.
    f.text()->setPlainText(u"10.9.9.9\n10.9.9.10"_s);
    QTextCursor cursor = f.text()->textCursor();
    cursor.setPosition(9);
    f.text()->setTextCursor(cursor);
    f.text()->paste();
    const QString whole = u"10.9.9.9\n"_s + pasted + u"10.9.9.10"_s;
    // The count is the pasted lines plus the two typed ones. QLocale formats it, e.g. 1 002 with
    // the French separator.
    QTRY_COMPARE(f.summary()->text(), QLocale().toString(lines + 2) + u" machines à ajouter"_s);
    QCOMPARE(f.text()->isReadOnly(), held);
    QCOMPARE(child<QLabel>(f.window.get(), u"apercu"_s)->isVisible(), held);
    if (!held) {
        QCOMPARE(f.text()->toPlainText(), whole);
        return;
    }
    QCOMPARE(f.text()->blockCount(), 500);
    // The preview starts with the typed line, so a held paste is merged with what was typed before
    // it is previewed.
    QCOMPARE(f.text()->document()->firstBlock().text(), u"10.9.9.9"_s);
    // "Effacer" gives the box back for typing.
    child<QPushButton>(f.window.get(), u"effacer"_s)->click();
    // After the clear, the box is writable and empty again.
    QVERIFY(!f.text()->isReadOnly());
    QVERIFY(f.text()->toPlainText().isEmpty());
    QTRY_COMPARE(f.summary()->text(), u"Aucune machine à ajouter"_s);
    // Typing afterwards is planned as usual, which shows the held text is gone.
    QTest::keyClicks(f.text(), u"10.9.9.11"_s);
    QTRY_COMPARE(f.summary()->text(), u"1 machine à ajouter"_s);
}

// QTEST_MAIN provides main() and the application. The .moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_MAIN(ImportWindowFilesTest)
#include "tst_importwindow_files.moc"
