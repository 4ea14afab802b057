// "Analyser": the log analysis panel and the reading of ips.log behind it.
#include "core/textfile.h"
#include "log/analysis.h"
#include "log/eventlog.h"
#include "tests/support/fakes.h"
#include "ui/analysislistmodel.h"
#include "ui/analysispanel.h"
#include "ui/form1.h"
#include "ui/twips.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSemaphore>
#include <QTimer>
#include <QtTest>

namespace {

const QString stamp = QStringLiteral("[13/12/2026 à 14:05:33]");
const QString toErreur = QStringLiteral(" Change de ok à erreur");
const QString toOk = QStringLiteral(" Change de erreur à ok");
const QString startLine = QStringLiteral("[Démarrage de Sentello le 13/12/2026 à 14:05:09]");
const QString checkingLine = QStringLiteral("[Démarrage des vérifications le 13/12/2026 à 14:05:31]");
const QString stopLine = QStringLiteral("[Arrêt du programme le 13/12/2026 à 18:00:02]");
const QString handlerError5 = QStringLiteral(
    "Erreur n°5 (Argument ou appel de procédure incorrect) dans la procédure "
    "analyse_log_Click de Feuille Form1 | Erreur ! | critical | ok");

QString entry(const QString &ip, const QString &desc)
{
    return stamp + QStringLiteral(" IP: ") + ip + QStringLiteral(" (") + desc + u')';
}

QByteArray logOf(const QStringList &lines, const QByteArray &end = "\r\n")
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += textfile::encode(line) + end;
    return bytes;
}

const QColor red(255, 0, 0);
const QColor blue(0, 0, 255);

// A main window on a fresh program folder, without its load sequence, so
// that the test decides what ips.log holds.
struct Window {
    TestEnv env;
    Form1 form{env.ctx};
    AnalysisPanel *panel = form.Picture2;

    Window() { env.m.chemin = env.dir.path() + u'/'; }
    void writeLog(const QByteArray &bytes) { env.write(QStringLiteral("ips.log"), bytes); }
    // "Analyser", and the read that runs behind it brought to its end.
    void analyse()
    {
        form.analyse_log->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isReading(), 60000);
    }
    void showForm()
    {
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }
    void clickRow(QListView *list, int row)
    {
        const QRect r = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }
};

QStringList entries(const QListView *list)
{
    QStringList rows;
    const QAbstractItemModel *model = list->model();
    for (int i = 0; i < model->rowCount(); ++i)
        rows << model->index(i, 0).data().toString();
    return rows;
}

QColor textColour(const QWidget *w)
{
    return w->palette().color(QPalette::Text);
}

// Whether this process still holds the file open.
bool heldOpen(const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (QFile::symLinkTarget(fds.filePath(fd)) == target)
            return true;
    return false;
}

}

class TestAnalysis : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useFrenchLocale(); }
    void panelAtCreation();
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
    void clickShowsEntryInListColour();
    void arrowKeysShowTheEntry();
    void backgroundClickHidesDetail();
    void analyserLeavesDetailAsItIs();
    void closeThenAnalyseAgain();
    void windows1252Accents();
    void countsBeyond32767();
    void readingLeavesTheWindowFree();
    void analyserAgainWhileReading();
    void closedWhileReading();
    void windowGoesWhileReading();
    void hidingReleasesTheLists();
    void longEntriesShowAlike_data();
    void longEntriesShowAlike();
    void entriesArePackedInFileOrder();
    void piecesCutAnywhere();
    void bigLogReadInPieces();
};


// True when the widget, rendered, has a pixel close to this colour.
static bool paintsColour(QWidget *widget, const QColor &colour)
{
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) < 60 && qAbs(c.green() - colour.green()) < 60
                && qAbs(c.blue() - colour.blue()) < 60)
                return true;
        }
    return false;
}

