// The main window's copy of the host list as it loads: a list that is a
// folder, a backup that fails, and the owner, mode and links it keeps.
#include "core/startup.h"
#include "core/textfile.h"
#include "hosts/hostlistfile.h"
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

// Each slot builds its own TestEnv, so no file or module state carries over from one slot or data
// row to the next.
class TestMainWindowBackup : public QObject {
    Q_OBJECT
private slots:
    // Runs once before every slot, so the French box texts compared below match what the window
    // shows.
    void initTestCase() { useFrenchLocale(); }
    void listThatIsAFolderGivesError75_data();
    void listThatIsAFolderGivesError75();
    void failedBackupKeepsThePreviousOne_data();
    void failedBackupKeepsThePreviousOne();
    void backupKeepsTheListsOwnerAndMode();
    void backupNeverWritesThroughALink();
    void backupInAFolderThatTakesNoNewFile_data();
    void backupInAFolderThatTakesNoNewFile();
    void aLinkTheUserMadeAtTheListKeepsWorking();
};

// Every row sets errno to a leftover value just before loading, both on start-up and on reload.
// The error number the window shows must therefore come from the folder in place of the list, and
// never from that leftover value.
void TestMainWindowBackup::listThatIsAFolderGivesError75_data()
{
    QTest::addColumn<bool>("reload");
    QTest::addColumn<int>("staleErrno");   // left by some earlier call
    QTest::newRow("start-up") << false << 0;
    QTest::newRow("start-up after ENOENT") << false << ENOENT;
    QTest::newRow("start-up after EACCES") << false << EACCES;
    QTest::newRow("reload") << true << 0;
    QTest::newRow("reload after ENOENT") << true << ENOENT;
    QTest::newRow("reload after ENOSPC") << true << ENOSPC;
}

// On reload the window first loads a normal list. The boxes are then cleared, an edit is flagged
// as in progress, and the table and the module's list are emptied. Only then is the list replaced
// by a folder, and the same error box and empty table must follow.
void TestMainWindowBackup::listThatIsAFolderGivesError75()
{
    QFETCH(bool, reload);
    QFETCH(int, staleErrno);
    TestEnv env;
    Form1 f(env.ctx);
    HostTableModel *const listModel = control<HostTableModel>(f, "listModel");
    if (reload) {
        f.Form_Load();
        env.boxes.shown.clear();
        env.m.edition_en_cours = true;
        listModel->clear();
        env.m.effacerListe();
    }
    // On start-up the list may not exist yet, so a failed remove is accepted only when reload is
    // false.
    QVERIFY(QFile::remove(env.path(QStringLiteral("ips.txt"))) || !reload);
    QVERIFY(QDir(env.dir.path()).mkdir(QStringLiteral("ips.txt")));
    // Set at the last moment, so any read of errno without a fresh failure would see this value.
    errno = staleErrno;
    f.Form_Load();
    QCOMPARE(env.boxes.summary(),
             QStringList{"Erreur n°75 (Erreur d'accès au chemin/fichier) dans la procédure Form_Load "
                         "de Feuille Form1 | Erreur ! | critical | ok"});
    // No row may be kept from a list that could not be read.
    QCOMPARE(listModel->rowCount(), 0);
}

// size limit caps the size of written files during the backup, full disk fills a small filesystem
// before copying, and folder makes ips.txt a directory, so the list cannot be read.
void TestMainWindowBackup::failedBackupKeepsThePreviousOne_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("listSize");
    QTest::newRow("copy cut short") << QStringLiteral("size limit") << 20000;
    QTest::newRow("full disk") << QStringLiteral("full disk") << 20000;
    // Small enough to sit in a write buffer until the file is closed: the
    // failure shows only then.
    QTest::newRow("full disk, short list") << QStringLiteral("full disk") << 200;
    QTest::newRow("list unreadable") << QStringLiteral("folder") << 0;
}

