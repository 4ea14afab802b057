// "Voir" and "Vider" of the Log menu, on a loaded main window whose program
// folder has blanks in its path.
#include "log/eventlog.h"
#include "log/exitwatch.h"
#include "log/logviewer.h"
#include "tests/support/controls.h"
#include "tests/support/fakes.h"
#include "tests/support/filesystems.h"
#include "ui/form1.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>
#include <optional>


namespace {

// Two lines with CR LF ends, kept as raw bytes. The tests compare the log with them byte for byte
// to show that a command left the file untouched.
const QByteArray sampleLog = "[D\xE9marrage de Sentello le 13/12/2026 \xE0 14:05:33]\r\n"
                             "[13/12/2026 \xE0 14:08:32] IP: 10.0.0.1 () Change de ok \xE0 erreur\r\n";

// The main window loaded as at program start, in "<temp>/dossier avec blancs".
struct LoadedWindow {
    // The members are built in the order they are declared. folder needs env, the mkpath result
    // must exist before ctx and form are built, and Form_Load runs only after all of them, so
    // reordering these lines would load the form without its folder.
    TestEnv env;
    QString folder = env.dir.filePath(QStringLiteral("dossier avec blancs"));
    bool folderMade = QDir().mkpath(folder);
    // The lambda captures this, so the folder is read each time it is asked for, not copied once.
    Context ctx{env.m, env.probe, env.clock, env.boxes, [this] { return folder; }};
    Form1 form{ctx};

    LoadedWindow()
    {
        // A no-op is set before Form_Load, so any call to endProgram during a test has no effect.
        form.endProgram = [] {};
        form.Form_Load();
        // Boxes shown while loading are dropped, so each test's summary holds only what its own
        // command showed.
        env.boxes.shown.clear();
    }
    // This path has blanks in it. A command that split it into several arguments would fail
    // expectedRecord, which expects one bracketed argument.
    QString log() const { return folder + QStringLiteral("/ips.log"); }
    QByteArray logBytes() const
    {
        QFile file(log());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeLog(const QByteArray &bytes) const
    {
        // Truncate replaces whatever Form_Load left in the file. A failing QVERIFY here returns
        // only from this helper, not from the test.
        QFile file(log());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }
};

// Sets PATH for the life of the guard.
class PathGuard {
public:
    // PATH is saved before it is replaced, and the destructor puts it back, so later tests see the
    // PATH they started with.
    explicit PathGuard(const QByteArray &path) : saved_(qgetenv("PATH")) { qputenv("PATH", path); }
    ~PathGuard() { qputenv("PATH", saved_); }

private:
    QByteArray saved_;
};

// An executable script named like the desktop's editor.
void writeScript(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    // The execute bits are needed: without them the script found on PATH could not be started.
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                | QFileDevice::ExeOther));
}

// A stub editor that appends one line per run to `record`: the number of its
// arguments, then each argument in brackets.
void writeRecordingEditor(const QString &path, const QString &record)
{
    // For example, a run with the single argument "<tmp>/dossier avec blancs/ips.log" appends "1
    // [<tmp>/dossier avec blancs/ips.log]". A path split at its blanks would appear as "3 [...]
    // [...] [...]" instead.
    writeScript(path, "#!/bin/sh\n"
                      "line=\"$#\"\n"
                      "for a in \"$@\"; do line=\"$line [$a]\"; done\n"
                      "printf '%s\\n' \"$line\" >> '"
                          + QFile::encodeName(record) + "'\n");
}

QByteArray readFile(const QString &path)
{
    // A missing record reads as empty, so the polling comparisons simply wait until the editor has
    // written to it.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString questionBox()
{
    return QStringLiteral("Êtes-vous sûr ? | Vider le log | question | yes/no (yes)");
}

// arg(number) fills %1, then the two-string arg fills %2 with the description and %3 with the
// handler name.
QString handlerErrorBox(int number, const QString &description, const QString &handler)
{
    return QStringLiteral("Erreur n°%1 (%2) dans la procédure %3 de Feuille Form1 | Erreur ! | "
                          "critical | ok")
        .arg(number)
        .arg(description, handler);
}


}

class LogCommandsTest : public QObject {
    Q_OBJECT

private slots:
    // The expected box texts and dates below are French.
    void initTestCase() { useFrenchLocale(); }

    void voirStartsTheEditorOnTheLog_data();
    void voirStartsTheEditorOnTheLog();
    void voirTwiceStartsTwoEditors();
    void voirFailureShowsTheErrorBox_data();
    void voirFailureShowsTheErrorBox();
    void voirOpenerFailingLaterShowsTheErrorBox_data();
    void voirOpenerFailingLaterShowsTheErrorBox();
    void voirIgnoresRelativePathFolders_data();
    void voirIgnoresRelativePathFolders();

