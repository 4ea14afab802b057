// The "Historique" window's export: its table as CSV, its timelines as PNG,
// a failed save reported, and a link planted at the chosen name replaced.
#include "core/textfile.h"
#include "tests/support/fakes.h"
#include "tests/support/historywindowfixture.h"
#include "ui/history/historytablemodel.h"
#include "ui/history/historywindow.h"
#include "ui/history/timeline.h"

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QtTest>

using namespace historywindowfixture;

// Exercises the history window's export with the Folder fixture. Folder supplies the window's data
// source, answers the save dialog with a scripted path and filter, and records the filters offered
// and any errors reported. Each test builds a HistoryWindow and waits with waitLoaded until it has
// loaded. It then saves either through saveButton, which goes through that dialog, or directly
// with saveTo. CSV output is compared byte for byte with history::csv of the model's rows, and PNG
// output is checked by counting pixels in the timeline colours.
class TestHistoryWindowExport : public QObject {
    Q_OBJECT
private slots:
    // Expected text uses French formats, such as the decimal comma in "95,8 %" and the day-first
    // date, so the locale is set before any window is built.
    void initTestCase() { useFrenchLocale(); }
    void saveCsvAndPng();
    void unwritableSaveIsReported();
    void linkAtTheChosenNameIsReplaced_data();
    void linkAtTheChosenNameIsReplaced();
};

void TestHistoryWindowExport::saveCsvAndPng()
{
    Folder folder;
    HistoryWindow window(folder.source());
    QVERIFY(waitLoaded(window));
    QTemporaryDir out;
    // The answer has no extension. With the default, first filter the file lands at
    // historique.csv, so the extension comes from the filter.
    folder.answer = out.filePath(QStringLiteral("historique"));
    window.saveButton->click();
    QCOMPARE(folder.saved, QStringList{QStringLiteral("Tableau CSV (*.csv);;Image PNG (*.png)")});
    QFile csv(out.filePath(QStringLiteral("historique.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray text = csv.readAll();
    QCOMPARE(text, history::csv(window.model->rows()));
    // One row is pinned: fields split by semicolons, the percentage quoted, and CRLF line ends.
    QVERIFY(text.contains(QStringLiteral("10.0.0.1;Serveur;\"95,8 %\";1;5 min 00 s;5 min 00 s;13/12/2026 11:05:00\r\n").toUtf8()));

    // The same extensionless answer with the PNG filter gives historique.png.
    folder.filter = QStringLiteral("Image PNG (*.png)");
    window.saveButton->click();
    QImage image(out.filePath(QStringLiteral("historique.png")), "PNG");
    QVERIFY(!image.isNull());
    // Only pixels exactly equal to the two timeline colours count. At least one down stretch must
    // be drawn, and up time must outweigh it.
    int red = 0, green = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int px = 0; px < image.width(); ++px) {
            const QColor c = image.pixelColor(px, y);
            red += c == timeline::downColour;
            green += c == timeline::upColour;
        }
    QVERIFY(red > 0);
    QVERIFY(green > red);
    QVERIFY(folder.errors.isEmpty());
}

void TestHistoryWindowExport::unwritableSaveIsReported()
{
    Folder folder;
    HistoryWindow window(folder.source());
    QVERIFY(waitLoaded(window));
    // These folders do not exist under the directory, so the save fails and exactly one error
    // naming the path is reported.
    folder.answer = folder.env.dir.filePath(QStringLiteral("pas/de/dossier.csv"));
    window.saveButton->click();
    QCOMPARE(folder.errors.size(), 1);
    QVERIFY(folder.errors.at(0).startsWith(QStringLiteral("Impossible d'enregistrer ") + folder.answer));
}

void TestHistoryWindowExport::linkAtTheChosenNameIsReplaced_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("CSV") << "historique.csv";
    QTest::newRow("PNG") << "historique.png";
}

// Someone planted a link at the name the user chose: the export takes the
// name, and what the link named is never written.
void TestHistoryWindowExport::linkAtTheChosenNameIsReplaced()
{
    QFETCH(QString, name);
    Folder folder;
    HistoryWindow window(folder.source());
    QVERIFY(waitLoaded(window));
    QTemporaryDir out;
    // The link's target holds five known bytes, so any write through the link would show.
    const QString target = out.filePath(QStringLiteral("cible"));
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("avant"), 5);
    }
    const QString chosen = out.filePath(name);
    QVERIFY(QFile::link(target, chosen));
    // Saving over the link must return an empty string, with no error.
    QCOMPARE(window.saveTo(chosen), QString());
    QFile kept(target);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("avant"));
    const QFileInfo written(chosen);
    // The chosen name is now a non-empty regular file rather than a link.
    QVERIFY(!written.isSymLink());
    QVERIFY(written.isFile());
    QVERIFY(written.size() > 0);
}

QTEST_MAIN(TestHistoryWindowExport)
#include "tst_historywindow_export.moc"
