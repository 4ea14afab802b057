// "Analyser": what the panel lists from ips.log, and the errors it meets.
#include "core/textfile.h"
#include "log/eventlog.h"
#include "tests/support/analysisfixture.h"
#include "tests/support/fakes.h"
#include "tests/support/openfiles.h"
#include "ui/analysispanel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QtTest>

using namespace analysisfixture;

class TestAnalysis : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test function, so every Window built below is made under the
    // locale that useFrenchLocale sets.
    void initTestCase() { useFrenchLocale(); }
    void noLogShowsNothing();
    void nothingToList_data();
    void nothingToList();
    void listsEveryChangeInFileOrder();
    void linesWrittenByTheLogWriter();
    void endings_data();
    void endings();
    void lineEnds_data();
    void lineEnds();
    void shortMatchingLineStops_data();
    void shortMatchingLineStops();
    void shortLineAfterAnAnalysisKeepsCaptionsAndColours();
    void unreadableLogShowsFileError();
    void analyseTwiceDoublesNothing();
    void windows1252Accents();
    void countsBeyond32767();
};

// With no ips.log, analysis leaves the panel hidden and shows no message box. It keeps the caption
// without a count and must not create the log as a side effect.
void TestAnalysis::noLogShowsNothing()
{
    Window w;
    w.showForm();
    w.analyse();
    QVERIFY(w.panel->isHidden());
    QVERIFY(w.env.boxes.shown.isEmpty());
    QCOMPARE(w.panel->Label4->text(), QStringLiteral("ERREURS :"));
    QVERIFY(!w.env.exists(QStringLiteral("ips.log")));
}

// Each row is a log whose analysis lists nothing but still shows the panel with zero counts. A
// change to an empty state ends in "à " and so ends in neither state word, and blank lines are
// skipped whatever their endings.
void TestAnalysis::nothingToList_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::newRow("empty log") << QByteArray();
    QTest::newRow("start, checking and stop lines") << logOf({startLine, checkingLine, stopLine});
    QTest::newRow("change to an empty state")
        << logOf({entry("10.0.0.1", "Routeur") + QStringLiteral(" Change de ok à ")});
    QTest::newRow("blank lines") << QByteArray("\r\n\r\n\n\r");
}

// Even when nothing is listed, a successful run writes "(0)" into both captions and colours List1
// red and List2 blue.
void TestAnalysis::nothingToList()
{
    QFETCH(QByteArray, log);
    Window w;
    w.writeLog(log);
    w.analyse();
    QVERIFY(!w.panel->isHidden());
    QCOMPARE(w.panel->Label4->text(), QStringLiteral("ERREURS (0) :"));
    QCOMPARE(w.panel->Label5->text(), QStringLiteral("OK (0) :"));
    QCOMPARE(w.panel->List1->model()->rowCount(), 0);
    QCOMPARE(w.panel->List2->model()->rowCount(), 0);
    QCOMPARE(textColour(w.panel->List1), red);
    QCOMPARE(textColour(w.panel->List2), blue);
    QVERIFY(w.env.boxes.shown.isEmpty());
}