void TestMainWindowBackup::failedBackupKeepsThePreviousOne()
{
    QFETCH(QString, failure);
    QFETCH(int, listSize);
    TestEnv env;
    const QString folder = env.path(QStringLiteral("programme"));
    QVERIFY(QDir().mkpath(folder));
    // The small 64 KiB filesystem is set up only for the full disk rows, and the test is skipped
    // when it cannot be.
    std::optional<SmallTmpfs> disk;
    if (failure == u"full disk") {
        disk.emplace(folder, 64 * 1024);
        if (!disk->error().isEmpty())
            QSKIP(qPrintable(disk->error()));
    }
    Context ctx{env.m, env.probe, env.clock, env.boxes, [&] { return folder; }};
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(folder + u'/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    };
    const QByteArray oldBackup = "10.0.0.1;ancienne liste\r\n";
    QByteArray list;
    // Appends lines until the list reaches listSize bytes, taking the last octet from the current
    // size modulo 250. With 0 the loop never runs and the list stays empty. The last line may push
    // the list a little past listSize.
    while (list.size() < listSize)
        list += "10.0.0." + QByteArray::number(list.size() % 250) + ";machine\r\n";
    // The old backup is written first, so any later change to it can only come from
    // backupHostList.
    write(QStringLiteral("ips_anc.txt"), oldBackup);
    if (failure == u"folder")
        QVERIFY(QDir(folder).mkdir(QStringLiteral("ips.txt")));
    else
        write(QStringLiteral("ips.txt"), list);
    // ips.log is created empty so that it appears in the expected listing below.
    write(QStringLiteral("ips.log"), QByteArray());

    Module1 &m = env.m;
    m.chemin = startup::dataFolder(folder);
    if (failure == u"size limit") {
        // The limit object lives only in this block, so only this backup runs under the 4096-byte
        // cap and the 20000-byte list cannot be copied whole.
        const FileSizeLimit limit(4096);
        startup::backupHostList(m);
    } else {
        // Filling comes after every test file is written, so only the backup's own writes meet the
        // full disk.
        if (disk)
            QVERIFY(disk->fill(QStringLiteral("remplissage")));
        startup::backupHostList(m);
    }
    QFile backup(folder + QStringLiteral("/ips_anc.txt"));
    QVERIFY(backup.open(QIODevice::ReadOnly));
    // In every row the previous backup must come back byte for byte.
    QCOMPARE(backup.readAll(), oldBackup);
    // Nothing else is left behind.
    QStringList expected{QStringLiteral("ips.log"), QStringLiteral("ips_anc.txt")};
    if (failure != u"folder")
        expected << QStringLiteral("ips.txt");
    if (disk)
        expected << QStringLiteral("remplissage");
    expected.sort();
    // Hidden files are listed too, so a dot-named temporary left by the backup would make the
    // comparison fail.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

void TestMainWindowBackup::backupKeepsTheListsOwnerAndMode()
{
    // Changing a file's owner to another user needs an effective uid of 0.
    if (geteuid() != 0)
        QSKIP("needs root to give the list to another user");
    TestEnv env;
    env.write(QStringLiteral("ips.txt"), "10.0.0.1;a\r\n");
    const QByteArray list = QFile::encodeName(env.path(QStringLiteral("ips.txt")));
    // The list is given to uid and gid 65534 ("nobody", as the later comment names it) with mode
    // 0640. The backup must copy this owner and mode and not take the test's own.
    QCOMPARE(::chown(list.constData(), 65534, 65534), 0);
    QCOMPARE(::chmod(list.constData(), 0640), 0);
    env.m.chemin = startup::dataFolder(env.dir.path());
    startup::backupHostList(env.m);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(env.path(QStringLiteral("ips_anc.txt"))).constData(), &st), 0);
    QCOMPARE(st.st_uid, uid_t(65534));
    QCOMPARE(st.st_gid, gid_t(65534));
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits that st_mode also carries.
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    QCOMPARE(env.read(QStringLiteral("ips_anc.txt")), QByteArray("10.0.0.1;a\r\n"));
}

void TestMainWindowBackup::backupNeverWritesThroughALink()
{
    TestEnv env;
    const QByteArray list = "10.0.0.1;a\r\n";
    env.write(QStringLiteral("ips.txt"), list);
    QVERIFY(QDir(env.dir.path()).mkdir(QStringLiteral("home")));
    const QByteArray profile = "PATH=$HOME/bin:$PATH\n";
    env.write(QStringLiteral("home/.profile"), profile);
    // ips_anc.txt is made a symbolic link to home/.profile. A backup that wrote through the link
    // would overwrite that file.
    QVERIFY(QFile::link(env.path(QStringLiteral("home/.profile")), env.path(QStringLiteral("ips_anc.txt"))));
    env.m.chemin = startup::dataFolder(env.dir.path());
    startup::backupHostList(env.m);
    QCOMPARE(env.read(QStringLiteral("home/.profile")), profile);
    // The name itself now holds the copy.
    QVERIFY(!QFileInfo(env.path(QStringLiteral("ips_anc.txt"))).isSymLink());
    QCOMPARE(env.read(QStringLiteral("ips_anc.txt")), list);
}

// backup sets how the old backup exists, fullDisk fills the disk first, and copied says whether
// the new list must end up in ips_anc.txt.
void TestMainWindowBackup::backupInAFolderThatTakesNoNewFile_data()
{
    QTest::addColumn<QString>("backup");   // "file", "read-only file" or "link"
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<bool>("copied");
    QTest::newRow("backup writable") << QStringLiteral("file") << false << true;
    QTest::newRow("backup read-only") << QStringLiteral("read-only file") << false << false;
    // Rewriting in place empties the backup first: the old one must come back.
    QTest::newRow("full disk") << QStringLiteral("file") << true << false;
    // Nothing is written through a link, even one that could be.
    QTest::newRow("backup is a link") << QStringLiteral("link") << false << false;
}

