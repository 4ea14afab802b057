// How the host list editor writes ips.txt: the text it saves, in place or
// anew, and the file it keeps when a save fails.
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

class EditorSaveTest : public QObject {
    Q_OBJECT
private slots:
    // The French locale is needed because the expected message-box summaries below, such as
    // "Permission refusée | Erreur n°70", are compared word for word.
    void initTestCase() { useFrenchLocale(); }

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
};

// Each row names the edit box, the text pasted into it and what the box must then show. Every CR
// LF pair, lone LF or lone CR becomes one blank.
void EditorSaveTest::lineBreaksBecomeBlanks_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Text1, CR LF") << u"Text1"_s << u"ligne1\r\nligne2"_s << u"ligne1 ligne2"_s;
    QTest::newRow("Text2, LF") << u"Text2"_s << u"ligne1\nligne2"_s << u"ligne1 ligne2"_s;
    QTest::newRow("Text2, CR") << u"Text2"_s << u"ligne1\rligne2"_s << u"ligne1 ligne2"_s;
    // An LF followed by a CR is not a CR LF pair, so each one counts as its own break and gives
    // its own blank: "a\n\rb" shows "a  b".
    QTest::newRow("Text2, LF CR is two") << u"Text2"_s << u"a\n\rb"_s << u"a  b"_s;
    // Two CR LF pairs in a row give two blanks, and the trailing CR LF gives a trailing blank, so
    // "a\r\n\r\nb\r\n" shows "a  b ".
    QTest::newRow("Text2, blank line") << u"Text2"_s << u"a\r\n\r\nb\r\n"_s << u"a  b "_s;
    // Text3 is saved by replacing the selected entry rather than by adding one, so it takes the
    // other branch at the end of the test.
    QTest::newRow("Text3, CR LF") << u"Text3"_s << u"10.0.0.9;Poste\r\n9"_s << u"10.0.0.9;Poste 9"_s;
}

void EditorSaveTest::lineBreaksBecomeBlanks()
{
    QFETCH(QString, box);
    QFETCH(QString, pasted);
    QFETCH(QString, shown);
    const QByteArray before = latin1("10.0.0.1;A\r\n");
    Fixture f(&before);
    Form2 &editor = f.open();
    // The box is looked up by the object name given in the data row, so a renamed box fails at the
    // QVERIFY below rather than crashing.
    auto *edit = editor.findChild<QLineEdit *>(box);
    QVERIFY(edit);
    edit->setFocus();
    // The "[" typed first and the "]" typed after the paste show that the pasted text lands
    // between them and that only its breaks change.
    edit->insert(u"["_s);
    // Pasted from the clipboard with Ctrl+V, between two typed characters.
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_BracketRight);
    QCOMPARE(edit->text(), u"["_s + shown + u"]"_s);
    // The same, set by the program.
    edit->setText(pasted);
    QCOMPARE(edit->text(), shown);
    // The box is left holding the bracketed text, so the save below writes "[", the cleaned text
    // and "]".
    edit->setText(u"["_s + shown + u"]"_s);

    if (box == u"Text3") {
        select(editor, 2);
        // The text is set again after the selection, so that the entry replaced by Command3 is
        // exactly this text.
        edit->setText(u"["_s + shown + u"]"_s);
        editor.Command3_Click();
        QCOMPARE(f.ipsTxt(), textfile::encode(u"["_s + shown + u"]\r\n"_s));
    } else {
        editor.Command1_Click();
        // Text1 is the part before the ';' and Text2 the part after it, and the other box stays
        // empty. For example, the Text1 CR LF row gives "[ligne1 ligne2];".
        const QString entry = box == u"Text1" ? u"["_s + shown + u"];"_s : u";["_s + shown + u"]"_s;
        // The new entry is appended after the bytes that were already there, which are left as
        // they were.
        QCOMPARE(f.ipsTxt(), before + textfile::encode(entry) + "\r\n");
    }
    // No message box may have been shown, whichever box was used.
    QVERIFY(f.env.boxes.shown.isEmpty());
}

void EditorSaveTest::saveNeverBreaksALine()
{
    Fixture f;
    // The program's data folder is pointed at the test directory, where ips.txt is read back from.
    f.env.m.chemin = startup::dataFolder(f.env.dir.path());
    const QString path = f.env.path(u"ips.txt"_s);
    // hostlistfile::save is called directly, without the editor. An empty MaybeError means the
    // save succeeded.
    QCOMPARE(hostlistfile::save(path, {u"a\r\nb;c\nd\re"_s, u"f;g"_s}), MaybeError());
    // Every break inside an entry becomes one blank, so each entry stays on a single line ending
    // in CR LF.
    QCOMPARE(f.ipsTxt(), latin1("a b;c d e\r\nf;g\r\n"));
}