    void viderNoLeavesTheLogAlone();
    void viderYesEmptiesTheLog_data();
    void viderYesEmptiesTheLog();
    void viderUnwritableLogShowsTheBoxAndKeepsIt_data();
    void viderUnwritableLogShowsTheBoxAndKeepsIt();
};

// On macOS the editor receives "-t" and then the log, which makes two arguments. Elsewhere it
// receives only the log's path.
static QByteArray expectedRecord(const QString &log)
{
#if defined(Q_OS_MACOS)
    return "2 [-t] [" + QFile::encodeName(log) + "]\n";
#else
    return "1 [" + QFile::encodeName(log) + "]\n";
#endif
}

void LogCommandsTest::voirStartsTheEditorOnTheLog_data()
{
    QTest::addColumn<bool>("logExists");
    QTest::newRow("log present") << true;
    QTest::newRow("log missing") << false;
}

void LogCommandsTest::voirStartsTheEditorOnTheLog()
{
#ifdef Q_OS_WIN
    // The stub editor is a shell script, so these tests skip on Windows.
    QSKIP("the stub editor is a shell script");
#endif
    QFETCH(bool, logExists);
    LoadedWindow w;
    if (logExists)
        w.writeLog(sampleLog);
    else
        QVERIFY(QFile::remove(w.log()));

    const QString bin = w.env.dir.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const QString record = w.env.dir.filePath(QStringLiteral("editor-arguments"));
    // The stub takes the name editorCommand gives, and bin comes first on PATH, so the stub is
    // found before any real editor.
    const QString editor = logviewer::editorCommand(w.log()).program;
    writeRecordingEditor(bin + u'/' + editor, record);
    PathGuard path(QFile::encodeName(bin) + ':' + qgetenv("PATH"));

    control<QAction>(w.form, "visu_log")->trigger();

    // The editor runs on its own process, so the record is polled until it appears or the time
    // runs out.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(record), expectedRecord(w.log()), 30000);
    // The editor has ended well: no box, then or later.
    QTRY_VERIFY_WITH_TIMEOUT(w.form.findChildren<ExitWatch *>().isEmpty(), 30000);
    QVERIFY(w.env.boxes.shown.isEmpty());
    // When the log was missing, Voir must not have created it.
    QCOMPARE(QFileInfo::exists(w.log()), logExists);
    if (logExists)
        QCOMPARE(w.logBytes(), sampleLog);
}

void LogCommandsTest::voirTwiceStartsTwoEditors()
{
#ifdef Q_OS_WIN
    QSKIP("the stub editor is a shell script");
#endif
    LoadedWindow w;
    const QString bin = w.env.dir.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const QString record = w.env.dir.filePath(QStringLiteral("editor-arguments"));
    writeRecordingEditor(bin + u'/' + logviewer::editorCommand(w.log()).program, record);
    PathGuard path(QFile::encodeName(bin) + ':' + qgetenv("PATH"));

    control<QAction>(w.form, "visu_log")->trigger();
    // The second trigger, made while the first editor may still run, must start its own editor. It
    // leaves a second line in the record.
    control<QAction>(w.form, "visu_log")->trigger();

    QTRY_COMPARE_WITH_TIMEOUT(readFile(record), expectedRecord(w.log()) + expectedRecord(w.log()),
                              30000);
    QVERIFY(w.env.boxes.shown.isEmpty());
}

void LogCommandsTest::voirFailureShowsTheErrorBox_data()
{
    QTest::addColumn<bool>("brokenEditor");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("description");

    // With no editor on PATH the error is 53. An editor that exists but whose first line names an
    // interpreter that does not exist gives 75.
    QTest::newRow("no editor on the PATH") << false << 53 << "Fichier introuvable";
    QTest::newRow("editor that cannot run") << true << 75 << "Erreur d'accès au chemin/fichier";
}

void LogCommandsTest::voirFailureShowsTheErrorBox()
{
#ifdef Q_OS_WIN
    QSKIP("the stub editor is a shell script");
#endif
    QFETCH(bool, brokenEditor);
    QFETCH(int, number);
    QFETCH(QString, description);

    LoadedWindow w;
    w.writeLog(sampleLog);
    const QString bin = w.env.dir.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    if (brokenEditor)
        writeScript(bin + u'/' + logviewer::editorCommand(w.log()).program,
                    "#!/nonexistent/interpreter\n");
    // PATH holds only bin, so no editor can be found anywhere else.
    PathGuard path(QFile::encodeName(bin));

    control<QAction>(w.form, "visu_log")->trigger();

    QCOMPARE(w.env.boxes.summary(),
             QStringList{handlerErrorBox(number, description, QStringLiteral("visu_log_Click"))});
    QCOMPARE(w.logBytes(), sampleLog);
    // After the failure the folder holds only its two files, so the failed command left nothing
    // behind.
    QCOMPARE(QDir(w.folder).entryList(QDir::Files, QDir::Name),
             QStringList({"ips.log", "ips.txt"}));
}