void TestAnalysis::listsEveryChangeInFileOrder()
{
    Window w;
    const QColor defaultText = textColour(w.panel->List1);
    // Proving first that the default colour is not red makes the later red comparison show that
    // the analysis set it.
    QVERIFY(defaultText != red);
    w.writeLog(logOf({
        startLine,
        checkingLine,
        entry("10.0.0.1", "Routeur") + toErreur,
        entry("10.0.0.2", "") + toErreur,
        entry("10.0.0.1", "Routeur") + toOk,
        entry("10.0.0.1", "Routeur") + toErreur,
        entry("10.0.0.3", "Serveur (salle 2)") + toOk,
        stopLine,
    }));
    w.analyse();
    // Repeated machines stay as separate rows in file order, and start, checking and stop lines
    // are skipped. Each row is the log line with its trailing " Change de x à y" part removed.
    QCOMPARE(entries(w.panel->List1),
             (QStringList{entry("10.0.0.1", "Routeur"), entry("10.0.0.2", ""),
                          entry("10.0.0.1", "Routeur")}));
    QCOMPARE(entries(w.panel->List2),
             (QStringList{entry("10.0.0.1", "Routeur"), entry("10.0.0.3", "Serveur (salle 2)")}));
    // A machine with an empty name still keeps its empty parentheses in the listed text.
    QVERIFY(entries(w.panel->List1).at(1).endsWith(QStringLiteral("10.0.0.2 ()")));
    QCOMPARE(w.panel->Label4->text(), QStringLiteral("ERREURS (3) :"));
    QCOMPARE(w.panel->Label5->text(), QStringLiteral("OK (2) :"));
    QCOMPARE(textColour(w.panel->List1), red);
    QCOMPARE(textColour(w.panel->List2), blue);
    // Analysis alone leaves Text1 hidden.
    QVERIFY(w.panel->Text1->isHidden());
    QVERIFY(w.env.boxes.shown.isEmpty());
}

void TestAnalysis::linesWrittenByTheLogWriter()
{
    Window w;
    const t_machine routeur{QStringLiteral("192.168.0.12"), QStringLiteral("Serveur de fichiers"), {}};
    const t_machine anonyme{QStringLiteral("192.168.0.13"), QString(), {}};
    // The lines come from the log writer itself with the environment's clock, so the analysis is
    // checked against the writer's exact format. The change from "ok" to an empty state is written
    // but must not be listed.
    for (const QString &line : {eventlog::startLine(w.env.clock), eventlog::checkingLine(w.env.clock),
                                eventlog::changeLine(w.env.clock, routeur, "ok", "erreur"),
                                eventlog::changeLine(w.env.clock, anonyme, "erreur", "ok"),
                                eventlog::changeLine(w.env.clock, anonyme, "ok", ""),
                                eventlog::stopLine(w.env.clock)})
        QVERIFY(!eventlog::ecrire_log(w.env.m, line));
    w.analyse();
    QCOMPARE(entries(w.panel->List1),
             QStringList{QStringLiteral("[13/12/2026 à 14:05:33] IP: 192.168.0.12 (Serveur de fichiers)")});
    QCOMPARE(entries(w.panel->List2),
             QStringList{QStringLiteral("[13/12/2026 à 14:05:33] IP: 192.168.0.13 ()")});
}

// Matching is case-sensitive and looks only at the very end of the line, so "ERREUR", "OK",
// "Erreur", a trailing blank or an "erreur" inside the line list nothing. Any line that ends in
// "erreur" or "ok" counts, whatever it says. Its entry is the line minus its last 22 characters,
// the length of " Change de ok à erreur" and of " Change de erreur à ok".
void TestAnalysis::endings_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("list1");
    QTest::addColumn<QStringList>("list2");
    const QString pc = entry("10.0.0.9", "PC");
    QTest::newRow("upper-case ERREUR") << pc + QStringLiteral(" Change de ok à ERREUR") << QStringList() << QStringList();
    QTest::newRow("upper-case OK") << pc + QStringLiteral(" Change de erreur à OK") << QStringList() << QStringList();
    QTest::newRow("Erreur capitalised") << pc + QStringLiteral(" Change de ok à Erreur") << QStringList() << QStringList();
    QTest::newRow("blank after the state") << pc + toErreur + u' ' << QStringList() << QStringList();
    QTest::newRow("erreur inside the line") << pc + QStringLiteral(" erreur ici, rien à la fin") << QStringList() << QStringList();
    const QString note = QStringLiteral("Note ajoutée à la main : tout finit par une erreur");
    QTest::newRow("hand-made line ending in erreur") << note << QStringList{note.chopped(22)} << QStringList();
    const QString okNote = QStringLiteral("Cette ligne écrite à la main se termine par ok");
    QTest::newRow("hand-made line ending in ok") << okNote << QStringList() << QStringList{okNote.chopped(22)};
    // Twenty-two characters is the shortest accepted length. Sixteen digits plus "erreur" loses
    // all 22 characters and lists one empty row, and twenty digits plus "ok" does the same in
    // List2.
    QTest::newRow("22 characters ending in erreur") << QStringLiteral("1234567890123456erreur") << QStringList{QString()} << QStringList();
    QTest::newRow("22 characters ending in ok") << QStringLiteral("12345678901234567890ok") << QStringList() << QStringList{QString()};
}

