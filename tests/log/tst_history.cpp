// The history drawn from ips.log: runs, outages, availability and the texts
// of the "Historique" table.
#include "core/textfile.h"
#include "log/history.h"
#include "log/stampreader.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace history;

namespace {

qint64 at(const QString &dateTime)
{
    return QDateTime::fromString(dateTime, QStringLiteral("dd/MM/yyyy HH:mm:ss")).toMSecsSinceEpoch();
}

QByteArray logOf(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += textfile::encode(line) + "\r\n";
    return bytes;
}

QString start(const QString &time) { return QStringLiteral("[Démarrage de Sentello le 13/12/2026 à %1]").arg(time); }
QString checks(const QString &time) { return QStringLiteral("[Démarrage des vérifications le 13/12/2026 à %1]").arg(time); }
QString stop(const QString &time) { return QStringLiteral("[Arrêt du programme le 13/12/2026 à %1]").arg(time); }
QString down(const QString &time, const QString &machine = QStringLiteral("10.0.0.1 (Serveur)"))
{
    return QStringLiteral("[13/12/2026 à %1] IP: %2 Change de ok à erreur").arg(time, machine);
}
QString up(const QString &time, const QString &machine = QStringLiteral("10.0.0.1 (Serveur)"))
{
    return QStringLiteral("[13/12/2026 à %1] IP: %2 Change de erreur à ok").arg(time, machine);
}

const Row *rowFor(const QList<Row> &rows, const QString &ip)
{
    for (const Row &row : rows)
        if (row.ip == ip)
            return &row;
    return nullptr;
}

}

class HistoryTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    }

    void machineHistory_data();
    void machineHistory();
    void rowsOrder();
    void liveStates();
    void stampFormats_data();
    void stampFormats();
    void readInPieces();
    void readCancelled();
    void durations_data();
    void durations();
    void availabilityRoundsDown();
};