void LogCommandsTest::voirOpenerFailingLaterShowsTheErrorBox_data()
{
    QTest::addColumn<QByteArray>("ending");
    // xdg-open: 3 when a needed tool is missing, 4 when no application
    // could open the file.
    QTest::newRow("status 3") << QByteArray("exit 3");
    QTest::newRow("status 4") << QByteArray("exit 4");
    // kill -KILL ends the shell by a signal, so it leaves no exit status at all.
    QTest::newRow("killed") << QByteArray("kill -KILL $$");
}

void LogCommandsTest::voirOpenerFailingLaterShowsTheErrorBox()
{
    QFETCH(QByteArray, ending);
    LoadedWindow w;
    w.writeLog(sampleLog);
    const QString bin = w.env.dir.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const QString started = w.env.dir.filePath(QStringLiteral("started"));
    const QString go = w.env.dir.filePath(QStringLiteral("go"));
    // An opener that ends in failure only when told to, a minute at most.
    writeScript(bin + u'/' + logviewer::editorCommand(w.log()).program,
                "#!/bin/sh\n: > '" + QFile::encodeName(started) + "'\n"
                "i=0; while [ ! -e '" + QFile::encodeName(go) + "' ] && [ $i -lt 600 ]; do "
                "sleep 0.1; i=$((i+1)); done\n" + ending + "\n");
    PathGuard path(QFile::encodeName(bin) + ':' + qgetenv("PATH"));

    control<QAction>(w.form, "visu_log")->trigger();
    // The window did not wait for the opener.
    QVERIFY(w.env.boxes.shown.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started), 30000);
    QVERIFY(w.env.boxes.shown.isEmpty());

    // Creating "go" releases the opener, which then ends with the failing ending.
    QVERIFY(QFile(go).open(QIODevice::WriteOnly));
    QTRY_COMPARE_WITH_TIMEOUT(w.env.boxes.summary(),
                              QStringList{handlerErrorBox(75, QStringLiteral("Erreur d'accès au chemin/fichier"),
                                                          QStringLiteral("visu_log_Click"))},
                              30000);
    QTRY_VERIFY_WITH_TIMEOUT(w.form.findChildren<ExitWatch *>().isEmpty(), 30000);
    // Exactly one box is shown: the failure is reported once, even after the watch has gone.
    QCOMPARE(w.env.boxes.shown.size(), 1);
    QCOMPARE(w.logBytes(), sampleLog);
}

void LogCommandsTest::voirIgnoresRelativePathFolders_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("dot") << QStringLiteral(".");
    // An empty entry in a shell PATH stands for the current folder, just as "." does.
    QTest::newRow("empty") << QString();
    QTest::newRow("bin") << QStringLiteral("bin");
    QTest::newRow("dot slash bin") << QStringLiteral("./bin");
}

void LogCommandsTest::voirIgnoresRelativePathFolders()
{
    QFETCH(QString, entry);
    LoadedWindow w;
    // Editors of the right name in the current folder and in its "bin".
    const QString here = w.env.dir.filePath(QStringLiteral("ici"));
    QVERIFY(QDir().mkpath(here + QStringLiteral("/bin")));
    const QString record = w.env.dir.filePath(QStringLiteral("editor-arguments"));
    const QString editor = logviewer::editorCommand(w.log()).program;
    writeRecordingEditor(here + u'/' + editor, record);
    writeRecordingEditor(here + QStringLiteral("/bin/") + editor, record);
    const QString empty = w.env.dir.filePath(QStringLiteral("vide"));
    QVERIFY(QDir().mkpath(empty));
    const QString previous = QDir::currentPath();
    // The current folder holds stub editors, both directly and under bin, so any relative entry
    // would reach one of them.
    QVERIFY(QDir::setCurrent(here));
    {
        // The inner block makes the guard restore PATH before the current folder is restored and
        // the checks run.
        PathGuard path(QFile::encodeName(entry + u':' + empty));
        control<QAction>(w.form, "visu_log")->trigger();
    }
    QVERIFY(QDir::setCurrent(previous));
    QCOMPARE(w.env.boxes.summary(),
             QStringList{handlerErrorBox(53, QStringLiteral("Fichier introuvable"),
                                         QStringLiteral("visu_log_Click"))});
    QVERIFY(w.form.findChildren<ExitWatch *>().isEmpty());
    // The record file was never created, which proves that no stub ran.
    QVERIFY(!QFile::exists(record));
}