void TestAnalysis::endings()
{
    QFETCH(QString, line);
    Window w;
    w.writeLog(logOf({startLine, line, stopLine}));
    w.analyse();
    QTEST(entries(w.panel->List1), "list1");
    QTEST(entries(w.panel->List2), "list2");
    QVERIFY(w.env.boxes.shown.isEmpty());
}

// CR LF, LF and CR each end a line, and the last line needs no ending. LF followed by CR counts as
// two endings and yields a blank line, which is skipped. The mixed row gives each line a different
// ending and leaves the last one bare.
void TestAnalysis::lineEnds_data()
{
    QTest::addColumn<QByteArray>("log");
    const QStringList lines{startLine, entry("10.0.0.1", "A") + toErreur, stopLine,
                            entry("10.0.0.2", "B") + toOk, entry("10.0.0.3", "C") + toErreur};
    QTest::newRow("CR LF") << logOf(lines, "\r\n");
    QTest::newRow("LF") << logOf(lines, "\n");
    QTest::newRow("CR") << logOf(lines, "\r");
    QTest::newRow("none after the last line") << logOf(lines, "\r\n").chopped(2);
    QTest::newRow("LF CR makes a blank line between")
        << logOf(lines, "\n\r");
    QByteArray mixed;
    const QList<QByteArray> ends{"\r\n", "\n", "\r", "\r\n", ""};
    for (int i = 0; i < lines.size(); ++i)
        mixed += textfile::encode(lines.at(i)) + ends.at(i);
    QTest::newRow("mixed, none at the end") << mixed;
}

void TestAnalysis::lineEnds()
{
    QFETCH(QByteArray, log);
    Window w;
    w.writeLog(log);
    w.analyse();
    QCOMPARE(entries(w.panel->List1), (QStringList{entry("10.0.0.1", "A"), entry("10.0.0.3", "C")}));
    QCOMPARE(entries(w.panel->List2), QStringList{entry("10.0.0.2", "B")});
    QVERIFY(w.env.boxes.shown.isEmpty());
}

// Each line ends in a state word but is shorter than the 22 characters cut from matching lines.
// For example, "123456789012345erreur" is 15 digits plus 6 letters, which is 21. The analysis
// stops on such a line with handler error 5.
void TestAnalysis::shortMatchingLineStops_data()
{
    QTest::addColumn<QString>("badLine");
    QTest::newRow("lone ok") << QStringLiteral("ok");
    QTest::newRow("lone erreur") << QStringLiteral("erreur");
    QTest::newRow("21 characters ending in erreur") << QStringLiteral("123456789012345erreur");
    QTest::newRow("21 characters ending in ok") << QStringLiteral("1234567890123456789ok");
}

void TestAnalysis::shortMatchingLineStops()
{
    QFETCH(QString, badLine);
    Window w;
    const QColor defaultText = textColour(w.panel->List1);
    w.writeLog(logOf({startLine, entry("10.0.0.1", "A") + toErreur, entry("10.0.0.2", "B") + toOk,
                      badLine, entry("10.0.0.3", "C") + toErreur, entry("10.0.0.4", "D") + toOk}));
    w.analyse();
    // Exactly one message box is shown for the bad line.
    QCOMPARE(w.env.boxes.summary(), QStringList{handlerError5});
    QVERIFY(!w.panel->isHidden());
    // What was read before the line stays; nothing after it is read.
    QCOMPARE(entries(w.panel->List1), QStringList{entry("10.0.0.1", "A")});
    QCOMPARE(entries(w.panel->List2), QStringList{entry("10.0.0.2", "B")});
    // A failed run writes neither counts nor colours. Here the captions and colours are still the
    // defaults of a Window that has never finished an analysis.
    QCOMPARE(w.panel->Label4->text(), QStringLiteral("ERREURS :"));
    QCOMPARE(w.panel->Label5->text(), QStringLiteral("OK :"));
    QCOMPARE(textColour(w.panel->List1), defaultText);
    QCOMPARE(textColour(w.panel->List2), defaultText);
    const QString logPath = w.env.path(QStringLiteral("ips.log"));
    {
        QFile held(logPath);
        QVERIFY(held.open(QIODevice::ReadOnly));
        QVERIFY(heldOpen(logPath));
    }
    QVERIFY(!heldOpen(logPath));
}

