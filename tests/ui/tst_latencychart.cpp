// The round-trip chart: its date labels show whole (never "…") in the room
// the history window gives it at its default size (1000 × 640) and in a
// narrow one, with hours, days or months by the period's span; and its
// sentence in right French plurals.
#include "tests/support/fakes.h"
#include "ui/history/latencychart.h"

#include <QChart>
#include <QDateTime>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QRegularExpression>
#include <QtTest>

namespace {

constexpr qint64 hour = 3'600'000;
constexpr qint64 day = 24 * hour;

// One answered check an hour over the period.
QList<storereading::Point> hourly(history::Period period)
{
    QList<storereading::Point> points;
    for (qint64 t = period.from; t < period.to; t += qMax(hour, (period.to - period.from) / 500))
        points.append({t, 0, 1, 1, 4, 4, 4.0, false});
    return points;
}

// The texts the chart draws on the date axis: those in the axis' format,
// and any cut short.
QStringList dateLabels(const LatencyChart &chart, const QRegularExpression &form)
{
    QStringList labels;
    for (QGraphicsItem *item : chart.scene()->items())
        if (auto *text = dynamic_cast<QGraphicsTextItem *>(item); text && text->isVisible()) {
            const QString shown = text->toPlainText();
            // A date label, whole or cut ("13/1..."), starts with a digit;
            // the legend and titles with a letter.
            if (form.match(shown).hasMatch() || shown.startsWith(QStringLiteral("..."))
                || (!shown.isEmpty() && shown.front().isDigit() && shown.contains(u'.')))
                labels << shown;
        }
    return labels;
}

}

class LatencyChartTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useFrenchLocale(); }
    void dateLabelsShowWhole_data();
    void dateLabelsShowWhole();
    void summaryPlurals_data();
    void summaryPlurals();
};

void LatencyChartTest::dateLabelsShowWhole_data()
{
    QTest::addColumn<qint64>("span");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("form");   // of a label
    const QString hours = QStringLiteral(R"(^\d\d:\d\d$)");
    const QString days = QStringLiteral(R"(^\d\d/\d\d$)");
    const QString months = QStringLiteral(R"(^\d\d/\d{4}$)");
    // The chart's room in the window at its default size.
    QTest::newRow("24 heures") << day << 978 << hours;
    QTest::newRow("7 jours") << 7 * day << 978 << days;
    QTest::newRow("30 jours") << 30 * day << 978 << days;
    QTest::newRow("a year") << 365 * day << 978 << months;
    // Narrower: fewer labels, still whole.
    QTest::newRow("24 heures, narrow") << day << 360 << hours;
    QTest::newRow("7 jours, narrow") << 7 * day << 360 << days;
    QTest::newRow("a year, narrow") << 365 * day << 360 << months;
}

void LatencyChartTest::dateLabelsShowWhole()
{
    QFETCH(qint64, span);
    QFETCH(int, width);
    QFETCH(QString, form);
    const qint64 to = QDateTime(QDate(2026, 12, 14), QTime(18, 37), Qt::UTC).toMSecsSinceEpoch();
    const history::Period period{to - span, to};
    LatencyChart chart;
    // As tall as the chart lets itself be: at the window's default size the
    // splitter gives it just that (it had 164 px, a plot of 22 px and every
    // label "…").
    chart.resize(width, chart.minimumHeight());
    chart.setPoints(hourly(period), period, QStringLiteral("10.0.0.1 — Serveur"));
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    const QRegularExpression dateForm(form);
    QStringList labels;
    QTRY_VERIFY((labels = dateLabels(chart, dateForm)).size() >= 2);
    for (const QString &label : std::as_const(labels))
        QVERIFY2(dateForm.match(label).hasMatch(), qPrintable(labels.join(u" | ")));
    QVERIFY(labels.size() <= 7);
    QVERIFY(chart.chart()->plotArea().height() >= 80);
}

void LatencyChartTest::summaryPlurals_data()
{
    QTest::addColumn<QList<storereading::Point>>("points");
    QTest::addColumn<QString>("summary");
    QTest::newRow("nothing") << QList<storereading::Point>() << QStringLiteral("0 vérification, 0 sans réponse");
    QTest::newRow("one, answered") << QList<storereading::Point>{{0, 0, 1, 1, 3, 3, 3.0, false}}
                                   << QStringLiteral("1 vérification, 0 sans réponse, aller-retour min 3 ms, "
                                                     "moyen 3,0 ms, max 3 ms");
    QTest::newRow("one, silent") << QList<storereading::Point>{{0, 0, 1, 0, 0, 0, 0, false}}
                                 << QStringLiteral("1 vérification, 1 sans réponse");
    QTest::newRow("two") << QList<storereading::Point>{{0, 0, 1, 0, 0, 0, 0, false}, {1, 0, 1, 0, 0, 0, 0, false}}
                         << QStringLiteral("2 vérifications, 2 sans réponse");
}

void LatencyChartTest::summaryPlurals()
{
    QFETCH(QList<storereading::Point>, points);
    QFETCH(QString, summary);
    QCOMPARE(LatencyChart::summary(points), summary);
}

QTEST_MAIN(LatencyChartTest)
#include "tst_latencychart.moc"
