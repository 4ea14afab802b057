// The "Historique" table as CSV: its lines and quoting, texts a spreadsheet
// would take for formulas kept as text, and the file as spreadsheets read it.
#include "core/csvtext.h"
#include "log/history.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace history;

class HistoryCsvTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    }

    void csvExport();
    void csvFormulaStaysText_data();
    void csvFormulaStaysText();
    void csvQuoting_data();
    void csvQuoting();
    void csvAsSpreadsheetsReadIt();
};

void HistoryCsvTest::csvExport()
{
    Row row;
    row.ip = QStringLiteral("10.0.0.1");
    row.desc = QStringLiteral("Salle \"B\"; étage");
    row.upMs = 1000;
    const QByteArray out = csv({row});
    QVERIFY(out.startsWith("\xEF\xBB\xBF"));
    const QList<QByteArray> lines = out.mid(3).split('\n');
    QCOMPARE(lines.size(), 3);   // two lines and nothing after the last CR LF
    QCOMPARE(lines[0], QString("IP;Description;Disponibilité;Pannes;Durée totale;Plus longue;Dernier changement\r").toUtf8());
    QCOMPARE(lines[1], QString("10.0.0.1;\"Salle \"\"B\"\"; étage\";\"100,0 %\";0;0 s;—;\r").toUtf8());
    QCOMPARE(lines[2], QByteArray());
}

// A text from ips.txt or the log that a spreadsheet would take for a formula
// is written with a leading quote, inside the quoted field.
void HistoryCsvTest::csvFormulaStaysText_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("desc");
    QTest::addColumn<QByteArray>("fields");   // IP and description as written

    QTest::newRow("=") << "10.0.0.1" << "=HYPERLINK(\"http://192.0.2.1/\";\"x\")"
                       << QByteArray("10.0.0.1;\"'=HYPERLINK(\"\"http://192.0.2.1/\"\";\"\"x\"\")\"");
    QTest::newRow("+") << "10.0.0.1" << "+1+1" << QByteArray("10.0.0.1;\"'+1+1\"");
    QTest::newRow("-") << "10.0.0.1" << "-2+3" << QByteArray("10.0.0.1;\"'-2+3\"");
    QTest::newRow("- alone") << "10.0.0.1" << "-" << QByteArray("10.0.0.1;\"'-\"");
    QTest::newRow("@") << "10.0.0.1" << "@SUM(1)" << QByteArray("10.0.0.1;\"'@SUM(1)\"");
    // A reader splitting at tabs or lines would see "=1" after them too.
    QTest::newRow("tab") << "10.0.0.1" << "\t=1" << QByteArray("10.0.0.1;\"'\t'=1\"");
    QTest::newRow("CR") << "10.0.0.1" << "\r=1" << QByteArray("10.0.0.1;\"'\r'=1\"");
    QTest::newRow("in the IP") << "=1+1" << "Serveur" << QByteArray("\"'=1+1\";Serveur");
    // Only the first character counts; an em dash is no minus sign.
    QTest::newRow("later =") << "10.0.0.1" << "a=1" << QByteArray("10.0.0.1;a=1");
    QTest::newRow("em dash") << "10.0.0.1" << "— salle B" << QString("10.0.0.1;— salle B").toUtf8();
}

void HistoryCsvTest::csvFormulaStaysText()
{
    QFETCH(QString, ip);
    QFETCH(QString, desc);
    QFETCH(QByteArray, fields);
    Row row;
    row.ip = ip;
    row.desc = desc;
    row.upMs = 1000;
    const QList<QByteArray> lines = csv({row}).mid(3).split('\n');
    QCOMPARE(lines.size(), 3);
    // The program's own texts after them ("—" among them) are left as they are.
    QCOMPARE(lines[1], fields + QString(";\"100,0 %\";0;0 s;—;\r").toUtf8());
}

