// The program's icon as painted for the window and the icon theme, and the
// hand-written SVG of the same mark.
#include "ui/appicon.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

// Two checks on the same mark: its painted raster at each icon size, and the SVG file's single
// path against the shared appicon constants.
class TestAppIcon : public QObject {
    Q_OBJECT
private slots:
    void painted_data();
    void painted();
    void svgDrawsTheSameMark();
};

void TestAppIcon::painted_data()
{
    QTest::addColumn<int>("size");
    // addRow names each row by its size, so a failure reports which size broke.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        QTest::addRow("%d", size) << size;
}

void TestAppIcon::painted()
{
    QFETCH(int, size);
    const QImage image = paintSentelloIcon(size);
    QCOMPARE(image.size(), QSize(size, size));
    // A transparent background needs an alpha channel; the four corners are then checked for alpha
    // 0.
    QVERIFY(image.hasAlphaChannel());
    // Corners are clear; the corner of the mark is solid black.
    for (const QPoint corner : {QPoint(0, 0), QPoint(size - 1, 0), QPoint(0, size - 1), QPoint(size - 1, size - 1)})
        QCOMPARE(qAlpha(image.pixel(corner)), 0);
    // checkMark holds points relative to the icon side, so scaling by size gives pixels; the pixel
    // just above the second point must be painted black.
    const QPoint bend = (appicon::checkMark[1] * size).toPoint();
    QCOMPARE(image.pixelColor(bend.x(), bend.y() - 1), QColor(Qt::black));
}

void TestAppIcon::svgDrawsTheSameMark()
{
    QFile file(QStringLiteral(SOURCE_DIR "/desktop/sentello.svg"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    double side = 0;
    QXmlStreamAttributes path;
    // readNextStartElement walks sibling elements; continue on svg steps into its children, while
    // every other element is skipped whole, and the last path found is the one kept.
    while (xml.readNextStartElement()) {
        if (xml.name() == u"svg") {
            const QXmlStreamAttributes a = xml.attributes();
            side = a.value(QLatin1String("width")).toDouble();
            // The SVG must be square, with a viewBox matching its size, so that dividing by side
            // gives the same unit coordinates as checkMark.
            QCOMPARE(a.value(QLatin1String("height")).toDouble(), side);
            QCOMPARE(a.value(QLatin1String("viewBox")).toString(), QStringLiteral("0 0 %1 %1").arg(side));
            continue;   // into the svg element
        }
        if (xml.name() == u"path")
            path = xml.attributes();
        xml.skipCurrentElement();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY(side > 0);
    QCOMPARE(path.value(QLatin1String("fill")).toString(), QStringLiteral("none"));
    QCOMPARE(QColor(path.value(QLatin1String("stroke")).toString()), QColor(Qt::black));
    QCOMPARE(path.value(QLatin1String("stroke-linecap")).toString(), QStringLiteral("round"));
    QCOMPARE(path.value(QLatin1String("stroke-linejoin")).toString(), QStringLiteral("round"));
    // The stroke width is compared relative to the side, so the file and the painter use the same
    // proportion at any size.
    QCOMPARE(path.value(QLatin1String("stroke-width")).toDouble() / side, appicon::strokeWidth);

    // Every number in the path data is collected; removing them must leave only "M L L", one move
    // and two lines, so the six numbers are three points.
    static const QRegularExpression number(QStringLiteral("[0-9.]+"));
    QList<double> numbers;
    for (const auto &match : number.globalMatch(path.value(QLatin1String("d")).toString()))
        numbers << match.captured().toDouble();
    QCOMPARE(path.value(QLatin1String("d")).toString().remove(number).simplified(), QStringLiteral("M L L"));
    QCOMPARE(numbers.size(), 6);
    // Each point divided by side must equal the matching checkMark point.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(QPointF(numbers[2 * i], numbers[2 * i + 1]) / side, appicon::checkMark[i]);
}

QTEST_MAIN(TestAppIcon)
#include "tst_appicon.moc"