// A failing run clears both lists before reading and keeps the rows read before the bad line.
// Captions and colours stay as the earlier run left them, so "ERREURS (2)" remains even though
// List1 is empty.
void TestAnalysis::shortLineAfterAnAnalysisKeepsCaptionsAndColours()
{
    Window w;
    w.writeLog(logOf({entry("10.0.0.1", "A") + toErreur, entry("10.0.0.2", "B") + toErreur,
                      entry("10.0.0.3", "C") + toOk}));
    w.analyse();
    QCOMPARE(w.panel->Label4->text(), QStringLiteral("ERREURS (2) :"));

    w.writeLog(logOf({entry("10.0.0.5", "E") + toOk, QStringLiteral("ok"),
                      entry("10.0.0.6", "F") + toErreur}));
    w.analyse();
    QCOMPARE(w.env.boxes.summary(), QStringList{handlerError5});
    QCOMPARE(entries(w.panel->List1), QStringList());
    QCOMPARE(entries(w.panel->List2), QStringList{entry("10.0.0.5", "E")});
    QCOMPARE(w.panel->Label4->text(), QStringLiteral("ERREURS (2) :"));
    QCOMPARE(w.panel->Label5->text(), QStringLiteral("OK (1) :"));
    QCOMPARE(textColour(w.panel->List1), red);
    QCOMPARE(textColour(w.panel->List2), blue);

    // Once mended by hand, the log analyses again.
    w.writeLog(logOf({entry("10.0.0.5", "E") + toOk, entry("10.0.0.6", "F") + toErreur}));
    w.analyse();
    // The record of shown boxes lasts for the Window's life. It still holds one box, so the mended
    // log raised no new error.
    QCOMPARE(w.env.boxes.shown.size(), 1);
    QCOMPARE(w.panel->Label4->text(), QStringLiteral("ERREURS (1) :"));
    QCOMPARE(w.panel->Label5->text(), QStringLiteral("OK (1) :"));
}

void TestAnalysis::unreadableLogShowsFileError()
{
    Window w;
    w.writeLog(logOf({entry("10.0.0.1", "A") + toErreur}));
    w.analyse();
    // A row from a first, successful run lets the later zero prove that the failing run empties
    // the list.
    QCOMPARE(w.panel->List1->model()->rowCount(), 1);

    // Something named ips.log that cannot be read as a file.
    QVERIFY(QFile::remove(w.env.path(QStringLiteral("ips.log"))));
    QVERIFY(QDir(w.env.dir.path()).mkdir(QStringLiteral("ips.log")));
    w.analyse();
    // A directory named ips.log makes opening it fail with error 75, reported as a critical box.
    // The summary joins each box's text, title, icon and button with " | ".
    QCOMPARE(w.env.boxes.summary(),
             QStringList{QStringLiteral("Erreur n°75 (Erreur d'accès au chemin/fichier) dans la "
                                        "procédure analyse_log_Click de Feuille Form1 | Erreur ! | "
                                        "critical | ok")});
    QVERIFY(!w.panel->isHidden());
    QCOMPARE(w.panel->List1->model()->rowCount(), 0);
    // The caption keeps the count from the earlier successful run.
    QCOMPARE(w.panel->Label4->text(), QStringLiteral("ERREURS (1) :"));
}