namespace {

// Fields the export may meet in ips.txt, and how each is written.
struct CsvCase {
    const char *name;
    QString text;
    QByteArray written;
};

QList<CsvCase> csvCases()
{
    return {
        {"plain", QStringLiteral("Serveur"), "Serveur"},
        {"empty", QString(), ""},
        {"',' is quoted", QStringLiteral("Salle 3, étage 2"), QString("\"Salle 3, étage 2\"").toUtf8()},
        {"a decimal comma", QStringLiteral("99,5 %"), "\"99,5 %\""},
        // Split at ',' a reader would start a cell "=1+1".
        {"',' before a formula", QStringLiteral("x,=1+1"), "\"x,'=1+1\""},
        {"';' and a blank before a formula", QStringLiteral("a; -2"), "\"a; '-2\""},
        {"'\"' doubled", QStringLiteral("dit \"oui\""), "\"dit \"\"oui\"\"\""},
        {"'\"' before a formula", QStringLiteral("\"=1+1"), "\"\"\"=1+1\""},
        {"CR LF", QStringLiteral("a\r\nb"), "\"a\r\nb\""},
        {"LF before a formula", QStringLiteral("a\n@SUM(1)"), "\"a\n'@SUM(1)\""},
        {"leading =", QStringLiteral("=1+1"), "\"'=1+1\""},
        {"leading +", QStringLiteral("+33 1 23"), "\"'+33 1 23\""},
        {"leading -", QStringLiteral("-1"), "\"'-1\""},
        {"leading @", QStringLiteral("@x"), "\"'@x\""},
        {"blanks before a leading =", QStringLiteral("  =1"), "\"  '=1\""},
        {"'=' inside a cell", QStringLiteral("a=1,b-2"), "\"a=1,b-2\""},
        {"em dash", QStringLiteral("— salle B"), QString("— salle B").toUtf8()},
    };
}

bool startsFormula(QByteArray cell)
{
    while (cell.startsWith(' '))
        cell.remove(0, 1);
    return !cell.isEmpty() && QByteArray("=+-@").contains(cell.front());
}

}

void HistoryCsvTest::csvQuoting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("written");
    for (const CsvCase &c : csvCases())
        QTest::newRow(c.name) << c.text << c.written;
}

void HistoryCsvTest::csvQuoting()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, written);
    const QByteArray out = csvtext::lines({{QStringLiteral("IP"), QStringLiteral("Description"), QStringLiteral("Fin")},
                                     {QStringLiteral("10.0.0.1"), text, QStringLiteral("fin")}});
    QCOMPARE(out, "\xEF\xBB\xBFIP;Description;Fin\r\n10.0.0.1;" + written + ";fin\r\n");
    // A reader that ignores the quotes and splits at ';', ',', tabs or line
    // ends never meets a cell that starts a formula, nor once it took a
    // quote off a cell's start.
    QByteArray cell;
    for (const char c : out + '\n') {
        if (!QByteArray(";,\t\r\n").contains(c)) {
            cell += c;
            continue;
        }
        if (cell.startsWith('"'))
            cell.remove(0, 1);
        QVERIFY2(!startsFormula(cell), cell.constData());
        cell.clear();
    }
}

// Python's csv module reads as spreadsheets do (RFC 4180, quotes only at a
// cell's start): with ';' every field comes back whole, neutralised; with
// ',' or a tab no cell starts a formula.
void HistoryCsvTest::csvAsSpreadsheetsReadIt()
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        QSKIP("no python3 to read the CSV with");
    QList<QStringList> lines{{QStringLiteral("Nom"), QStringLiteral("Texte"), QStringLiteral("Fin")}};
    for (const CsvCase &c : csvCases())
        lines.append({QString::fromLatin1(c.name), c.text, QStringLiteral("fin")});
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("table.csv")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray bytes = csvtext::lines(lines);
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    const char *script = R"(
import csv, json, sys
found = {}
for sep in (';', ',', '\t'):
    with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
        found[sep] = list(csv.reader(f, delimiter=sep))
bad = [cell for sep in found for row in found[sep] for cell in row if cell.lstrip(' ')[:1] in ('=', '+', '-', '@')]
print(json.dumps({'rows': found[';'], 'formulas': bad}))
)";
    QProcess reader;
    reader.start(python, {QStringLiteral("-c"), QString::fromUtf8(script), file.fileName()});
    QVERIFY(reader.waitForFinished(120000));
    QCOMPARE(reader.readAllStandardError(), QByteArray());
    QCOMPARE(reader.exitCode(), 0);
    const QJsonObject read = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    QCOMPARE(read.value(QStringLiteral("formulas")).toArray(), QJsonArray());
    const QJsonArray rows = read.value(QStringLiteral("rows")).toArray();
    QCOMPARE(rows.size(), lines.size());
    const QList<CsvCase> cases = csvCases();
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const QJsonArray row = rows.at(i + 1).toArray();
        QCOMPARE(row.size(), 3);
        QCOMPARE(row.at(0).toString(), QString::fromLatin1(cases.at(i).name));
        // What the cell holds is the text as written, its quotes taken off.
        QByteArray written = cases.at(i).written;
        if (written.startsWith('"'))
            written = written.mid(1, written.size() - 2).replace("\"\"", "\"");
        QCOMPARE(row.at(1).toString(), QString::fromUtf8(written));
        QCOMPARE(row.at(2).toString(), QStringLiteral("fin"));
    }
}

QTEST_GUILESS_MAIN(HistoryCsvTest)
#include "tst_history_csv.moc"