void TestAnalysis::panelAtCreation()
{
    Window w;
    AnalysisPanel *p = w.panel;
    QVERIFY(p->isHidden());
    QCOMPARE(p->size(), QSize(twips::toPixels(8200), twips::toPixels(4215)));

    const QList<QPair<QWidget *, QRectF>> designed{
        {p->List1, {120, 360, 3855, 3540}},
        {p->List2, {4200, 360, 3855, 3540}},
        {p->Text1, {1440, 1920, 5895, 285}},
        {p->Command7, {8040, 0, 135, 195}},
    };
    for (const auto &[control, tw] : designed) {
        QCOMPARE(control->parentWidget(), p);
        QCOMPARE(control->geometry(), twips::toPixels(tw));
    }
    QCOMPARE(p->Label4->pos(), QPoint(twips::toPixels(120), twips::toPixels(120)));
    QCOMPARE(p->Label5->pos(), QPoint(twips::toPixels(4200), twips::toPixels(120)));

    QCOMPARE(p->Label4->objectName(), QStringLiteral("Label4"));
    QCOMPARE(p->Label5->objectName(), QStringLiteral("Label5"));
    QCOMPARE(p->List1->objectName(), QStringLiteral("List1"));
    QCOMPARE(p->List2->objectName(), QStringLiteral("List2"));
    QCOMPARE(p->Text1->objectName(), QStringLiteral("Text1"));
    QCOMPARE(p->Command7->objectName(), QStringLiteral("Command7"));

    QCOMPARE(p->Label4->text(), QStringLiteral("ERREURS :"));
    QCOMPARE(p->Label5->text(), QStringLiteral("OK :"));
    QCOMPARE(p->Label4->palette().color(QPalette::WindowText), red);
    QCOMPARE(p->Label5->palette().color(QPalette::WindowText), blue);
    // What is painted, not only what the palette says.
    QVERIFY(paintsColour(p->Label4, red));
    QVERIFY(paintsColour(p->Label5, blue));
    QVERIFY(p->Label4->font().bold());
    QVERIFY(p->Label5->font().bold());
    QCOMPARE(p->Label4->font().pointSizeF(), 8.25);
    QVERIFY(!p->Label4->autoFillBackground());
    QCOMPARE(p->Command7->text(), QStringLiteral("x"));

    QVERIFY(p->Text1->isHidden());
    QVERIFY(p->Text1->text().isEmpty());
    for (QListView *list : {p->List1, p->List2}) {
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
        QVERIFY(list->uniformItemSizes());
        QCOMPARE(list->model()->rowCount(), 0);
    }
}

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

void TestAnalysis::nothingToList_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::newRow("empty log") << QByteArray();
    QTest::newRow("start, checking and stop lines") << logOf({startLine, checkingLine, stopLine});
    QTest::newRow("change to an empty state")
        << logOf({entry("10.0.0.1", "Routeur") + QStringLiteral(" Change de ok à ")});
    QTest::newRow("blank lines") << QByteArray("\r\n\r\n\n\r");
}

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
    QCOMPARE(entries(w.panel->List1),
             (QStringList{entry("10.0.0.1", "Routeur"), entry("10.0.0.2", ""),
                          entry("10.0.0.1", "Routeur")}));
    QCOMPARE(entries(w.panel->List2),
             (QStringList{entry("10.0.0.1", "Routeur"), entry("10.0.0.3", "Serveur (salle 2)")}));
    QVERIFY(entries(w.panel->List1).at(1).endsWith(QStringLiteral("10.0.0.2 ()")));
    QCOMPARE(w.panel->Label4->text(), QStringLiteral("ERREURS (3) :"));
    QCOMPARE(w.panel->Label5->text(), QStringLiteral("OK (2) :"));
    QCOMPARE(textColour(w.panel->List1), red);
    QCOMPARE(textColour(w.panel->List2), blue);
    QVERIFY(w.panel->Text1->isHidden());
    QVERIFY(w.env.boxes.shown.isEmpty());
}

