// The event log's four kinds of line, byte for byte, and the writer that
// appends them.
#include "log/eventlog.h"
#include "core/textfile.h"
#include "tests/support/fakes.h"
#include "tests/support/filesystems.h"
#include "tests/support/openfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTest>
#include <optional>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A wall clock whose first reading is just before midnight and every later
// one just after: what a line composed at midnight sees.
class MidnightClock final : public Clock {
public:
    QStringList reads;
    qint64 monotonicMs() override { return 0; }
    QDate currentDate() override
    {
        reads << QStringLiteral("date");
        return now().date();
    }
    QTime currentTime() override
    {
        reads << QStringLiteral("time");
        return now().time();
    }

private:
    QDateTime now() const
    {
        return reads.size() == 1 ? QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999))
                                 : QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0));
    }
};

}

class EventLogTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test function, so whatever it sets up holds for
    // every row and every expected date, time and format string below.
    void initTestCase() { useFrenchLocale(); }

    void lines_data();
    void lines();
    void dateAndTimeAreReadSeparatelyDateFirst();
    void frenchDateAndTime();
    void zoneLeftOutOfTimeFormat_data();
    void zoneLeftOutOfTimeFormat();
    void noLocaleKeepsAZoneOrItsPunctuation();
    void appendingCreatesTheFileOneLinePerCall();
    void newLineStartsOnALineOfItsOwn_data();
    void newLineStartsOnALineOfItsOwn();
    void writeOnlyLogIsAppendedTo();
    void failedLineIsNotLeftHalfWritten_data();
    void failedLineIsNotLeftHalfWritten();
    void charactersOutsideTheCodePage_data();
    void charactersOutsideTheCodePage();
    void everyByteComesBackUnchanged();
    void nothingStaysOpenBetweenLines();
    void unwritableLogGivesAnError_data();
    void unwritableLogGivesAnError();
    void viderEmptiesOrCreates();
};

// Each row gives the kind of line, the change fields, and the exact bytes expected in ips.log.
// Accented letters and the euro sign become one byte each, and each line ends in CR LF. Empty
// fields are kept as empty text between the fixed separators: an empty address leaves two spaces
// after "IP:", and an empty new state leaves the line ending right after "à ".
void EventLogTest::lines_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("desc");
    QTest::addColumn<QString>("ancien");
    QTest::addColumn<QString>("nouveau");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("program start")
        << "start" << "" << "" << "" << ""
        << QByteArray("[D\xE9marrage de Sentello le 05/03/2027 \xE0 09:07:03]\r\n");
    QTest::newRow("checking started")
        << "checking" << "" << "" << "" << ""
        << QByteArray("[D\xE9marrage des v\xE9rifications le 05/03/2027 \xE0 09:07:03]\r\n");
    QTest::newRow("program stop")
        << "stop" << "" << "" << "" << ""
        << QByteArray("[Arr\xEAt du programme le 05/03/2027 \xE0 09:07:03]\r\n");
    QTest::newRow("ok to erreur")
        << "change" << "192.168.0.12" << "Serveur de fichiers" << "ok" << "erreur"
        << QByteArray("[05/03/2027 \xE0 09:07:03] IP: 192.168.0.12 (Serveur de fichiers)"
                      " Change de ok \xE0 erreur\r\n");
    QTest::newRow("erreur to ok")
        << "change" << "192.168.0.12" << "Serveur de fichiers" << "erreur" << "ok"
        << QByteArray("[05/03/2027 \xE0 09:07:03] IP: 192.168.0.12 (Serveur de fichiers)"
                      " Change de erreur \xE0 ok\r\n");
    QTest::newRow("empty description")
        << "change" << "10.0.0.1" << "" << "ok" << "erreur"
        << QByteArray("[05/03/2027 \xE0 09:07:03] IP: 10.0.0.1 () Change de ok \xE0 erreur\r\n");
    QTest::newRow("empty new state")
        << "change" << "10.0.0.1" << "Routeur" << "ok" << ""
        << QByteArray("[05/03/2027 \xE0 09:07:03] IP: 10.0.0.1 (Routeur) Change de ok \xE0 \r\n");
    QTest::newRow("description with accents and parentheses")
        << "change" << "10.0.0.2" << "Imprimante (étage 2) 5 €" << "erreur" << "ok"
        << QByteArray("[05/03/2027 \xE0 09:07:03] IP: 10.0.0.2 (Imprimante (\xE9tage 2) 5 \x80)"
                      " Change de erreur \xE0 ok\r\n");
    QTest::newRow("empty address")
        << "change" << "" << "Sans adresse" << "ok" << "erreur"
        << QByteArray("[05/03/2027 \xE0 09:07:03] IP:  (Sans adresse) Change de ok \xE0 erreur\r\n");
}