void HistoryTest::machineHistory_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("range");        // history::Range
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<int>("upS");
    QTest::addColumn<int>("downS");
    QTest::addColumn<int>("outages");
    QTest::addColumn<int>("longestS");
    QTest::addColumn<QString>("availability");
    QTest::addColumn<int>("unreadable");

    const QString later = QStringLiteral("13/12/2026 20:00:00");
    const int all = int(Range::All);
    const int day = int(Range::Day);

    // Up from the start of checks, down 30 min, up again until the stop.
    QTest::newRow("one outage")
        << QStringList{start("10:00:00"), checks("10:00:10"), down("11:00:10"), up("11:30:10"), stop("12:00:10")}
        << all << later << "10.0.0.1" << 5400 << 1800 << 1 << 1800 << "75,0 %" << 0;
    // Down at the stop, down again from the next start of checks: one outage
    // whose stopped hour is unknown time.
    QTest::newRow("outage across a stop")
        << QStringList{start("08:00:00"), checks("08:00:00"), down("08:30:00"), stop("09:00:00"),
                       start("10:00:00"), checks("10:00:00"), up("10:15:00"), stop("11:00:00")}
        << all << later << "10.0.0.1" << 4500 << 2700 << 1 << 2700 << "62,5 %" << 0;
    // A run where the machine writes no change line tells nothing of it.
    QTest::newRow("silent run is unknown")
        << QStringList{start("08:00:00"), checks("08:00:00"), down("08:30:00"), up("08:40:00"), stop("09:00:00"),
                       start("10:00:00"), checks("10:00:00"), stop("11:00:00")}
        << all << later << "10.0.0.1" << 3000 << 600 << 1 << 600 << "83,3 %" << 0;
    // Two outages in one run, the longest counted.
    QTest::newRow("two outages")
        << QStringList{start("08:00:00"), checks("08:00:00"), down("08:10:00"), up("08:10:45"),
                       down("09:00:00"), up("11:05:00"), stop("12:00:00")}
        << all << later << "10.0.0.1" << 6855 << 7545 << 2 << 7500 << "47,6 %" << 0;
    // Before the start of checks and after the stop nothing is known.
    QTest::newRow("time outside runs")
        << QStringList{start("08:00:00"), checks("09:00:00"), down("10:00:00"), stop("10:30:00"),
                       start("11:30:00")}
        << all << later << "10.0.0.1" << 3600 << 1800 << 1 << 1800 << "66,6 %" << 0;
    // A program that ended without its stop line: its run ends with its last
    // line, not with the next start.
    QTest::newRow("no stop line before a restart")
        << QStringList{start("08:00:00"), checks("08:00:00"), down("08:20:00"), up("08:30:00"),
                       start("12:00:00"), checks("12:00:00"), stop("12:10:00")}
        << all << later << "10.0.0.1" << 1200 << 600 << 1 << 600 << "66,6 %" << 0;
    // The last run has no end: it lasts until now.
    QTest::newRow("run still going")
        << QStringList{start("08:00:00"), checks("08:00:00"), down("09:00:00")}
        << all << "13/12/2026 10:30:00" << "10.0.0.1" << 3600 << 5400 << 1 << 5400 << "40,0 %" << 0;
    // No handle for the probe: unknown until the next line, whose old state
    // then reaches back only to it.
    QTest::newRow("state lost")
        << QStringList{start("08:00:00"), checks("08:00:00"),
                       "[13/12/2026 à 09:00:00] IP: 10.0.0.1 (Serveur) Change de ok à ",
                       down("10:00:00"), up("10:30:00"), stop("11:00:00")}
        << all << later << "10.0.0.1" << 5400 << 1800 << 1 << 1800 << "75,0 %" << 0;
    // The last 24 hours cut an outage that began two days before.
    QTest::newRow("period cuts an outage")
        << QStringList{"[Démarrage des vérifications le 10/12/2026 à 12:00:00]",
                       "[11/12/2026 à 12:00:00] IP: 10.0.0.1 (Serveur) Change de ok à erreur",
                       up("10:00:00"), stop("12:00:00")}
        << day << later << "10.0.0.1" << 7200 << 50400 << 1 << 50400 << "12,5 %" << 0;
    // Lines that do not read are counted, never guessed; an empty line is no
    // line at all.
    QTest::newRow("unreadable lines")
        << QStringList{start("08:00:00"), checks("08:00:00"), "ok", "",
                       "[32/12/2026 à 08:10:00] IP: 10.0.0.1 (Serveur) Change de ok à erreur",
                       "[13/12/2026 à 08:10:00] IP: 10.0.0.1 (Serveur) Change de ok à ok",
                       "[13/12/2026 à 25:10:00] IP: 10.0.0.1 (Serveur) Change de ok à erreur",
                       "[Arrêt du programme le hier]",
                       down("09:00:00"), up("09:10:00"), stop("10:00:00")}
        << all << later << "10.0.0.1" << 6600 << 600 << 1 << 600 << "91,6 %" << 5;
    // A log written under the C locale's formats, then under French ones.
    QTest::newRow("two date formats")
        << QStringList{"[Démarrage de Sentello le 13 Dec 2026 à 08:00:00]",
                       "[Démarrage des vérifications le 13 Dec 2026 à 08:00:00]",
                       "[13 Dec 2026 à 08:30:00] IP: 10.0.0.1 (Serveur) Change de ok à erreur",
                       "[Arrêt du programme le 13 Dec 2026 à 09:00:00]",
                       start("10:00:00"), checks("10:00:00"), up("10:30:00"), stop("11:00:00")}
        << all << later << "10.0.0.1" << 3600 << 3600 << 1 << 3600 << "50,0 %" << 0;
    // A description holding parentheses keeps them.
    QTest::newRow("description with parentheses")
        << QStringList{start("08:00:00"), checks("08:00:00"),
                       down("08:30:00", "10.0.0.2 (Baie (rack 2))"), stop("09:00:00")}
        << all << later << "10.0.0.2" << 1800 << 1800 << 1 << 1800 << "50,0 %" << 0;
    // Only the start of checks and a stop: nothing is known.
    QTest::newRow("nothing known")
        << QStringList{start("08:00:00"), checks("08:00:00"), down("08:00:00", "10.0.0.9 (Autre)"), stop("09:00:00")}
        << all << later << "10.0.0.1" << 0 << 0 << 0 << 0 << "—" << 0;
}

void HistoryTest::machineHistory()
{
    QFETCH(QStringList, lines);
    QFETCH(int, range);
    QFETCH(QString, now);
    QFETCH(QString, ip);
    QFETCH(int, upS);
    QFETCH(int, downS);
    QFETCH(int, outages);
    QFETCH(int, longestS);
    QFETCH(QString, availability);
    QFETCH(int, unreadable);

    const qint64 nowMs = at(now);
    const Log log = read(logOf(lines), nowMs);
    QCOMPARE(log.unreadable, unreadable);
    const QList<Row> table = rows(log, {{QStringLiteral("10.0.0.1"), QStringLiteral("Serveur")}},
                                  period(Range(range), log, nowMs));
    const Row *row = rowFor(table, ip);
    QVERIFY(row);
    QCOMPARE(row->upMs, qint64(upS) * 1000);
    QCOMPARE(row->downMs, qint64(downS) * 1000);
    QCOMPARE(row->outages.size(), outages);
    QCOMPARE(row->longestMs, qint64(longestS) * 1000);
    QCOMPARE(availabilityText(*row), availability);
}

