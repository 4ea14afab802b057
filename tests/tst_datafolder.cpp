// Where the data files live: beside the program when it can write there,
// in the user's data folder otherwise.
#include "core/datafolder.h"
#include "tests/support/fakes.h"
#include "ui/form1.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/fsuid.h>
#include <unistd.h>

// Root ignores permission bits. For root, file access goes through an
// unprivileged user while this lives (the file system user id, which also
// drops root's file capabilities for this thread).
class AsUnprivilegedUser {
public:
    // Only root is switched, to the file system user 65534, and only for this thread; other users
    // already meet the permission bits the tests set.
    AsUnprivilegedUser() : root_(geteuid() == 0) { if (root_) setfsuid(65534); }
    // Gives root its file access back at scope end, so QTemporaryDir can still clear the folders
    // the test closed.
    ~AsUnprivilegedUser() { if (root_) setfsuid(0); }
    // Copying is deleted so the switch back to root runs exactly once.
    AsUnprivilegedUser(const AsUnprivilegedUser &) = delete;
    AsUnprivilegedUser &operator=(const AsUnprivilegedUser &) = delete;

private:
    // Set once in the constructor, so the destructor undoes only a switch that was made.
    bool root_;
};

class TestDataFolder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useFrenchLocale(); }
    void choose_data();
    void choose();
    void canWrite_data();
    void canWrite();
    void sharedProgramFolders_data();
    void sharedProgramFolders();
    void loadSequenceUsesUserFolderWhenProgramFolderIsClosed();
};

void TestDataFolder::choose_data()
{
    QTest::addColumn<QString>("program");   // "app" is a folder of the test's own
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("expected");  // "program" or "user"
    QTest::newRow("own folder, writable") << "app" << true << "program";
    QTest::newRow("own folder, closed") << "app" << false << "user";
    // The callback would answer writable, yet the user folder is expected: a shared program folder
    // is turned down before any write test.
    QTest::newRow("/usr/bin, writable (root)") << "/usr/bin" << true << "user";
    QTest::newRow("/usr/local/bin, writable (root)") << "/usr/local/bin" << true << "user";
    // The link's own path is in the test's folder, so the user folder can be expected here only if
    // choose follows the link to /usr/bin.
    QTest::newRow("a link to /usr/bin") << "link" << true << "user";
    // An empty program folder cannot be tried at all, so the user folder is chosen and the
    // callback is never asked.
    QTest::newRow("no program folder") << "" << true << "user";
}

void TestDataFolder::choose()
{
    QFETCH(QString, program);
    QFETCH(bool, writable);
    QFETCH(QString, expected);
    // Each row gets its own temporary folder, so a user folder made by one row cannot satisfy the
    // isDir check of another.
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    if (program == u"app") {
        program = tmp.filePath(QStringLiteral("app"));
        QVERIFY(QDir().mkpath(program));
    } else if (program == u"link") {
        program = tmp.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(QStringLiteral("/usr/bin"), program));
    }
    // Not created here: the check below proves that choose makes it, and only when it picks it.
    const QString user = tmp.filePath(QStringLiteral("home/.local/share/Sentello"));
    QStringList asked;
    // The callback records every folder it is asked about and answers with the row's writable
    // value, so the test sees both the choice and which folders were tried.
    const QString chosen = datafolder::choose(program, user, [&](const QString &folder) {
        asked << folder;
        return writable;
    });
    QCOMPARE(chosen, expected == u"program" ? program : user);
    // The user's folder is made only when it is the one chosen.
    QCOMPARE(QFileInfo(user).isDir(), expected == u"user");
    // Shared program folders are never tried for writing.
    QVERIFY(asked.isEmpty() || asked == QStringList{program});
    if (program.isEmpty() || datafolder::isSharedProgramFolder(program))
        QVERIFY(asked.isEmpty());
}

void TestDataFolder::canWrite_data()
{
    QTest::addColumn<QString>("folder");          // "open", "closed", or a fixed path
    QTest::addColumn<QStringList>("writableFiles"); // created in it before closing it
    QTest::addColumn<bool>("expected");
    QTest::newRow("writable folder") << "open" << QStringList{} << true;
    QTest::newRow("missing folder") << "missing" << QStringList{} << false;
    QTest::newRow("a file, not a folder") << "file" << QStringList{} << false;
    QTest::newRow("/proc") << "/proc" << QStringList{} << false;
    QTest::newRow("closed folder") << "closed" << QStringList{} << false;
    QTest::newRow("closed folder, its files writable")
        << "closed" << QStringList{"ips.txt", "ips.log"} << true;
    QTest::newRow("closed folder, ips.log missing") << "closed" << QStringList{"ips.txt"} << false;
}