void EventLogTest::lines()
{
    QFETCH(QString, kind);
    QFETCH(QString, ip);
    QFETCH(QString, desc);
    QFETCH(QString, ancien);
    QFETCH(QString, nouveau);
    QFETCH(QByteArray, bytes);

    TestEnv env;
    env.m.chemin = env.dir.path() + u'/';
    env.clock.date = QDate(2027, 3, 5);
    // The clock reads 09:07:03.456, but every expected line shows 09:07:03, so milliseconds are
    // dropped from the line.
    env.clock.time = QTime(9, 7, 3, 456);

    QString line;
    if (kind == u"start")
        line = eventlog::startLine(env.clock);
    else if (kind == u"checking")
        line = eventlog::checkingLine(env.clock);
    else if (kind == u"stop")
        line = eventlog::stopLine(env.clock);
    else
        line = eventlog::changeLine(env.clock, t_machine{ip, desc, ancien}, ancien, nouveau);

    // Each kind of line must read the date once and the time once. A second read could fall on
    // another second or another day than the first.
    QCOMPARE(env.clock.dateReads, 1);
    QCOMPARE(env.clock.timeReads, 1);
    // A default MaybeError is the no-error value, so this asserts the append succeeded before the
    // file is read back as raw bytes.
    QCOMPARE(eventlog::ecrire_log(env.m, line), MaybeError());
    QCOMPARE(env.read(QStringLiteral("ips.log")), bytes);
}

// MidnightClock's first reading is 23:59:59.999 on 31 December and its later ones are midnight on
// 1 January. The expected "31/12/2026 à 00:00:00" therefore holds only if the date is read first
// and the time second. clock.reads confirms that order directly.
void EventLogTest::dateAndTimeAreReadSeparatelyDateFirst()
{
    MidnightClock clock;
    QCOMPARE(eventlog::startLine(clock),
             QStringLiteral("[Démarrage de Sentello le 31/12/2026 à 00:00:00]"));
    QCOMPARE(clock.reads, QStringList({"date", "time"}));

    // The same through the queues of the fake clock, for a change line.
    FakeClock fake;
    // The fake hands out its queued dates and times one per read. The change line takes the first
    // of each (31/12/2026, 00:00:01) and the stop line the second (01/01/2027, 00:00:02).
    fake.dates = {QDate(2026, 12, 31), QDate(2027, 1, 1)};
    fake.times = {QTime(0, 0, 1), QTime(0, 0, 2)};
    QCOMPARE(eventlog::changeLine(fake, t_machine{"10.0.0.1", "A", "ok"}, "ok", "erreur"),
             QStringLiteral("[31/12/2026 à 00:00:01] IP: 10.0.0.1 (A) Change de ok à erreur"));
    QCOMPARE(eventlog::stopLine(fake),
             QStringLiteral("[Arrêt du programme le 01/01/2027 à 00:00:02]"));
}