void TestAnalysis::linesWrittenByTheLogWriter()
{
    Window w;
    const t_machine routeur{QStringLiteral("192.168.0.12"), QStringLiteral("Serveur de fichiers"), {}};
    const t_machine anonyme{QStringLiteral("192.168.0.13"), QString(), {}};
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
    QCOMPARE(w.env.boxes.summary(), QStringList{handlerError5});
    QVERIFY(!w.panel->isHidden());
    // What was read before the line stays; nothing after it is read.
    QCOMPARE(entries(w.panel->List1), QStringList{entry("10.0.0.1", "A")});
    QCOMPARE(entries(w.panel->List2), QStringList{entry("10.0.0.2", "B")});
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
    QCOMPARE(w.env.boxes.shown.size(), 1);
    QCOMPARE(w.panel->Label4->text(), QStringLiteral("ERREURS (1) :"));
    QCOMPARE(w.panel->Label5->text(), QStringLiteral("OK (1) :"));
}

void TestAnalysis::unreadableLogShowsFileError()
{
    Window w;
    w.writeLog(logOf({entry("10.0.0.1", "A") + toErreur}));
    w.analyse();
    QCOMPARE(w.panel->List1->model()->rowCount(), 1);

    // Something named ips.log that cannot be read as a file.
    QVERIFY(QFile::remove(w.env.path(QStringLiteral("ips.log"))));
    QVERIFY(QDir(w.env.dir.path()).mkdir(QStringLiteral("ips.log")));
    w.analyse();
    QCOMPARE(w.env.boxes.summary(),
             QStringList{QStringLiteral("Erreur n°75 (Erreur d'accès au chemin/fichier) dans la "
                                        "procédure analyse_log_Click de Feuille Form1 | Erreur ! | "
                                        "critical | ok")});
    QVERIFY(!w.panel->isHidden());
    QCOMPARE(w.panel->List1->model()->rowCount(), 0);
    QCOMPARE(w.panel->Label4->text(), QStringLiteral("ERREURS (1) :"));
}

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

void TestAnalysis::clickShowsEntryInListColour()
{
    Window w;
    w.showForm();
    w.writeLog(logOf({entry("10.0.0.1", "A") + toErreur, entry("10.0.0.2", "B") + toErreur,
                      entry("10.0.0.3", "C") + toOk}));
    w.analyse();
    AnalysisPanel *p = w.panel;

    w.clickRow(p->List2, 0);
    QVERIFY(p->Text1->isVisible());
    QCOMPARE(p->Text1->text(), entry("10.0.0.3", "C"));
    QCOMPARE(textColour(p->Text1), blue);

    w.clickRow(p->List1, 1);
    QVERIFY(p->Text1->isVisible());
    QCOMPARE(p->Text1->text(), entry("10.0.0.2", "B"));
    QCOMPARE(textColour(p->Text1), red);
    QCOMPARE(p->List1->currentIndex().row(), 1);
}

void TestAnalysis::arrowKeysShowTheEntry()
{
    Window w;
    w.showForm();
    w.writeLog(logOf({entry("10.0.0.1", "A") + toOk, entry("10.0.0.2", "B") + toOk,
                      entry("10.0.0.3", "C") + toOk}));
    w.analyse();
    AnalysisPanel *p = w.panel;
    w.clickRow(p->List2, 0);
    QTest::keyClick(p->List2, Qt::Key_Down);
    QCOMPARE(p->Text1->text(), entry("10.0.0.2", "B"));
    QTest::keyClick(p->List2, Qt::Key_End);
    QCOMPARE(p->Text1->text(), entry("10.0.0.3", "C"));
    QTest::keyClick(p->List2, Qt::Key_Up);
    QCOMPARE(p->Text1->text(), entry("10.0.0.2", "B"));
    QCOMPARE(textColour(p->Text1), blue);
}