void EditorSaveTest::charactersOutsideTheCodePageSavedAsQuestionMarks()
{
    Fixture f;
    Form2 &editor = f.open();
    editor.Text1->setText(u"10.0.0.7"_s);
    editor.Text2->setText(u"Łódź 東京 😀 été €"_s);
    editor.Command1_Click();
    QCOMPARE(f.ipsTxt(), latin1("10.0.0.7;?\xF3" "d? ?? ? \xE9t\xE9 \x80\r\n"));
}

// The rows are: a writable list is rewritten with no box shown; a read-only list gives error 70
// and is left as it was; a full disk gives error 61 and the old list is written back.
void EditorSaveTest::readOnlyFolderRewritesTheListInPlace_data()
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

// The folder is made read-only so that no new file can be created beside ips.txt, which leaves the
// save only one way: writing into the list itself.
void EditorSaveTest::readOnlyFolderRewritesTheListInPlace()
{
    QFETCH(bool, fileWritable);
    QFETCH(bool, fullDisk);
    QFETCH(QStringList, boxes);
    Fixture f;
    const QString folder = f.env.path(u"programme"_s);
    QVERIFY(QDir().mkpath(folder));
    std::optional<SmallTmpfs> disk;
    if (fullDisk) {
        // A 64 KiB tmpfs is mounted over the folder. If it cannot be mounted, the full-disk row is
        // skipped and the other rows still run.
        disk.emplace(folder, 64 * 1024);
        if (!disk->error().isEmpty())
            QSKIP(qPrintable(disk->error()));
    }
    f.env.m.chemin = startup::dataFolder(folder);
    // Just short of a whole page: with the new entry, the list needs one
    // page more than the full disk has.
    QByteArray before;
    for (int i = 0; before.size() < 4000; ++i)
        before += "10.0.0." + QByteArray::number(i) + ";machine\r\n";
    before += "10.0.0.249;" + QByteArray(4096 - 5 - before.size() - 13, 'x') + "\r\n";
    QCOMPARE(before.size(), 4096 - 5);
    const QByteArray list = QFile::encodeName(folder + u"/ips.txt"_s);
    {
        QFile file(QFile::decodeName(list));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The list is written before the editor opens, so the editor loads these entries.
        QCOMPARE(file.write(before), before.size());
    }
    Form2 &editor = f.open();
    // Root writes anywhere: the list goes to "nobody", and the save runs
    // with nobody's file access.
    if (geteuid() == 0) {
        QCOMPARE(::chown(list.constData(), 65534, 65534), 0);
        // The test directory is opened to others so that user 65534 can reach the folder inside
        // it.
        QCOMPARE(::chmod(QFile::encodeName(f.env.dir.path()).constData(), 0755), 0);
    }
    QCOMPARE(::chmod(list.constData(), fileWritable ? 0644 : 0444), 0);
    if (disk)
        QVERIFY(disk->fill(u"remplissage"_s));
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    editor.Text1->setText(u"10.0.0.250"_s);
    editor.Text2->setText(u"B"_s);
    {
        // The rights drop lasts only for this scope, so the checks below run with the test's own
        // access again.
        FilesAsNobody nobody;
        if (!nobody.usable())
            QSKIP("running as root without a way to drop file access rights");
        editor.Command1_Click();
    }
    // The folder's mode is put back once the save is over.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    QCOMPARE(f.env.boxes.summary(), boxes);
    QFile file(QFile::decodeName(list));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // On success the new entry is appended. On either failure the bytes must equal the original
    // 4091 exactly, including when the full disk emptied the list and it was written back.
    QCOMPARE(file.readAll(), boxes.isEmpty() ? before + "10.0.0.250;B\r\n" : before);
    QStringList files{u"ips.txt"_s};
    if (disk)
        files << u"remplissage"_s;
    // Hidden files are listed too, so a leftover temporary or backup file would show up here.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), files);
}

