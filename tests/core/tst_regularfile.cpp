// The data files are opened only when they are ordinary files: a FIFO, a
// device or a folder at a file's name is refused at once with error 75,
// never waited on (a FIFO nobody writes would hold a read forever, and one
// nobody reads would hold a write, or swallow the log's lines).
#include "core/textfile.h"
#include "log/analysis.h"
#include "log/history.h"
#include "tests/support/fakes.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <thread>

class TestRegularFile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useFrenchLocale(); }
    void refusedAtOnce_data();
    void refusedAtOnce();
    void ordinaryFileStillServes();
};

void TestRegularFile::refusedAtOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("operation");
    for (const char *kind : {"fifo", "device", "link to a device", "folder"})
        for (const char *operation : {"read", "append", "truncate", "analyse", "history"})
            QTest::addRow("%s, %s", kind, operation) << QString::fromLatin1(kind) << QString::fromLatin1(operation);
}

void TestRegularFile::refusedAtOnce()
{
    QFETCH(QString, kind);
    QFETCH(QString, operation);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QString path = tmp.filePath(QStringLiteral("ips.log"));
    if (kind == u"fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == u"device")
        path = QStringLiteral("/dev/zero");   // endless: a read of it never ends either
    else if (kind == u"link to a device")
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    else
        QVERIFY(QDir().mkpath(path));

    // The call runs on a thread of its own, so that one that blocks fails
    // here instead of holding the whole test.
    struct Outcome {
        std::atomic<bool> done{false};
        MaybeError error;
    };
    const auto outcome = std::make_shared<Outcome>();
    std::thread([outcome, operation, path] {
        MaybeError error;
        if (operation == u"read") {
            QByteArray bytes;
            error = textfile::readAll(path, bytes);
        } else if (operation == u"append") {
            error = textfile::appendLine(path, QStringLiteral("[Arrêt du programme]"));
        } else if (operation == u"truncate") {
            error = textfile::truncate(path);
        } else if (operation == u"analyse") {
            error = analysis::analyse(path).error;
        } else {
            error = history::readFile(path, 0).error;
        }
        outcome->error = error;
        outcome->done.store(true);
    }).detach();
    QTRY_VERIFY_WITH_TIMEOUT(outcome->done.load(), 60000);
    QVERIFY(outcome->error);
    QCOMPARE(outcome->error->number, 75);
    QCOMPARE(QFileInfo(path).isFile(), false);   // nothing was put in its place
}

void TestRegularFile::ordinaryFileStillServes()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString path = tmp.filePath(QStringLiteral("ips.log"));
    QVERIFY(!textfile::appendLine(path, QStringLiteral("première")));   // made when missing
    QVERIFY(!textfile::appendLine(path, QStringLiteral("été")));
    QByteArray bytes;
    QVERIFY(!textfile::readAll(path, bytes));
    QCOMPARE(bytes, QByteArray("premi\xE8re\r\n\xE9t\xE9\r\n"));
    QVERIFY(!textfile::truncate(path));
    QVERIFY(!textfile::readAll(path, bytes));
    QCOMPARE(bytes, QByteArray());
    QByteArray missing;
    const MaybeError error = textfile::readAll(tmp.filePath(QStringLiteral("absent")), missing);
    QVERIFY(error);
    QCOMPARE(error->number, 53);
}

QTEST_GUILESS_MAIN(TestRegularFile)
#include "tst_regularfile.moc"
