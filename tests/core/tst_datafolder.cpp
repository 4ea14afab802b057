// Where the data files live: beside the program when it can write there,
// in the user's data folder otherwise.
#include "core/datafolder.h"
#include "tests/support/fakes.h"
#include "ui/form1.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

// Root ignores permission bits. For root, file access goes through an
// unprivileged user while this lives (the file system user id, which also
// drops root's file capabilities for this thread).
class AsUnprivilegedUser {
public:
    AsUnprivilegedUser() : root_(geteuid() == 0) { if (root_) setfsuid(65534); }
    ~AsUnprivilegedUser() { if (root_) setfsuid(0); }
    AsUnprivilegedUser(const AsUnprivilegedUser &) = delete;
    AsUnprivilegedUser &operator=(const AsUnprivilegedUser &) = delete;

private:
    bool root_;
};

// Whether the user's primary group is named after the user, as Debian's
// user private groups are (nobody's nogroup is not).
static bool ownPrivateGroup()
{
    const passwd *user = getpwuid(geteuid());
    const group *own = user ? getgrgid(user->pw_gid) : nullptr;
    return own && qstrcmp(own->gr_name, user->pw_name) == 0;
}

class TestDataFolder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useFrenchLocale(); }
    void choose_data();
    void choose();
    void userFolderStartsFromTheListBesideTheProgram_data();
    void userFolderStartsFromTheListBesideTheProgram();
    void canWrite_data();
    void canWrite();
    void sharedProgramFolders_data();
    void sharedProgramFolders();
    void loadSequenceUsesUserFolderWhenProgramFolderIsClosed();
    void userFolderOthersMayWriteIsRefused_data();
    void userFolderOthersMayWriteIsRefused();
};

void TestDataFolder::choose_data()
{
    QTest::addColumn<QString>("program");   // "app" is a folder of the test's own
    QTest::addColumn<int>("mode");          // given to "app"
    QTest::addColumn<int>("owner");         // of "app"; -1: the user running the test
    QTest::addColumn<int>("group");         // of "app"; -1: as made
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("expected");  // "program" or "user"
    QTest::newRow("own folder, writable") << "app" << 0755 << -1 << -1 << true << "program";
    QTest::newRow("own folder, closed") << "app" << 0755 << -1 << -1 << false << "user";
    // A private group of one's own is the usual case.
    QTest::newRow("own folder, group-writable") << "app" << 0775 << -1 << -1 << true << "program";
    // Owning the folder says nothing of who is in its group.
    QTest::newRow("own folder, writable by the group users") << "app" << 0775 << -1 << 100 << true << "user";
    QTest::newRow("own folder, group users, not group-writable") << "app" << 0755 << -1 << 100 << true
                                                                 << "program";
    QTest::newRow("own folder, everyone may write") << "app" << 0777 << -1 << -1 << true << "user";
    QTest::newRow("own folder, others may add files") << "app" << 0757 << -1 << -1 << true << "user";
    QTest::newRow("own folder, sticky") << "app" << 01777 << -1 << -1 << true << "user";
    QTest::newRow("/tmp") << "/tmp" << 0 << -1 << -1 << true << "user";
    QTest::newRow("another user's folder") << "app" << 0755 << 65534 << -1 << true << "user";
    QTest::newRow("another user's group-writable folder") << "app" << 0775 << 65534 << -1 << true << "user";
    QTest::newRow("/usr/bin, writable (root)") << "/usr/bin" << 0 << -1 << -1 << true << "user";
    QTest::newRow("/usr/local/bin, writable (root)") << "/usr/local/bin" << 0 << -1 << -1 << true << "user";
    QTest::newRow("a link to /usr/bin") << "link" << 0 << -1 << -1 << true << "user";
    QTest::newRow("no program folder") << "" << 0 << -1 << -1 << true << "user";
}