// Day comes before month, both with two digits, and the time uses two-digit 24-hour fields.
// 23:59:59.999 gives 23:59:59, so milliseconds are cut rather than rounded up to the next second.
void EventLogTest::frenchDateAndTime()
{
    QCOMPARE(eventlog::formatDate(QDate(2026, 1, 2)), QStringLiteral("02/01/2026"));
    QCOMPARE(eventlog::formatDate(QDate(2026, 12, 31)), QStringLiteral("31/12/2026"));
    QCOMPARE(eventlog::formatTime(QTime(7, 8, 9)), QStringLiteral("07:08:09"));
    QCOMPARE(eventlog::formatTime(QTime(23, 59, 59, 999)), QStringLiteral("23:59:59"));
    QCOMPARE(eventlog::formatTime(QTime(0, 0)), QStringLiteral("00:00:00"));
}

// Each row pairs a locale-style time format with what must remain once the zone letters t are
// removed, along with spaces and punctuation that only framed them, as in "(t)", ", t" or "[t]".
// Text in single quotes is kept even when it holds a t. A doubled quote inside quotes stands for a
// literal quote, so "'o''t'" survives whole.
void EventLogTest::zoneLeftOutOfTimeFormat_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");

    QTest::newRow("French") << "HH:mm:ss t" << "HH:mm:ss";
    QTest::newRow("no zone") << "HH:mm:ss" << "HH:mm:ss";
    QTest::newRow("in parentheses") << "HH:mm:ss (t)" << "HH:mm:ss";
    QTest::newRow("after a comma") << "h:mm:ss AP, t" << "h:mm:ss AP";
    QTest::newRow("in brackets") << "APh:mm:ss [t]" << "APh:mm:ss";
    QTest::newRow("first") << "t HH:mm:ss" << "HH:mm:ss";
    QTest::newRow("long zone names") << "HH:mm:ss tttt" << "HH:mm:ss";
    QTest::newRow("between fields") << "HH:mm t ss" << "HH:mm ss";
    QTest::newRow("quoted text kept") << "H 'h' mm 'et' ss t" << "H 'h' mm 'et' ss";
    QTest::newRow("quoted text first") << "'Klock' H.mm:ss (t)" << "'Klock' H.mm:ss";
    QTest::newRow("escaped quote") << "HH 'o''t' mm t" << "HH 'o''t' mm";
}

void EventLogTest::zoneLeftOutOfTimeFormat()
{
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QCOMPARE(eventlog::timeFormatWithoutZone(format), expected);
}

// Runs timeFormatWithoutZone over the long time format of every locale Qt knows. Outside quoted
// text no t may remain. The result must be non-empty and free of leading or trailing spaces. It
// also must not end in a comma or an opening bracket left behind by a removed zone.
void EventLogTest::noLocaleKeepsAZoneOrItsPunctuation()
{
    const auto locales = QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript,
                                                  QLocale::AnyTerritory);
    for (const QLocale &locale : locales) {
        const QString format =
            eventlog::timeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat));
        bool quoted = false;
        for (const QChar c : format) {
            // A doubled quote flips the state twice and so leaves it unchanged, which matches
            // treating '' as a literal quote.
            if (c == u'\'')
                quoted = !quoted;
            QVERIFY2(quoted || c != u't', qPrintable(locale.name() + u' ' + format));
        }
        QVERIFY2(!format.isEmpty() && format == format.trimmed() && !format.endsWith(u',')
                     && !format.endsWith(u'[') && !format.endsWith(u'('),
                 qPrintable(locale.name() + u' ' + format));
    }
}