// Rows are rebuilt at each run rather than appended, so analysing the same log twice gives the
// same rows and counts.
void TestAnalysis::analyseTwiceDoublesNothing()
{
    Window w;
    w.writeLog(logOf({entry("10.0.0.1", "A") + toErreur, entry("10.0.0.2", "B") + toOk}));
    w.analyse();
    w.analyse();
    QCOMPARE(entries(w.panel->List1), QStringList{entry("10.0.0.1", "A")});
    QCOMPARE(entries(w.panel->List2), QStringList{entry("10.0.0.2", "B")});
    QCOMPARE(w.panel->Label4->text(), QStringLiteral("ERREURS (1) :"));
    QCOMPARE(w.panel->Label5->text(), QStringLiteral("OK (1) :"));

    // The log is read again at every analysis.
    QVERIFY(!eventlog::ecrire_log(w.env.m, entry("10.0.0.3", "C") + toErreur));
    w.analyse();
    QCOMPARE(entries(w.panel->List1), (QStringList{entry("10.0.0.1", "A"), entry("10.0.0.3", "C")}));
    QCOMPARE(w.panel->Label4->text(), QStringLiteral("ERREURS (2) :"));
}

void TestAnalysis::windows1252Accents()
{
    Window w;
    w.showForm();
    // "Salle équipée – étage" with é = E9 and the en dash = 96; "à" = E0.
    const QByteArray line = "[13/12/2026 \xE0 14:05:33] IP: 10.0.0.7 (Salle \xE9quip\xE9"
                            "e \x96 \xE9tage) Change de ok \xE0 erreur\r\n";
    w.writeLog(line);
    // The log bytes are decoded as Windows-1252 when read.
    w.analyse();
    const QString expected = QStringLiteral("[13/12/2026 à 14:05:33] IP: 10.0.0.7 (Salle équipée – étage)");
    QCOMPARE(entries(w.panel->List1), QStringList{expected});
    // Clicking a row copies its full text into Text1 unchanged, accents and dash included.
    w.clickRow(w.panel->List1, 0);
    QCOMPARE(w.panel->Text1->text(), expected);
}

// The counts and row counts go past 32767, the largest 16-bit signed value, and must not wrap.
void TestAnalysis::countsBeyond32767()
{
    Window w;
    const int erreurs = 40000;
    const int oks = 32768;
    QByteArray log;
    for (int i = 0; i < erreurs + oks; ++i) {
        // The IP carries i in its last three numbers. The last erreur is i = 39999 = 156×256 + 63,
        // which gives 10.0.156.63. The last ok is i = 72767 = 65536 + 28×256 + 63, which gives
        // 10.1.28.63.
        const QString ip = QStringLiteral("10.%1.%2.%3").arg(i >> 16).arg((i >> 8) & 255).arg(i & 255);
        log += textfile::encode(entry(ip, QStringLiteral("PC")) + (i < erreurs ? toErreur : toOk)) + "\r\n";
    }
    w.writeLog(log);
    w.analyse();
    QVERIFY(w.env.boxes.shown.isEmpty());
    QCOMPARE(w.panel->Label4->text(), QStringLiteral("ERREURS (40000) :"));
    QCOMPARE(w.panel->Label5->text(), QStringLiteral("OK (32768) :"));
    QCOMPARE(w.panel->List1->model()->rowCount(), erreurs);
    QCOMPARE(w.panel->List2->model()->rowCount(), oks);
    const QAbstractItemModel *list2 = w.panel->List2->model();
    QCOMPARE(list2->index(oks - 1, 0).data().toString(), entry(QStringLiteral("10.1.28.63"), QStringLiteral("PC")));
    QCOMPARE(w.panel->List1->model()->index(erreurs - 1, 0).data().toString(),
             entry(QStringLiteral("10.0.156.63"), QStringLiteral("PC")));
}

QTEST_MAIN(TestAnalysis)
#include "tst_analysis.moc"