void TestDataFolder::choose()
{
    QFETCH(QString, program);
    QFETCH(int, mode);
    QFETCH(int, owner);
    QFETCH(int, group);
    QFETCH(bool, writable);
    QFETCH(QString, expected);
    if (owner >= 0 && geteuid() != 0)
        QSKIP("needs root to give a folder to another user");
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    if (program == u"app") {
        program = tmp.filePath(QStringLiteral("app"));
        QVERIFY(QDir().mkpath(program));
        const QByteArray path = QFile::encodeName(program);
        if (owner >= 0)
            QCOMPARE(::chown(path.constData(), uid_t(owner), gid_t(owner)), 0);
        // Without a private group of one's own (no group named after the
        // user), a group-writable folder is open to others.
        if (mode & S_IWGRP && group < 0 && expected == u"program" && !ownPrivateGroup())
            expected = QStringLiteral("user");
        if (group >= 0 && ::chown(path.constData(), uid_t(-1), gid_t(group)) != 0)
            QSKIP("needs root, or to be in the group users, to give a folder that group");
        QCOMPARE(::chmod(path.constData(), mode_t(mode)), 0);
    } else if (program == u"link") {
        program = tmp.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(QStringLiteral("/usr/bin"), program));
    }
    const QString user = tmp.filePath(QStringLiteral("home/.local/share/Sentello"));
    // Finding the folder without writing (for the history window) follows
    // the same rule: never a folder that others may write, for reading either.
    if (writable) {
        const QString elsewhere = tmp.filePath(QStringLiteral("elsewhere"));
        const datafolder::Choice located = datafolder::locate(program, elsewhere);
        QCOMPARE(located.folder, expected == u"program" ? program : elsewhere);
        QCOMPARE(located.refused, QString());
    }
    QStringList asked;
    const datafolder::Choice chosen = datafolder::choose(program, user, [&](const QString &folder) {
        asked << folder;
        return writable;
    });
    QCOMPARE(chosen.folder, expected == u"program" ? program : user);
    QCOMPARE(chosen.refused, QString());
    // The user's folder is made only when it is the one chosen.
    QCOMPARE(QFileInfo(user).isDir(), expected == u"user");
    // Shared program folders are never tried for writing.
    QVERIFY(asked.isEmpty() || asked == QStringList{program});
    if (program.isEmpty() || datafolder::isSharedProgramFolder(program))
        QVERIFY(asked.isEmpty());
}

void TestDataFolder::userFolderStartsFromTheListBesideTheProgram_data()
{
    QTest::addColumn<int>("programMode");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QByteArray>("besideProgram");   // empty: no ips.txt there
    QTest::addColumn<QByteArray>("inUserFolder");    // "none": no ips.txt there
    QTest::addColumn<QByteArray>("expected");        // "none": no ips.txt
    const QByteArray list = "10.0.0.1;Routeur\r\n10.0.0.2;Serveur \xE9t\xE9\r\n";
    QTest::newRow("a read-only copy with its list") << 0755 << false << list << QByteArray("none") << list;
    QTest::newRow("the user's own list is kept")
        << 0755 << false << list << QByteArray("192.0.2.1;mienne\r\n") << QByteArray("192.0.2.1;mienne\r\n");
    QTest::newRow("an empty list of the user's is kept") << 0755 << false << list << QByteArray() << QByteArray();
    QTest::newRow("no list beside the program") << 0755 << false << QByteArray() << QByteArray("none")
                                                << QByteArray("none");
    // Anyone could have put it there.
    QTest::newRow("a list in a folder everyone may write")
        << 01777 << true << list << QByteArray("none") << QByteArray("none");
    QTest::newRow("program folder in use: nothing copied")
        << 0755 << true << list << QByteArray("none") << QByteArray("none");
}