// The log does not exist before the first call, and each call appends exactly one line with CR LF.
// An empty string still adds a bare CR LF, giving the final "\r\n\r\n".
void EventLogTest::appendingCreatesTheFileOneLinePerCall()
{
    TestEnv env;
    env.m.chemin = env.dir.path() + u'/';
    QVERIFY(!env.exists(QStringLiteral("ips.log")));

    QCOMPARE(eventlog::ecrire_log(env.m, QStringLiteral("première")), MaybeError());
    QCOMPARE(env.read(QStringLiteral("ips.log")), QByteArray("premi\xE8re\r\n"));
    QCOMPARE(eventlog::ecrire_log(env.m, QStringLiteral("deuxième")), MaybeError());
    QCOMPARE(eventlog::ecrire_log(env.m, QString()), MaybeError());
    QCOMPARE(env.read(QStringLiteral("ips.log")),
             QByteArray("premi\xE8re\r\ndeuxi\xE8me\r\n\r\n"));
}

// "before" is the log's existing content and "after" what it must hold once "suite" is appended.
// An empty file or one ending in LF gets nothing extra. A trailing lone CR gets only an LF to
// complete it. Any other last byte gets a full CR LF first, so "x" becomes "x\r\nsuite\r\n".
void EventLogTest::newLineStartsOnALineOfItsOwn_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("empty") << QByteArray() << QByteArray("suite\r\n");
    QTest::newRow("ends in CR LF") << QByteArray("ancien\r\n") << QByteArray("ancien\r\nsuite\r\n");
    // Edited by hand: the last line has no line end.
    QTest::newRow("no final line end") << QByteArray("ancien") << QByteArray("ancien\r\nsuite\r\n");
    QTest::newRow("ends in LF") << QByteArray("ancien\n") << QByteArray("ancien\nsuite\r\n");
    QTest::newRow("ends in CR") << QByteArray("ancien\r") << QByteArray("ancien\r\nsuite\r\n");
    QTest::newRow("one byte") << QByteArray("x") << QByteArray("x\r\nsuite\r\n");
}

void EventLogTest::newLineStartsOnALineOfItsOwn()
{
    QFETCH(QByteArray, before);
    TestEnv env;
    env.m.chemin = env.dir.path() + u'/';
    // An existing log is appended to, never rewritten.
    env.write(QStringLiteral("ips.log"), before);
    QCOMPARE(eventlog::ecrire_log(env.m, QStringLiteral("suite")), MaybeError());
    // QTEST compares the read-back bytes with the "after" column of the current row.
    QTEST(env.read(QStringLiteral("ips.log")), "after");
}