void EditorSaveTest::saveAsRootKeepsOwnerAndGroup()
{
    if (geteuid() != 0)
        QSKIP("needs root: only root saves a list that another user owns");
    const QByteArray before = latin1("10.0.0.1;A\r\n");
    Fixture f(&before);
    const QByteArray list = QFile::encodeName(f.env.path(u"ips.txt"_s));
    // The list is given to user 65534 with mode 0640, so the save runs as root on a file that root
    // does not own.
    QCOMPARE(::chown(list.constData(), 65534, 65534), 0);
    QCOMPARE(::chmod(list.constData(), 0640), 0);
    Form2 &editor = f.open();
    editor.Text1->setText(u"10.0.0.2"_s);
    editor.Command1_Click();
    QVERIFY(f.env.boxes.shown.isEmpty());
    // Text2 is left empty, so the appended entry ends with a bare ';'.
    QCOMPARE(f.ipsTxt(), before + "10.0.0.2;\r\n");
    struct stat st {};
    QCOMPARE(::stat(list.constData(), &st), 0);
    QCOMPARE(st.st_uid, uid_t(65534));
    QCOMPARE(st.st_gid, gid_t(65534));
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file-type bits,
    // so the comparison is with the 0640 set above.
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
}

void EditorSaveTest::failedSaveKeepsFile_data()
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

void EditorSaveTest::failedSaveKeepsFile()
{
    QFETCH(bool, writeFailsMidway);
    QFETCH(QString, box);
    // The list starts with a description that contains a ';' and a 0xE9 byte, and the failed save
    // must leave those bytes untouched.
    const QByteArray before = latin1("10.0.0.1;Serveur;salle 2\r\n10.0.0.2;Caf\xe9\r\n");
    Fixture f(&before);
    Form2 &editor = f.open();
    editor.Text1->setText(u"10.0.0.3"_s);
    editor.Text2->setText(u"Nouvelle machine"_s);
    if (writeFailsMidway) {
        // The limit holds only while the click runs. It ends with this scope, before the later
        // MAJ_TXT.
        const FileSizeLimit limit(10);
        editor.Command1_Click();
    } else {
        f.env.write(u"plain"_s, "a file");
        // The data folder names a regular file followed by '/'. It is set back right after the
        // click, so that MAJ_TXT writes to the real folder.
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
    // MAJ_TXT writes the whole list again, this time without a failure, so the entry kept from the
    // failed save reaches the file.
    editor.MAJ_TXT();
    QCOMPARE(f.ipsTxt(), before + "10.0.0.3;Nouvelle machine\r\n");
}

void EditorSaveTest::unreadableFileIsNeverSavedOver()
{
    Fixture f;
    // ips.txt is created as a directory, so loading the list fails while a later save could still
    // create the file.
    QVERIFY(QDir(f.env.dir.path()).mkdir(u"ips.txt"_s));
    Form2 &editor = f.open();
    QCOMPARE(f.env.boxes.summary(),
             QStringList{u"Erreur d'accès au chemin/fichier | Erreur n°75 | critical | ok"_s});
    QCOMPARE(rows(editor), QStringList({headingRow, underlineRow}));
    // The casts give the initializer list a single element type.
    for (QWidget *control : {static_cast<QWidget *>(editor.Text1), static_cast<QWidget *>(editor.Text2),
                             static_cast<QWidget *>(editor.Command1), static_cast<QWidget *>(editor.Text3),
                             static_cast<QWidget *>(editor.Command3), static_cast<QWidget *>(editor.Command2)})
        QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    // Command4 is the only one of these buttons left enabled.
    QVERIFY(editor.Command4->isEnabled());
    QVERIFY(!editor.modifiable());

    // No way of changing the list is left open, not even by direct calls.
    editor.Text1->setText(u"10.0.0.1"_s);
    // Every path to a change is tried in turn: the add button, Return in Text1, a selection
    // replaced by Command3, Delete in the list, and a direct MAJ_TXT.
    editor.Command1_Click();
    QTest::keyClick(editor.Text1, Qt::Key_Return);
    select(editor, 0);
    editor.Command3_Click();
    QTest::keyClick(editor.List1, Qt::Key_Delete);
    editor.MAJ_TXT();
    // Only the box from loading has been shown; none of the attempts above showed another.
    QCOMPARE(f.env.boxes.shown.size(), 1);
    QCOMPARE(rows(editor), QStringList({headingRow, underlineRow}));
    QVERIFY(QFileInfo(f.env.path(u"ips.txt"_s)).isDir());
    // Nothing was written anywhere in the folder: ips.txt is still a directory and no file
    // appeared beside it.
    QCOMPARE(QDir(f.env.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    QTest::keyClick(&editor, Qt::Key_Escape);
    // Escape closes the editor, and closing clears edition_en_cours.
    QVERIFY(!f.env.m.edition_en_cours);
}

QTEST_MAIN(EditorSaveTest)
#include "tst_editor_save.moc"