void TestDataFolder::userFolderStartsFromTheListBesideTheProgram()
{
    QFETCH(int, programMode);
    QFETCH(bool, writable);
    QFETCH(QByteArray, besideProgram);
    QFETCH(QByteArray, inUserFolder);
    QFETCH(QByteArray, expected);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString program = tmp.filePath(QStringLiteral("app"));
    const QString user = tmp.filePath(QStringLiteral("home/.local/share/Sentello"));
    QVERIFY(QDir().mkpath(program));
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    };
    if (!besideProgram.isEmpty())
        write(program + QStringLiteral("/ips.txt"), besideProgram);
    if (inUserFolder != "none") {
        QVERIFY(QDir().mkpath(user));
        write(user + QStringLiteral("/ips.txt"), inUserFolder);
    }
    QCOMPARE(::chmod(QFile::encodeName(program).constData(), mode_t(programMode)), 0);

    const QString chosen = datafolder::choose(program, user, [&](const QString &) { return writable; }).folder;
    QCOMPARE(::chmod(QFile::encodeName(program).constData(), 0755), 0);

    QFile list(user + QStringLiteral("/ips.txt"));
    QCOMPARE(list.exists(), expected != "none");
    if (expected != "none") {
        QCOMPARE(chosen, user);
        QVERIFY(list.open(QIODevice::ReadOnly));
        QCOMPARE(list.readAll(), expected);
    }
    // The list beside the program is only read; nothing else is left behind.
    QStringList programFiles;
    if (!besideProgram.isEmpty()) {
        programFiles << QStringLiteral("ips.txt");
        QFile original(program + QStringLiteral("/ips.txt"));
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(original.readAll(), besideProgram);
    }
    QCOMPARE(QDir(program).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), programFiles);
    if (QFileInfo(user).isDir())
        QCOMPARE(QDir(user).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 expected == "none" ? QStringList() : QStringList{QStringLiteral("ips.txt")});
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
    const auto everyone = [](QFileDevice::Permissions p) {
        return p | QFileDevice::Permissions::fromInt(p.toInt() >> 4) | QFileDevice::Permissions::fromInt(p.toInt() >> 8);
    };
    QVERIFY(QFile::setPermissions(tmp.path(), everyone(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)));
    if (folder == u"open" || folder == u"closed") {
        const QString path = tmp.filePath(QStringLiteral("app"));
        QVERIFY(QDir().mkpath(path));
        for (const QString &name : writableFiles) {
            QFile f(QDir(path).filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.setPermissions(everyone(QFile::ReadOwner | QFile::WriteOwner)));
        }
        const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        QVERIFY(QFile::setPermissions(path, everyone(folder == u"closed" ? open & ~QFile::WriteOwner : open)));
        folder = path;
    } else if (folder == u"missing") {
        folder = tmp.filePath(QStringLiteral("missing"));
    } else if (folder == u"file") {
        folder = tmp.filePath(QStringLiteral("file"));
        QFile f(folder);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden);
    bool writable = false;
    {
        AsUnprivilegedUser user;
        writable = datafolder::canWrite(folder);
    }
    QTEST(writable, "expected");
    // Looking the folder up without writing agrees; root's access() ignores
    // the permission bits set here, as root's writes would.
    if (geteuid() != 0) {
        const QString user = tmp.filePath(QStringLiteral("user"));
        QCOMPARE(datafolder::locate(folder, user).folder == folder,
                 writable && !datafolder::othersCanWrite(folder));
        QVERIFY(!QFileInfo::exists(user));   // the user's folder is not made
    }
    // Trying leaves nothing behind (in the folders made here; /proc changes by itself).
    if (folder.startsWith(tmp.path()))
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden), before);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestDataFolder::sharedProgramFolders_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("shared");
    QTest::newRow("/usr/bin") << "/usr/bin" << true;
    QTest::newRow("/usr/bin/ with separator") << "/usr/bin/" << true;
    QTest::newRow("/bin") << "/bin" << true;
    QTest::newRow("/usr/local/bin") << "/usr/local/bin" << true;
    QTest::newRow("/usr/games") << "/usr/games" << true;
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
    env.ctx.programFolder = [] { return QStringLiteral("/proc"); };
    env.ctx.userDataFolder = [&] { return user; };
    Form1 f(env.ctx);
    f.Form_Load();
    QCOMPARE(env.boxes.shown.size(), 0);
    QCOMPARE(env.m.chemin, user + u'/');
    QVERIFY(QFile::exists(user + QStringLiteral("/ips.txt")));
    QFile log(user + QStringLiteral("/ips.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().startsWith("[D\xE9marrage de Sentello le "));
}

void TestDataFolder::userFolderOthersMayWriteIsRefused_data()
{
    QTest::addColumn<int>("mode");       // of the folder the user's data folder is, or points to
    QTest::addColumn<bool>("viaLink");   // the user's data folder is a link to it
    QTest::addColumn<bool>("refused");
    QTest::newRow("private") << 0700 << false << false;
    QTest::newRow("sticky, open to everyone") << 01777 << false << true;
    QTest::newRow("open to everyone") << 0777 << false << true;
    QTest::newRow("a link to a private folder") << 0700 << true << false;
    QTest::newRow("a link to a sticky folder") << 01777 << true << true;
}

// The window, the history and the agent read and write by one rule: a user
// data folder that others may write is no more used than a program folder.
void TestDataFolder::userFolderOthersMayWriteIsRefused()
{
    QFETCH(int, mode);
    QFETCH(bool, viaLink);
    QFETCH(bool, refused);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString program = tmp.filePath(QStringLiteral("app"));
    QVERIFY(QDir().mkpath(program));
    // Anyone's list beside a closed program; it must not reach a folder
    // others may write, nor a list there be read.
    QFile beside(program + QStringLiteral("/ips.txt"));
    QVERIFY(beside.open(QIODevice::WriteOnly));
    QVERIFY(beside.write("192.0.2.1;Routeur\r\n") > 0);
    beside.close();
    const QString target = tmp.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkpath(target));
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(mode)), 0);
    const QString user = viaLink ? tmp.filePath(QStringLiteral("home/.local/share/Sentello")) : target;
    if (viaLink) {
        QVERIFY(QDir().mkpath(tmp.filePath(QStringLiteral("home/.local/share"))));
        QVERIFY(QFile::link(target, user));
    }
    const auto closed = [](const QString &) { return false; };

    const datafolder::Choice located = datafolder::locate(QString(), user);
    QCOMPARE(located.folder, user);
    QCOMPARE(located.refused.isEmpty(), !refused);
    const datafolder::Choice chosen = datafolder::choose(program, user, closed);
    QCOMPARE(chosen.folder, user);
    QCOMPARE(chosen.refused.isEmpty(), !refused);
    if (refused)
        QCOMPARE(chosen.refused, QStringLiteral("d'autres utilisateurs peuvent écrire dans le dossier %1").arg(user));
    QCOMPARE(QFile::exists(target + QStringLiteral("/ips.txt")), !refused);

    // The window says so and ends, having read and written nothing there.
    QFile::remove(target + QStringLiteral("/ips.txt"));
    TestEnv env;
    env.m.chemin.clear();   // as at start-up: no folder chosen yet
    env.ctx.programFolder = [] { return QStringLiteral("/proc"); };
    env.ctx.userDataFolder = [&] { return user; };
    Form1 f(env.ctx);
    int ended = 0;
    f.endProgram = [&] { ++ended; };
    f.Form_Load();
    if (!refused) {
        QCOMPARE(env.boxes.shown.size(), 0);
        QVERIFY(QFile::exists(target + QStringLiteral("/ips.log")));
        return;
    }
    QCOMPARE(env.boxes.shown.size(), 1);
    QCOMPARE(env.boxes.shown.at(0).text,
             QStringLiteral("Sentello ne peut pas garder ses fichiers : d'autres utilisateurs peuvent écrire "
                            "dans le dossier %1.").arg(user));
    QCOMPARE(env.boxes.shown.at(0).title, QStringLiteral("Erreur !"));
    QTRY_COMPARE(ended, 1);
    f.close();   // no stop line either
    QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(env.m.chemin, QString());
}

QTEST_MAIN(TestDataFolder)
#include "tst_datafolder.moc"
