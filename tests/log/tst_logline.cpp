// The lines of ips.log built, then read back by the history's and the
// analysis's readers: what is written is what is read.
#include "core/textfile.h"
#include "log/analysis.h"
#include "log/logline.h"
#include "log/stampreader.h"

#include <QDateTime>
#include <QtTest>

using logline::Kind;
using logline::Status;

// Registering Kind and Status as metatypes lets them serve as QTest data columns and be read back
// with QFETCH.
Q_DECLARE_METATYPE(logline::Kind)
Q_DECLARE_METATYPE(logline::Status)

namespace {

// The date and time every built line is given; stampTime() must equal what the reader makes of
// them.
const QString date = QStringLiteral("13/12/2026");
const QString clockTime = QStringLiteral("14:05:33");

qint64 stampTime()
{
    // QDateTime built from a date and a time alone is local time, so the expected stamp is the
    // local-time instant in milliseconds since the epoch.
    return QDateTime(QDate(2026, 12, 13), QTime(14, 5, 33)).toMSecsSinceEpoch();
}

}

class LogLineTest : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void otherLinesUnreadable_data();
    void otherLinesUnreadable();
};

// Each row holds the writer's inputs, the exact text expected, and the statuses the reader must
// report; run rows pass empty change fields, which runLine never receives.
void LogLineTest::roundTrip_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("desc");
    QTest::addColumn<QString>("ancien");
    QTest::addColumn<QString>("nouveau");
    QTest::addColumn<QString>("written");
    QTest::addColumn<Status>("before");
    QTest::addColumn<Status>("after");

    const QString none;
    QTest::newRow("start") << Kind::Start << none << none << none << none
                           << "[Démarrage de Sentello le 13/12/2026 à 14:05:33]" << Status::None << Status::None;
    QTest::newRow("checking") << Kind::Checking << none << none << none << none
                              << "[Démarrage des vérifications le 13/12/2026 à 14:05:33]" << Status::None
                              << Status::None;
    QTest::newRow("stop") << Kind::Stop << none << none << none << none
                          << "[Arrêt du programme le 13/12/2026 à 14:05:33]" << Status::None << Status::None;
    QTest::newRow("down") << Kind::Change << "10.0.0.1" << "Serveur" << "ok" << "erreur"
                          << "[13/12/2026 à 14:05:33] IP: 10.0.0.1 (Serveur) Change de ok à erreur" << Status::Ok
                          << Status::Erreur;
    QTest::newRow("up") << Kind::Change << "10.0.0.1" << "Serveur" << "erreur" << "ok"
                        << "[13/12/2026 à 14:05:33] IP: 10.0.0.1 (Serveur) Change de erreur à ok" << Status::Erreur
                        << Status::Ok;
    // An empty new state still writes " à " with nothing after it, and reads back as Status::None.
    QTest::newRow("ok, no means") << Kind::Change << "imprimante.lan" << "Étage 2" << "ok" << ""
                                  << "[13/12/2026 à 14:05:33] IP: imprimante.lan (Étage 2) Change de ok à "
                                  << Status::Ok << Status::None;
    QTest::newRow("erreur, no means") << Kind::Change << "10.0.0.2" << "" << "erreur" << ""
                                      << "[13/12/2026 à 14:05:33] IP: 10.0.0.2 () Change de erreur à "
                                      << Status::Erreur << Status::None;
    // The machine is what stands before the first " (": a description may
    // hold brackets, and the lines' own words.
    QTest::newRow("brackets in the description")
        << Kind::Change << "fe80::1%eth0" << "Routeur (baie 3) Change de ok à erreur" << "erreur" << "ok"
        << "[13/12/2026 à 14:05:33] IP: fe80::1%eth0 (Routeur (baie 3) Change de ok à erreur) Change de erreur à ok"
        << Status::Erreur << Status::Ok;
}