void TestDataFolder::canWrite()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, writableFiles);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // Copies the owner bits down into lower permission classes by shifting QFileDevice's flags:
    // ReadOwner 0x4000 gives 0x0400 after >>4 and 0x0040 after >>8.
    const auto everyone = [](QFileDevice::Permissions p) {
        return p | QFileDevice::Permissions::fromInt(p.toInt() >> 4) | QFileDevice::Permissions::fromInt(p.toInt() >> 8);
    };
    // The temporary folder is opened beyond its owner so that, under root, the unprivileged file
    // user can reach the folders made inside it.
    QVERIFY(QFile::setPermissions(tmp.path(), everyone(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)));
    if (folder == u"open" || folder == u"closed") {
        const QString path = tmp.filePath(QStringLiteral("app"));
        QVERIFY(QDir().mkpath(path));
        for (const QString &name : writableFiles) {
            QFile f(QDir(path).filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The files are made and opened for writing while the folder still takes new entries;
            // closing the folder afterwards leaves them writable, the case where canWrite must
            // answer true.
            QVERIFY(f.setPermissions(everyone(QFile::ReadOwner | QFile::WriteOwner)));
        }
        const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        // For "closed" the owner's write bit is cleared before everyone() copies the bits, so none
        // of the classes it sets gets write access to the folder.
        QVERIFY(QFile::setPermissions(path, everyone(folder == u"closed" ? open & ~QFile::WriteOwner : open)));
        folder = path;
    } else if (folder == u"missing") {
        folder = tmp.filePath(QStringLiteral("missing"));
    } else if (folder == u"file") {
        folder = tmp.filePath(QStringLiteral("file"));
        QFile f(folder);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // Listed before the check, so it can be shown afterwards that canWrite leaves no trial file in
    // the folder.
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden);
    bool writable = false;
    {
        // The check runs as the unprivileged file user in its own scope, so root's access is back
        // before the results are compared and the folders cleaned up.
        AsUnprivilegedUser user;
        writable = datafolder::canWrite(folder);
    }
    QTEST(writable, "expected");
    // Looking the folder up without writing agrees; root's access() ignores
    // the permission bits set here, as root's writes would.
    if (geteuid() != 0) {
        const QString user = tmp.filePath(QStringLiteral("user"));
        // locate must return the program folder exactly when canWrite said yes; otherwise it
        // returns something else, here the user path.
        QCOMPARE(datafolder::locate(folder, user) == folder, writable);
        QVERIFY(!QFileInfo::exists(user));   // the user's folder is not made
    }
    // Trying leaves nothing behind (in the folders made here; /proc changes by itself).
    if (folder.startsWith(tmp.path()))
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden), before);
    // Gives the owner write access back so QTemporaryDir can remove what it made; the result is
    // not checked, since /proc or a missing folder has nothing to change.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestDataFolder::sharedProgramFolders_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("shared");
    QTest::newRow("/usr/bin") << "/usr/bin" << true;
    // The trailing separator must not hide a shared folder.
    QTest::newRow("/usr/bin/ with separator") << "/usr/bin/" << true;
    QTest::newRow("/bin") << "/bin" << true;
    QTest::newRow("/usr/local/bin") << "/usr/local/bin" << true;
    QTest::newRow("/usr/games") << "/usr/games" << true;
    // A parent of a shared folder, like /usr or /, is not shared itself.
    QTest::newRow("/usr") << "/usr" << false;
    QTest::newRow("/opt/sentello") << "/opt/sentello" << false;
    QTest::newRow("/home/a/sentello") << "/home/a/sentello" << false;
    QTest::newRow("/") << "/" << false;
}

void TestDataFolder::sharedProgramFolders()
{
    QFETCH(QString, folder);
    QTEST(datafolder::isSharedProgramFolder(folder), "shared");
}

void TestDataFolder::loadSequenceUsesUserFolderWhenProgramFolderIsClosed()
{
    TestEnv env;
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString user = home.filePath(QStringLiteral(".local/share/Sentello"));
    // /proc is a folder canWrite turns down, per the canWrite rows, so Form_Load has to fall back
    // to the user folder.
    env.ctx.programFolder = [] { return QStringLiteral("/proc"); };
    env.ctx.userDataFolder = [&] { return user; };
    Form1 f(env.ctx);
    f.Form_Load();
    // The fallback happens without any message box.
    QCOMPARE(env.boxes.shown.size(), 0);
    // chemin keeps a trailing separator, so file names are appended to it directly.
    QCOMPARE(env.m.chemin, user + u'/');
    QVERIFY(QFile::exists(user + QStringLiteral("/ips.txt")));
    QFile log(user + QStringLiteral("/ips.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The log is read as raw bytes, so the expected start line is given in the file's single-byte
    // encoding.
    QVERIFY(log.readAll().startsWith("[D\xE9marrage de Sentello le "));
}

QTEST_MAIN(TestDataFolder)
#include "tst_datafolder.moc"