void HistoryTest::rowsOrder()
{
    // The host table first, in its order, even a machine the log never
    // names, and a line standing twice as two rows (the log's lines are the
    // first copy's); then a machine taken off the list, as the log names it.
    const QByteArray text = logOf({start("08:00:00"), checks("08:00:00"),
                                   down("08:10:00", "10.0.0.7 (Retirée)"),
                                   down("08:20:00", "10.0.0.2 (Imprimante)"),
                                   up("08:30:00", "10.0.0.2 (Imprimante)"), stop("09:00:00")});
    const qint64 now = at(QStringLiteral("13/12/2026 12:00:00"));
    const Log log = read(text, now);
    const QList<Row> table = rows(log, {{"10.0.0.2", "Imprimante"}, {"10.0.0.1", "Serveur"}, {"10.0.0.2", "Imprimante"}},
                                  period(Range::All, log, now));
    QStringList order;
    for (const Row &row : table)
        order << row.ip + u'|' + row.desc;
    QCOMPARE(order, (QStringList{"10.0.0.2|Imprimante", "10.0.0.1|Serveur", "10.0.0.2|Imprimante",
                                 "10.0.0.7|Retirée"}));
    QCOMPARE(table[2].occurrence, 2);
    QCOMPARE(table[0].outages.size(), 1);
    QVERIFY(table[2].outages.isEmpty());
    QCOMPARE(cellText(table[1], 2), QStringLiteral("—"));
    QCOMPARE(cellText(table[1], 3), QStringLiteral("0"));
    QCOMPARE(cellText(table[1], 6), QString());
    QCOMPARE(cellText(table[0], 6), QStringLiteral("13/12/2026 08:30:00"));
    QCOMPARE(cellText(table[3], 2), QStringLiteral("16,6 %"));
    QCOMPARE(cellText(table[3], 4), QStringLiteral("50 min 00 s"));
}

void HistoryTest::liveStates()
{
    // The running program checked first at 08:05; one machine changed, the
    // other never did and so has no line.
    const QByteArray text = logOf({start("08:00:00"), checks("08:00:00"), down("09:05:00")});
    const qint64 now = at(QStringLiteral("13/12/2026 10:05:00"));
    const Live live{
        {"10.0.0.1", "Serveur", {{at("13/12/2026 08:05:00"), State::Up}, {at("13/12/2026 09:05:00"), State::Down}}},
        {"10.0.0.3", "Routeur", {{at("13/12/2026 08:05:00"), State::Up}}}};
    const Log log = read(text, now, live);
    const QList<Row> table = rows(log, {{"10.0.0.1", "Serveur"}, {"10.0.0.3", "Routeur"}},
                                  period(Range::Day, log, now));
    QCOMPARE(table[0].upMs, qint64(3600) * 1000);
    QCOMPARE(table[0].downMs, qint64(3600) * 1000);
    QCOMPARE(table[1].upMs, qint64(7200) * 1000);
    QCOMPARE(table[1].downMs, 0);

    // The same log read from the file alone knows nothing of the silent one.
    const Log fromFile = read(text, now);
    const QList<Row> alone = rows(fromFile, {{"10.0.0.1", "Serveur"}, {"10.0.0.3", "Routeur"}},
                                  period(Range::Day, fromFile, now));
    QCOMPARE(alone[0].upMs, qint64(3900) * 1000);
    QCOMPARE(availabilityText(alone[1]), QStringLiteral("—"));
}

void HistoryTest::stampFormats_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("expected");   // dd/MM/yyyy HH:mm:ss, or "" for unreadable

    QTest::newRow("French") << "fr_FR" << "13/12/2026" << "14:05:09" << "13/12/2026 14:05:09";
    QTest::newRow("C after French") << "fr_FR" << "3 Dec 2026" << "04:05:09" << "03/12/2026 04:05:09";
    QTest::newRow("US, afternoon") << "en_US" << "12/3/26" << "2:05:09 PM" << "03/12/2026 14:05:09";
    QTest::newRow("US, midnight") << "en_US" << "12/3/26" << "12:05:09 AM" << "03/12/2026 00:05:09";
    QTest::newRow("German") << "de_DE" << "03.12.26" << "14:05:09" << "03/12/2026 14:05:09";
    QTest::newRow("no such day") << "fr_FR" << "31/02/2026" << "14:05:09" << "";
    QTest::newRow("trailing text") << "fr_FR" << "13/12/2026" << "14:05:09 CET" << "";
    QTest::newRow("other locale's date") << "de_DE" << "13/12/2026" << "14:05:09" << "";
}