void TestMainWindowBackup::backupInAFolderThatTakesNoNewFile()
{
    QFETCH(QString, backup);
    QFETCH(bool, fullDisk);
    QFETCH(bool, copied);
    TestEnv env;
    const QString folder = env.path(QStringLiteral("programme"));
    QVERIFY(QDir().mkpath(folder));
    std::optional<SmallTmpfs> disk;
    if (fullDisk) {
        disk.emplace(folder, 64 * 1024);
        if (!disk->error().isEmpty())
            QSKIP(qPrintable(disk->error()));
    }
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(folder + u'/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    };
    // Just short of a whole page: the new copy needs one page more than
    // the full disk has.
    QByteArray oldBackup;
    // Lines are appended until the old backup holds at least 4000 bytes.
    for (int i = 0; oldBackup.size() < 4000; ++i)
        oldBackup += "10.0.0." + QByteArray::number(i) + ";ancienne\r\n";
    oldBackup += "10.0.0.249;" + QByteArray(4096 - 5 - oldBackup.size() - 13, 'x') + "\r\n";
    const QByteArray list = oldBackup + "10.0.0.250;nouvelle\r\n";
    write(QStringLiteral("ips.txt"), list);
    // The link target sits outside folder, so it stays writable after folder is made read-only.
    const QString target = env.path(QStringLiteral("ailleurs.txt"));
    const QString backupPath = folder + QStringLiteral("/ips_anc.txt");
    if (backup == u"link") {
        env.write(QStringLiteral("ailleurs.txt"), oldBackup);
        QVERIFY(QFile::link(target, backupPath));
    } else {
        write(QStringLiteral("ips_anc.txt"), oldBackup);
    }
    // Root writes anywhere: the files go to "nobody", and the copy runs
    // with nobody's file access.
    if (geteuid() == 0) {
        // The test directory gets mode 0755 so that nobody can still reach folder. The backup and
        // the link target are given to nobody, so only their own mode bits decide whether nobody
        // may write them.
        QCOMPARE(::chmod(QFile::encodeName(env.dir.path()).constData(), 0755), 0);
        for (const QString &path : {backupPath, target})
            if (QFileInfo::exists(path))
                QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }
    if (backup == u"read-only file")
        QCOMPARE(::chmod(QFile::encodeName(backupPath).constData(), 0444), 0);
    if (disk)
        QVERIFY(disk->fill(QStringLiteral("remplissage")));
    // With folder at 0555 no new file can be created in it. The backup can only rewrite the
    // existing ips_anc.txt in place, or leave it alone.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    env.m.chemin = startup::dataFolder(folder);
    {
        // File access is reduced only for the length of this block, so the chmod and reads before
        // and after it run with the test's own rights.
        FilesAsNobody nobody;
        if (!nobody.usable())
            QSKIP("running as root without a way to drop file access rights");
        startup::backupHostList(env.m);
    }
    // Write access is restored so the result can be checked and the folder removed afterwards.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    QFile written(backupPath);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // Only the writable backup on a disk with room takes the new list. Every other row must keep
    // the old backup whole, even after an in-place rewrite has begun.
    QCOMPARE(written.readAll(), copied ? list : oldBackup);
    // The link must stay a link, and the file it points to must keep the old backup.
    QCOMPARE(QFileInfo(backupPath).isSymLink(), backup == u"link");
    if (backup == u"link")
        QCOMPARE(env.read(QStringLiteral("ailleurs.txt")), oldBackup);
}

void TestMainWindowBackup::aLinkTheUserMadeAtTheListKeepsWorking()
{
    TestEnv env;
    // The list is kept elsewhere (a synchronised folder) and linked in.
    QVERIFY(QDir(env.dir.path()).mkdir(QStringLiteral("partage")));
    const QByteArray list = "10.0.0.1;Routeur\r\n";
    env.write(QStringLiteral("partage/liste.txt"), list);
    // The link target is relative, so it resolves from the folder that holds ips.txt.
    QVERIFY(QFile::link(QStringLiteral("partage/liste.txt"), env.path(QStringLiteral("ips.txt"))));
    Form1 f(env.ctx);
    f.Form_Load();
    QVERIFY(env.boxes.shown.isEmpty());
    QCOMPARE(tableTexts(f), QStringList{"ip_0|10.0.0.1|Routeur||"});
    // Loading reads the list through the link and backs up its content, not the link itself.
    QCOMPARE(env.read(QStringLiteral("ips_anc.txt")), list);

    // save returns std::nullopt on success. Writing through the name ips.txt must keep the link,
    // put both lines with CRLF endings into partage/liste.txt, and leave no temporary file beside
    // it.
    QCOMPARE(hostlistfile::save(env.path(QStringLiteral("ips.txt")),
                                {QStringLiteral("10.0.0.1;Routeur"), QStringLiteral("10.0.0.2;Serveur")}),
             std::nullopt);
    QVERIFY(QFileInfo(env.path(QStringLiteral("ips.txt"))).isSymLink());
    QCOMPARE(env.read(QStringLiteral("partage/liste.txt")), list + "10.0.0.2;Serveur\r\n");
    // Nothing left beside the list or the link.
    QCOMPARE(QDir(env.path(QStringLiteral("partage"))).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("liste.txt")});
}

QTEST_MAIN(TestMainWindowBackup)
#include "tst_mainwindow_backup.moc"