void LogLineTest::roundTrip()
{
    QFETCH(Kind, kind);
    QFETCH(QString, ip);
    QFETCH(QString, desc);
    QFETCH(QString, ancien);
    QFETCH(QString, nouveau);
    QFETCH(QString, written);
    QFETCH(Status, before);
    QFETCH(Status, after);

    // Change rows use all six fields; other kinds give runLine only their kind, date and time.
    const QString line = kind == Kind::Change ? logline::changeLine(date, clockTime, ip, desc, ancien, nouveau)
                                              : logline::runLine(kind, date, clockTime);
    QCOMPARE(line, written);

    // The reader takes the encoded bytes, as a file holds them, not the QString.
    const QByteArray bytes = textfile::encode(line);
    // The stamp reader is given a French locale for the line's date and time.
    history::StampReader stamps({QLocale(QLocale::French, QLocale::France)});
    logline::Reader reader(stamps);
    const logline::Line read = reader.read(bytes);
    QCOMPARE(read.kind, kind);
    QCOMPARE(read.when, stampTime());
    QCOMPARE(read.before, before);
    QCOMPARE(read.after, after);
    // Run lines carry no body, so the machine and analysis checks below apply to change lines
    // only.
    if (kind != Kind::Change) {
        QVERIFY(read.body.isEmpty());
        return;
    }
    QCOMPARE(read.body.toByteArray(), logline::body(ip, desc));
    // In the "brackets" row, the description holds a bracket and the words " Change de ok à
    // erreur", yet the split must still give back the exact ip and description.
    const auto [readIp, readDesc] = logline::machineOf(read.body);
    QCOMPARE(readIp, ip);
    QCOMPARE(readDesc, desc);

    // The analysis keeps a change between answering and not, up to its
    // machine's closing bracket.
    const analysis::Result analysed = analysis::analyseText(bytes + "\r\n");
    QVERIFY(!analysed.error);
    // Rows whose new state is empty expect the line in neither the erreurs nor the oks list.
    const bool between = after != Status::None;
    QCOMPARE(analysed.erreurs.size() + analysed.oks.size(), qsizetype(between ? 1 : 0));
    if (between) {
        // The change goes to the list of its new state: "down" to erreurs, "up" to oks.
        QCOMPARE(after == Status::Erreur ? analysed.erreurs.size() : analysed.oks.size(), qsizetype(1));
        // The entry keeps the stamp, ip and description but drops " Change de … à …".
        QCOMPARE(analysis::entryText(analysed.entries, 0),
                 QStringLiteral("[13/12/2026 à 14:05:33] IP: %1 (%2)").arg(ip, desc));
    }
}

// Lines the reader must reject; most are built by the writers themselves, with inputs that
// roundTrip never uses.
void LogLineTest::otherLinesUnreadable_data()
{
    QTest::addColumn<QString>("line");
    const QString none;
    // The old and new states are the same, so nothing changed.
    QTest::newRow("no change") << logline::changeLine(date, clockTime, "10.0.0.1", "A", "ok", "ok");
    QTest::newRow("from nothing") << logline::changeLine(date, clockTime, "10.0.0.1", "A", "", "ok");
    QTest::newRow("other state") << logline::changeLine(date, clockTime, "10.0.0.1", "A", "ok", "inconnu");
    QTest::newRow("no description") << "[13/12/2026 à 14:05:33] IP: 10.0.0.1 Change de ok à erreur";
    // An empty date leaves the start line without its stamp.
    QTest::newRow("no date") << logline::runLine(Kind::Start, none, clockTime);
    QTest::newRow("unknown head") << "[Reprise le 13/12/2026 à 14:05:33]";
    // chopped(1) removes the closing ']'.
    QTest::newRow("start without its bracket") << logline::runLine(Kind::Start, date, clockTime).chopped(1);
    QTest::newRow("empty") << none;
}

void LogLineTest::otherLinesUnreadable()
{
    QFETCH(QString, line);
    history::StampReader stamps({QLocale(QLocale::French, QLocale::France)});
    logline::Reader reader(stamps);
    // Only the kind is checked; the other fields of an unreadable line are not examined.
    QCOMPARE(reader.read(textfile::encode(line)).kind, Kind::Unreadable);
}

// Runs the tests under a core application, without any GUI.
QTEST_GUILESS_MAIN(LogLineTest)
#include "tst_logline.moc"