void TestAnalysis::backgroundClickHidesDetail()
{
    Window w;
    w.showForm();
    w.writeLog(logOf({entry("10.0.0.1", "A") + toErreur}));
    w.analyse();
    AnalysisPanel *p = w.panel;
    w.clickRow(p->List1, 0);
    QVERIFY(p->Text1->isVisible());

    // Clicks on the panel's controls are theirs, not the panel's.
    QTest::mouseClick(p->Label4, Qt::LeftButton);
    QTest::mouseClick(p->Label5, Qt::LeftButton);
    QVERIFY(p->Text1->isVisible());
    // A right click is no click.
    const QPoint between(twips::toPixels(4088), twips::toPixels(3000));
    QVERIFY(!p->childAt(between));
    QTest::mouseClick(p, Qt::RightButton, {}, between);
    QVERIFY(p->Text1->isVisible());

    QTest::mouseClick(p, Qt::LeftButton, {}, between);
    QVERIFY(p->Text1->isHidden());
    QCOMPARE(p->Text1->text(), entry("10.0.0.1", "A"));
    QVERIFY(p->isVisible());

    // Choosing the same entry again shows it again.
    w.clickRow(p->List1, 0);
    QVERIFY(p->Text1->isVisible());
}

void TestAnalysis::analyserLeavesDetailAsItIs()
{
    Window w;
    w.showForm();
    w.writeLog(logOf({entry("10.0.0.1", "A") + toErreur}));
    w.analyse();
    AnalysisPanel *p = w.panel;
    w.clickRow(p->List1, 0);

    w.writeLog(logOf({entry("10.0.0.2", "B") + toOk}));
    w.analyse();
    QVERIFY(p->Text1->isVisible());
    QCOMPARE(p->Text1->text(), entry("10.0.0.1", "A"));
    QCOMPARE(textColour(p->Text1), red);
    QCOMPARE(entries(p->List1), QStringList());
    QCOMPARE(entries(p->List2), QStringList{entry("10.0.0.2", "B")});
}

void TestAnalysis::closeThenAnalyseAgain()
{
    Window w;
    w.showForm();
    w.writeLog(logOf({entry("10.0.0.1", "A") + toErreur, entry("10.0.0.2", "B") + toOk}));
    w.analyse();
    AnalysisPanel *p = w.panel;
    w.clickRow(p->List2, 0);
    QVERIFY(p->Text1->isVisible());

    QTest::mouseClick(p->Command7, Qt::LeftButton);
    QVERIFY(p->isHidden());
    QVERIFY(p->Text1->isHidden());

    QVERIFY(!eventlog::ecrire_log(w.env.m, entry("10.0.0.1", "A") + toOk));
    w.analyse();
    QVERIFY(p->isVisible());
    QVERIFY(p->Text1->isHidden());
    QCOMPARE(entries(p->List1), QStringList{entry("10.0.0.1", "A")});
    QCOMPARE(entries(p->List2), (QStringList{entry("10.0.0.2", "B"), entry("10.0.0.1", "A")}));
    QCOMPARE(p->Label5->text(), QStringLiteral("OK (2) :"));
}

void TestAnalysis::windows1252Accents()
{
    Window w;
    w.showForm();
    // "Salle équipée – étage" with é = E9 and the en dash = 96; "à" = E0.
    const QByteArray line = "[13/12/2026 \xE0 14:05:33] IP: 10.0.0.7 (Salle \xE9quip\xE9"
                            "e \x96 \xE9tage) Change de ok \xE0 erreur\r\n";
    w.writeLog(line);
    w.analyse();
    const QString expected = QStringLiteral("[13/12/2026 à 14:05:33] IP: 10.0.0.7 (Salle équipée – étage)");
    QCOMPARE(entries(w.panel->List1), QStringList{expected});
    w.clickRow(w.panel->List1, 0);
    QCOMPARE(w.panel->Text1->text(), expected);
}