// The log is made writable but not readable, so the append must work without ever reading the
// file.
void EventLogTest::writeOnlyLogIsAppendedTo()
{
    TestEnv env;
    env.m.chemin = env.dir.path() + u'/';
    const QString log = env.path(QStringLiteral("ips.log"));
    env.write(QStringLiteral("ips.log"), "ancien\r\n");
    // Root reads any file: the log goes to "nobody", who may only write it.
    if (geteuid() == 0) {
        // gid_t(-1) tells chown to leave the group unchanged. The folder then keeps all rights for
        // its owner and only search rights for group and others, so the file can still be reached
        // by its path.
        QCOMPARE(::chown(QFile::encodeName(log).constData(), 65534, gid_t(-1)), 0);
        QVERIFY(QFile::setPermissions(env.dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ExeOwner | QFileDevice::ExeGroup
                                      | QFileDevice::ExeOther));
    }
    // With only owner write permission, the read-only open below must fail, which proves the log
    // really is unreadable during the append.
    QVERIFY(QFile::setPermissions(log, QFileDevice::WriteOwner));
    {
        // The braces bound this object's lifetime to the checks inside. The log is made readable
        // again only after the block ends, so its contents can be compared.
        FilesAsNobody nobody;
        if (!nobody.usable())
            QSKIP("running as root without a way to drop file access rights");
        QVERIFY(!QFile(log).open(QIODevice::ReadOnly));
        const MaybeError error = eventlog::ecrire_log(env.m, QStringLiteral("suite"));
        // On failure the assertion message carries the error's description; otherwise an empty
        // message is passed.
        QVERIFY2(!error, error ? qPrintable(error->description) : "");
    }
    QVERIFY(QFile::setPermissions(log, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(env.read(QStringLiteral("ips.log")), QByteArray("ancien\r\nsuite\r\n"));
}

// Each case expects its own error number. In both, the log must keep its earlier size.
void EventLogTest::failedLineIsNotLeftHalfWritten_data()
{
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<int>("number");
    // What fits of the line would go in, the rest not.
    QTest::newRow("full disk") << true << 61;
    QTest::newRow("file size limit") << false << 57;
}

void EventLogTest::failedLineIsNotLeftHalfWritten()
{
    QFETCH(bool, fullDisk);
    QFETCH(int, number);
    TestEnv env;
    const QString folder = env.path(QStringLiteral("disque"));
    QVERIFY(QDir().mkpath(folder));
    std::optional<SmallTmpfs> disk;
    if (fullDisk) {
        // A small filesystem is mounted on the folder; if that cannot be done, the test is skipped
        // with its reason.
        disk.emplace(folder, 64 * 1024);
        if (!disk->error().isEmpty())
            QSKIP(qPrintable(disk->error()));
    }
    env.m.chemin = folder + u'/';
    const QString log = env.m.fichier(QStringLiteral("ips.log"));
    // 10 bytes short of a whole page: the start of the next line still fits.
    const QByteArray before = QByteArray(4096 - 12, 'a') + "\r\n";
    {
        QFile file(log);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(before), before.size());
    }
    const QString line = QStringLiteral("[13/12/2026 à 14:08:32] IP: 10.0.0.1 () Change de ok à erreur");
    MaybeError error;
    if (fullDisk) {
        // The disk is filled only after the log exists, so the creation above succeeds and only
        // the append fails. The filler file is removed further down to free space again.
        QVERIFY(disk->fill(QStringLiteral("remplissage")));
        error = eventlog::ecrire_log(env.m, line);
    } else {
        // The size limit exists only inside this branch, so just the one append under test runs
        // with it.
        const FileSizeLimit limit(4096);
        error = eventlog::ecrire_log(env.m, line);
    }
    QVERIFY(error);
    QCOMPARE(error->number, number);
    // The log is exactly as long as before, so none of the bytes that would have fitted stayed in
    // it.
    QCOMPARE(QFileInfo(log).size(), before.size());

    // Room again: the next line follows the last whole one.
    if (fullDisk)
        QVERIFY(QFile::remove(folder + QStringLiteral("/remplissage")));
    // Once there is room again, "suite" follows directly after the earlier content, with no
    // leftover fragment and no extra line end.
    QCOMPARE(eventlog::ecrire_log(env.m, QStringLiteral("suite")), MaybeError());
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before + "suite\r\n");
}

// Characters with no single byte in the log's encoding become "?". An emoji, which is two UTF-16
// units, yields one "?", and a lone surrogate also yields one. Character 0x1A is written as
// itself.
void EventLogTest::charactersOutsideTheCodePage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("accents and euro") << u"é à ê € Ÿ"_s << QByteArray("\xE9 \xE0 \xEA \x80 \x9F");
    QTest::newRow("Latin Extended") << u"Ā ő"_s << QByteArray("? ?");
    QTest::newRow("Japanese") << u"日本"_s << QByteArray("??");
    QTest::newRow("emoji: one character") << u"a😀b"_s << QByteArray("a?b");
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + u"b"_s << QByteArray("?b");
    QTest::newRow("SUB itself") << QString(QChar(0x1A)) << QByteArray("\x1A");
}

void EventLogTest::charactersOutsideTheCodePage()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    TestEnv env;
    env.m.chemin = env.dir.path() + u'/';
    QCOMPARE(eventlog::ecrire_log(env.m, text), MaybeError());
    QCOMPARE(env.read(QStringLiteral("ips.log")), bytes + "\r\n");
}