void LogCommandsTest::viderNoLeavesTheLogAlone()
{
    LoadedWindow w;
    w.writeLog(sampleLog);
    // The fake boxes answer the question with No, so the log must stay as it was.
    w.env.boxes.answers = {BoxAnswer::No};

    control<QAction>(w.form, "kill_log")->trigger();

    QCOMPARE(w.env.boxes.summary(), QStringList{questionBox()});
    QCOMPARE(w.logBytes(), sampleLog);
}

void LogCommandsTest::viderYesEmptiesTheLog_data()
{
    QTest::addColumn<bool>("logExists");
    QTest::newRow("log with lines") << true;
    QTest::newRow("no log") << false;
}

void LogCommandsTest::viderYesEmptiesTheLog()
{
    QFETCH(bool, logExists);
    LoadedWindow w;
    if (logExists)
        w.writeLog(sampleLog);
    else
        QVERIFY(QFile::remove(w.log()));
    // With Yes, the log ends as an existing, empty file, even when there was no log before.
    w.env.boxes.answers = {BoxAnswer::Yes};

    control<QAction>(w.form, "kill_log")->trigger();

    QCOMPARE(w.env.boxes.summary(), QStringList{questionBox()});
    QVERIFY(QFileInfo(w.log()).isFile());
    QCOMPARE(QFileInfo(w.log()).size(), 0);

    // The next event writes the first line of the new log, with nothing before it.
    w.env.clock.time = QTime(15, 0, 1);
    // The first event after emptying lands at the start of the file. The log holds exactly this
    // one line, with no bytes before it.
    QCOMPARE(eventlog::ecrire_log(w.env.m, eventlog::checkingLine(w.env.clock)), MaybeError());
    QCOMPARE(w.logBytes(),
             QByteArray("[D\xE9marrage des v\xE9rifications le 13/12/2026 \xE0 15:00:01]\r\n"));
}

void LogCommandsTest::viderUnwritableLogShowsTheBoxAndKeepsIt_data()
{
    QTest::addColumn<bool>("logIsFolder");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("description");

    // If ips.log is a folder, the error is 75. If ips.log is read-only, it is 70.
    QTest::newRow("ips.log is a folder") << true << 75 << "Erreur d'accès au chemin/fichier";
    QTest::newRow("read-only ips.log") << false << 70 << "Permission refusée";
}

void LogCommandsTest::viderUnwritableLogShowsTheBoxAndKeepsIt()
{
    QFETCH(bool, logIsFolder);
    QFETCH(int, number);
    QFETCH(QString, description);

    LoadedWindow w;
    // A file inside the folder-shaped ips.log shows that its content survives the failed emptying.
    const QString kept = w.log() + QStringLiteral("/garde.txt");
    if (logIsFolder) {
        QVERIFY(QFile::remove(w.log()));
        QVERIFY(QDir().mkpath(w.log()));
        QFile file(kept);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(sampleLog);
    } else {
        w.writeLog(sampleLog);
        QVERIFY(QFile::setPermissions(w.log(), QFileDevice::ReadOwner | QFileDevice::ReadGroup
                                                   | QFileDevice::ReadOther));
        // Let an unprivileged user reach the file, so that only its own mode refuses.
        const auto reachable = QFileDevice::ReadOwner | QFileDevice::WriteOwner
            | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther;
        // Both folders give others read and execute, so the file can be reached and only its own
        // read-only mode refuses the write.
        QVERIFY(QFile::setPermissions(w.env.dir.path(), reachable));
        QVERIFY(QFile::setPermissions(w.folder, reachable));
    }
    w.env.boxes.answers = {BoxAnswer::Yes};

    {
#ifdef Q_OS_LINUX
        // The FilesAsNobody object lives only in this block, so it is gone before the checks below
        // run.
        std::optional<FilesAsNobody> nobody;
        if (!logIsFolder) {
            nobody.emplace();
            if (!nobody->usable())
                QSKIP("running as root without a way to drop file access rights");
        }
#else
        // Outside Linux, the test skips when the current user can still write the read-only file.
        if (!logIsFolder && QFileInfo(w.log()).isWritable())
            QSKIP("this user may write to read-only files");
#endif
        control<QAction>(w.form, "kill_log")->trigger();
    }

    QCOMPARE(w.env.boxes.summary(),
             QStringList({questionBox(),
                          handlerErrorBox(number, description, QStringLiteral("kill_log_Click"))}));
    // If ips.log is a folder, it must still be a folder and its inner file unchanged. If it is a
    // read-only file, its bytes must be unchanged.
    if (logIsFolder) {
        QVERIFY(QFileInfo(w.log()).isDir());
        QCOMPARE(readFile(kept), sampleLog);
    } else {
        QCOMPARE(w.logBytes(), sampleLog);
    }
}

// QTEST_MAIN rather than the GUI-less form, because the main window needs a widget application
// object.
QTEST_MAIN(LogCommandsTest)
#include "tst_logcommands.moc"