void TestAnalysis::countsBeyond32767()
{
    Window w;
    const int erreurs = 40000;
    const int oks = 32768;
    QByteArray log;
    for (int i = 0; i < erreurs + oks; ++i) {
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

// Holds each read of the log until the test lets it go (or the read is
// cancelled), then reads for real.
struct HeldReader {
    QSemaphore started;
    QSemaphore go;
    std::atomic<int> cancelledSeen{0};

    AnalysisReading::Reader reader()
    {
        return [this](const QString &path, const std::atomic<bool> &cancelled) {
            started.release();
            // Bounded, so that a read run on the window thread ends the test
            // with a failure instead of hanging it.
            QDeadlineTimer deadline(60000);
            while (!go.tryAcquire(1, 5)) {
                if (cancelled) {
                    ++cancelledSeen;
                    return analysis::Result{};
                }
                if (deadline.hasExpired())
                    break;
            }
            return analysis::analyse(path, cancelled);
        };
    }
};

void TestAnalysis::readingLeavesTheWindowFree()
{
    Window w;
    w.showForm();
    HeldReader held;
    w.panel->setReader(held.reader());
    w.writeLog(logOf({entry("10.0.0.1", "A") + toErreur, entry("10.0.0.2", "B") + toOk}));

    w.form.analyse_log->trigger();
    QVERIFY(held.started.tryAcquire(1, 60000));
    // The read is held: the window thread goes on with its events meanwhile.
    QVERIFY(w.panel->isReading());
    bool answered = false;
    QTimer::singleShot(0, &w.form, [&answered] { answered = true; });
    QTRY_VERIFY(answered);
    QVERIFY(w.panel->isHidden());
    QCOMPARE(w.panel->Label4->text(), QStringLiteral("ERREURS :"));

    held.go.release();
    QTRY_VERIFY_WITH_TIMEOUT(w.panel->isVisible(), 60000);
    QVERIFY(!w.panel->isReading());
    QCOMPARE(entries(w.panel->List1), QStringList{entry("10.0.0.1", "A")});
    QCOMPARE(entries(w.panel->List2), QStringList{entry("10.0.0.2", "B")});
    QCOMPARE(w.panel->Label4->text(), QStringLiteral("ERREURS (1) :"));
    QCOMPARE(w.panel->Label5->text(), QStringLiteral("OK (1) :"));
    QVERIFY(w.env.boxes.shown.isEmpty());
}

// Only the latest "Analyser" shows: a read still running is dropped.
void TestAnalysis::analyserAgainWhileReading()
{
    Window w;
    w.showForm();
    HeldReader held;
    w.panel->setReader(held.reader());
    w.writeLog(logOf({entry("10.0.0.1", "A") + toErreur}));
    w.form.analyse_log->trigger();
    QVERIFY(held.started.tryAcquire(1, 60000));

    w.writeLog(logOf({entry("10.0.0.2", "B") + toOk}));
    w.form.analyse_log->trigger();
    QVERIFY(held.started.tryAcquire(1, 60000));
    QTRY_COMPARE(held.cancelledSeen.load(), 1);
    held.go.release();
    QTRY_VERIFY_WITH_TIMEOUT(!w.panel->isReading(), 60000);
    QVERIFY(w.panel->isVisible());
    QCOMPARE(entries(w.panel->List1), QStringList());
    QCOMPARE(entries(w.panel->List2), QStringList{entry("10.0.0.2", "B")});
    QCOMPARE(w.panel->Label5->text(), QStringLiteral("OK (1) :"));
}

// "x" while the next read runs: the panel stays closed when it ends.
void TestAnalysis::closedWhileReading()
{
    Window w;
    w.showForm();
    w.writeLog(logOf({entry("10.0.0.1", "A") + toErreur}));
    w.analyse();
    QVERIFY(w.panel->isVisible());

    HeldReader held;
    w.panel->setReader(held.reader());
    w.form.analyse_log->trigger();
    QVERIFY(held.started.tryAcquire(1, 60000));
    QTest::mouseClick(w.panel->Command7, Qt::LeftButton);
    QVERIFY(w.panel->isHidden());
    QVERIFY(!w.panel->isReading());
    QTRY_COMPARE(held.cancelledSeen.load(), 1);
    // Whatever may still be on its way is not shown.
    QCoreApplication::processEvents();
    QVERIFY(w.panel->isHidden());
    QCOMPARE(w.panel->List1->model()->rowCount(), 0);
}

// The window closing while the log is read: the read is stopped and waited
// for, never left running on a panel that is gone.
void TestAnalysis::windowGoesWhileReading()
{
    HeldReader held;
    {
        Window w;
        w.panel->setReader(held.reader());
        w.writeLog(logOf({entry("10.0.0.1", "A") + toErreur}));
        w.form.analyse_log->trigger();
        QVERIFY(held.started.tryAcquire(1, 60000));
    }
    QCOMPARE(held.cancelledSeen.load(), 1);
}

// Closed with "x", the panel lets its lists go; the captions stay, and the
// next "Analyser" reads the log afresh. The window itself hiding (minimised)
// takes nothing away.
void TestAnalysis::hidingReleasesTheLists()
{
    Window w;
    w.showForm();
    w.writeLog(logOf({entry("10.0.0.1", "A") + toErreur, entry("10.0.0.2", "B") + toOk}));
    w.analyse();
    AnalysisPanel *p = w.panel;

    w.form.hide();
    QCOMPARE(p->erreurs->count(), 1);
    w.showForm();
    QVERIFY(p->isVisible());
    QCOMPARE(entries(p->List1), QStringList{entry("10.0.0.1", "A")});

    QTest::mouseClick(p->Command7, Qt::LeftButton);
    QVERIFY(p->isHidden());
    QCOMPARE(p->erreurs->count(), 0);
    QCOMPARE(p->oks->count(), 0);
    QCOMPARE(p->List1->model()->rowCount(), 0);
    QCOMPARE(p->List2->model()->rowCount(), 0);
    QCOMPARE(p->Label4->text(), QStringLiteral("ERREURS (1) :"));
    QCOMPARE(p->Label5->text(), QStringLiteral("OK (1) :"));
}

void TestAnalysis::longEntriesShowAlike_data()
{
    QTest::addColumn<bool>("longFirst");
    QTest::addColumn<int>("others");
    QTest::newRow("long entry first") << true << 1;
    QTest::newRow("long entry after a short one") << false << 1;
    QTest::newRow("long entry first, list scrolls") << true << 400;
    QTest::newRow("long entry last, list scrolls") << false << 400;
}

// An entry wider than its list is cut at the list's edge in both lists alike,
// wherever it stands: no list scrolls sideways (the detail box shows it whole).
void TestAnalysis::longEntriesShowAlike()
{
    QFETCH(bool, longFirst);
    QFETCH(int, others);
    Window w;
    w.showForm();
    const QString longDesc = QStringLiteral("Salle serveurs du deuxième étage, baie 4, ").repeated(4);
    QStringList lines;
    const QList<QPair<QString, QString>> kinds{{toErreur, "erreur"}, {toOk, "ok"}};
    for (const auto &kind : kinds) {
        const QString shortLine = entry("10.0.0.1", "A") + kind.first;
        const QString longLine = entry("10.0.0.2", longDesc) + kind.first;
        if (longFirst)
            lines << longLine;
        for (int i = 0; i < others; ++i)
            lines << shortLine;
        if (!longFirst)
            lines << longLine;
    }
    w.writeLog(logOf(lines));
    w.analyse();
    const int longRow = longFirst ? 0 : others;
    for (QListView *list : {w.panel->List1, w.panel->List2}) {
        QVERIFY(list->isVisible());
        QCOMPARE(list->model()->index(longRow, 0).data().toString(), entry("10.0.0.2", longDesc));
        QVERIFY2(!list->horizontalScrollBar()->isVisible(), qPrintable(list->objectName()));
        QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
        for (int row : {0, longRow}) {
            list->scrollTo(list->model()->index(row, 0));
            const QRect r = list->visualRect(list->model()->index(row, 0));
            QVERIFY2(r.right() < list->viewport()->width(), qPrintable(list->objectName()));
        }
        QCOMPARE(list->textElideMode(), Qt::ElideRight);
    }
}

void TestAnalysis::entriesArePackedInFileOrder()
{
    const QByteArray first = textfile::encode(entry("10.0.0.1", "A") + toErreur) + "\r\n";
    const QByteArray second = textfile::encode(startLine) + "\n";
    const QByteArray third = textfile::encode(entry("10.0.0.2", "é") + toOk);
    const analysis::Result r = analysis::analyseText(first + second + third);
    QVERIFY(!r.error);
    // Only the entries are kept, not the lines around them.
    const QByteArray a = textfile::encode(entry("10.0.0.1", "A"));
    QCOMPARE(r.entries, a + '\n' + textfile::encode(entry("10.0.0.2", "é")) + '\n');
    QCOMPARE(r.erreurs, QList<qsizetype>{0});
    QCOMPARE(r.oks, QList<qsizetype>{a.size() + 1});
    QCOMPARE(analysis::entryText(r.entries, r.erreurs.at(0)), entry("10.0.0.1", "A"));
    QCOMPARE(analysis::entryText(r.entries, r.oks.at(0)), entry("10.0.0.2", "é"));
}

// The file is read a piece at a time: a line, or a CR LF, cut between two
// pieces counts as if read at once.
void TestAnalysis::piecesCutAnywhere()
{
    QByteArray text;
    const QList<QByteArray> ends{"\r\n", "\r", "\n", "\n\r", "\r\n", ""};
    const QStringList lines{entry("10.0.0.1", "A") + toErreur, startLine, entry("10.0.0.2", "B") + toOk,
                            QString(), entry("10.0.0.3", "C") + toErreur, entry("10.0.0.4", "D") + toOk};
    for (int i = 0; i < lines.size(); ++i)
        text += textfile::encode(lines.at(i)) + ends.at(i);
    const analysis::Result whole = analysis::analyseText(text);
    QCOMPARE(whole.erreurs.size(), 2);
    QCOMPARE(whole.oks.size(), 2);
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
        for (qsizetype second = cut; second <= qMin(text.size(), cut + 3); ++second) {
            analysis::Splitter splitter;
            QVERIFY(splitter.feed(QByteArrayView(text).first(cut)));
            QVERIFY(splitter.feed(QByteArrayView(text).sliced(cut, second - cut)));
            QVERIFY(splitter.feed(QByteArrayView(text).sliced(second)));
            const analysis::Result r = splitter.finish();
            QCOMPARE(r.entries, whole.entries);
            QCOMPARE(r.erreurs, whole.erreurs);
            QCOMPARE(r.oks, whole.oks);
            QVERIFY(!r.error);
        }
    }
}

// A log several pieces long, read from its file: the same lists as the text
// analysed at once.
void TestAnalysis::bigLogReadInPieces()
{
    Window w;
    QByteArray log;
    for (int i = 0; log.size() < 3 * 1024 * 1024; ++i) {
        const QString desc = QString(i % 97, u'é');
        log += textfile::encode(entry(QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250), desc)
                                + (i % 3 ? toOk : toErreur))
            + (i % 5 ? "\r\n" : "\n");
    }
    w.writeLog(log);
    const analysis::Result expected = analysis::analyseText(log);
    const analysis::Result read = analysis::analyse(w.env.path(QStringLiteral("ips.log")));
    QVERIFY(!read.error);
    QCOMPARE(read.entries, expected.entries);
    QCOMPARE(read.erreurs, expected.erreurs);
    QCOMPARE(read.oks, expected.oks);
}

QTEST_MAIN(TestAnalysis)
#include "tst_analysis.moc"