// All 254 byte values other than CR and LF must survive decode and then encode unchanged. This
// requires each byte to map to its own character and back.
void EventLogTest::everyByteComesBackUnchanged()
{
    QByteArray all;
    for (int byte = 0; byte < 256; ++byte)
        if (byte != '\r' && byte != '\n')
            all += char(byte);
    QCOMPARE(textfile::encode(textfile::decode(all)), all);
}

// After each line the log must not be held open. So when the file is deleted between two lines,
// the next call creates a fresh file holding only "deux".
void EventLogTest::nothingStaysOpenBetweenLines()
{
    TestEnv env;
    env.m.chemin = env.dir.path() + u'/';
    const QString log = env.path(QStringLiteral("ips.log"));

    QCOMPARE(eventlog::ecrire_log(env.m, QStringLiteral("une")), MaybeError());
    QVERIFY(!heldOpen(log));

    // Another program may replace the file between two lines.
    QVERIFY(QFile::remove(log));
    QCOMPARE(eventlog::ecrire_log(env.m, QStringLiteral("deux")), MaybeError());
    QVERIFY(!heldOpen(log));
    QCOMPARE(env.read(QStringLiteral("ips.log")), QByteArray("deux\r\n"));
}

// Each row names a way the log cannot be opened, together with the error number and French
// description that must be reported.
void EventLogTest::unwritableLogGivesAnError_data()
{
    QTest::addColumn<bool>("logIsFolder");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("description");

    QTest::newRow("ips.log is a folder") << true << 75 << "Erreur d'accès au chemin/fichier";
    QTest::newRow("data folder missing") << false << 76 << "Chemin d'accès introuvable";
}

void EventLogTest::unwritableLogGivesAnError()
{
    QFETCH(bool, logIsFolder);
    QFETCH(int, number);
    QFETCH(QString, description);

    TestEnv env;
    if (logIsFolder) {
        env.m.chemin = env.dir.path() + u'/';
        // A folder named ips.log stands where the file should be, so opening it as a file fails.
        QVERIFY(QDir(env.dir.path()).mkdir(QStringLiteral("ips.log")));
    } else {
        // This path names a folder that does not exist, and the writer must report that rather
        // than create the folder.
        env.m.chemin = env.dir.path() + QStringLiteral("/absent/");
    }

    const MaybeError error = eventlog::ecrire_log(env.m, QStringLiteral("perdue"));
    QVERIFY(error);
    QCOMPARE(error->number, number);
    QCOMPARE(error->description, description);
    // Afterwards the path is as before: the folder named ips.log still exists in one case, and no
    // ips.log appears in the other.
    QCOMPARE(QFileInfo(env.m.chemin + QStringLiteral("ips.log")).isDir(), logIsFolder);
}

// vider_log creates an empty log when there is none and truncates an existing one to zero bytes.
// When the data folder is missing, it returns the pathNotFound error instead of creating the
// folder.
void EventLogTest::viderEmptiesOrCreates()
{
    TestEnv env;
    env.m.chemin = env.dir.path() + u'/';

    QCOMPARE(eventlog::vider_log(env.m), MaybeError());
    QVERIFY(env.exists(QStringLiteral("ips.log")));
    QCOMPARE(QFileInfo(env.path(QStringLiteral("ips.log"))).size(), 0);

    env.write(QStringLiteral("ips.log"), "[ligne]\r\n");
    QCOMPARE(eventlog::vider_log(env.m), MaybeError());
    QCOMPARE(QFileInfo(env.path(QStringLiteral("ips.log"))).size(), 0);

    env.m.chemin = env.dir.path() + QStringLiteral("/absent/");
    QCOMPARE(eventlog::vider_log(env.m), MaybeError(runerror::pathNotFound()));
}

// The test class is declared in this .cpp file, so its moc output is included here for Q_OBJECT
// and the slots to work. The main built here runs the tests without a GUI application.
QTEST_GUILESS_MAIN(EventLogTest)
#include "tst_eventlog.moc"