void HistoryTest::stampFormats()
{
    QFETCH(QString, locale);
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(QString, expected);
    StampReader reader({QLocale(locale), QLocale::c()});
    const std::optional<qint64> when = reader.read(textfile::encode(date), textfile::encode(time));
    if (expected.isEmpty()) {
        QVERIFY(!when);
        return;
    }
    QVERIFY(when);
    QCOMPARE(*when, at(expected));
}

// A big file is read a piece at a time: wherever the pieces are cut (inside
// a line, between the CR and the LF of a line end), the history is the same.
void HistoryTest::readInPieces()
{
    const QByteArray text = textfile::encode(start("08:00:00") + "\r\n" + checks("08:00:00") + "\r\n"
                                             + down("08:30:00") + "\n" + "illisible\r" + up("08:40:00") + "\r\n"
                                             + down("08:50:00", "10.0.0.2 (Imprimante)") + "\r\n" + stop("09:00:00"));
    const qint64 now = at("13/12/2026 20:00:00");
    const auto summary = [](const Log &log) {
        QStringList lines{QString::number(log.unreadable), QString::number(log.firstLine.value_or(-1)),
                          QString::number(log.lastLine.value_or(-1)), QString::number(log.openAtEnd)};
        for (const MachineLog &m : log.machines) {
            lines << m.ip + u'|' + m.desc + u'|' + QString::number(m.lastChange.value_or(-1));
            for (const Span &span : m.spans)
                lines << QStringLiteral("%1-%2:%3").arg(span.from).arg(span.to).arg(int(span.state));
        }
        return lines;
    };
    const QStringList whole = summary(read(text, now));
    QCOMPARE(whole.size(), 4 + 1 + 3 + 1 + 2);   // two machines, three and two spans
    QCOMPARE(whole.at(0), QStringLiteral("1"));
    for (qsizetype cut = 1; cut < text.size(); ++cut) {
        Reader reader(now);
        reader.feed(QByteArrayView(text).first(cut));
        reader.feed(QByteArrayView(text).sliced(cut));
        QCOMPARE(summary(reader.finish()), whole);
    }
}

// A read asked again (another reload, the window closed) stops at its next
// piece instead of reading a big log to its end for nothing.
void HistoryTest::readCancelled()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("ips.log")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray lines = logOf({start("08:00:00"), checks("08:00:00")});
    for (int i = 0; i < 20000; ++i)
        lines += logOf({down("08:30:00"), up("08:40:00")});
    QVERIFY(file.write(lines) == lines.size());
    file.close();
    const qint64 now = at("13/12/2026 20:00:00");
    const std::atomic<bool> go{false};
    const FileResult whole = readFile(file.fileName(), now, {}, &go);
    QVERIFY(!whole.error);
    QCOMPARE(whole.log.machines.size(), 1);
    const std::atomic<bool> stop{true};
    const FileResult cancelled = readFile(file.fileName(), now, {}, &stop);
    QVERIFY(!cancelled.error);
    QVERIFY(cancelled.log.machines.isEmpty());
    QVERIFY(!cancelled.log.firstLine);
}

void HistoryTest::durations_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << qint64(0) << "0 s";
    QTest::newRow("seconds") << qint64(45'999) << "45 s";
    QTest::newRow("minutes") << qint64(185'000) << "3 min 05 s";
    QTest::newRow("hours") << qint64(7'500'000) << "2 h 05 min";
    QTest::newRow("days") << qint64(3 * 86'400'000LL + 4 * 3'600'000LL) << "3 j 04 h";
}

void HistoryTest::durations()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(durationText(ms), text);
}

void HistoryTest::availabilityRoundsDown()
{
    Row row;
    row.upMs = 9995;
    row.downMs = 5;
    QCOMPARE(availabilityText(row), QStringLiteral("99,9 %"));
    row.upMs = 199;
    row.downMs = 1;
    QCOMPARE(availabilityText(row), QStringLiteral("99,5 %"));
}

QTEST_GUILESS_MAIN(HistoryTest)
#include "tst_history.moc"
