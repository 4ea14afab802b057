#include "ui/history/latencychart.h"

#include <QAreaSeries>
#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLocale>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>

LatencyChart::LatencyChart(QWidget *parent) : QChartView(parent)
{
    setObjectName(QStringLiteral("latencyChart"));
    setRenderHint(QPainter::Antialiasing);
    setMinimumHeight(120);
    chart()->legend()->setAlignment(Qt::AlignBottom);
    setPoints({}, {}, QString());
}

void LatencyChart::setPoints(const QList<storereading::Point> &points, history::Period period,
                             const QString &title)
{
    points_ = points;
    QChart *c = chart();
    c->removeAllSeries();
    // Removing an axis hands it back: it is deleted here.
    for (QAbstractAxis *axis : c->axes()) {
        c->removeAxis(axis);
        delete axis;
    }
    c->setTitle(title.isEmpty() ? QStringLiteral("Aller-retour : choisir une machine")
                                : QStringLiteral("Aller-retour de %1").arg(title));

    auto *upper = new QLineSeries;
    auto *lower = new QLineSeries;
    auto *mean = new QLineSeries;
    auto *lost = new QScatterSeries;
    double highest = 1;
    for (const storereading::Point &p : points) {
        const qreal x = qreal(p.time + p.spanMs / 2);
        if (p.answered) {
            upper->append(x, p.maxMs);
            lower->append(x, p.minMs);
            mean->append(x, p.meanMs);
            highest = qMax(highest, double(p.maxMs));
        }
        if (p.answered < p.checks)
            lost->append(x, 0);
    }
    auto *band = new QAreaSeries(upper, lower);
    // The band does not own its edges: it takes them along when the chart
    // drops it.
    upper->setParent(band);
    lower->setParent(band);
    band->setName(QStringLiteral("min – max par heure"));
    band->setColor(QColor(120, 160, 230, 90));
    band->setBorderColor(QColor(120, 160, 230, 140));
    mean->setName(QStringLiteral("aller-retour (moyenne par heure)"));
    mean->setColor(QColor(20, 60, 170));
    lost->setName(QStringLiteral("vérifications sans réponse"));
    lost->setColor(QColor(200, 30, 30));
    lost->setMarkerSize(7);
    lost->setBorderColor(QColor(200, 30, 30));

    auto *time = new QDateTimeAxis;
    const qint64 span = period.to - period.from;
    time->setFormat(span <= 2 * 86400000LL ? QStringLiteral("dd/MM HH:mm")
                    : span <= 90 * 86400000LL ? QStringLiteral("dd/MM")
                                               : QStringLiteral("MM/yyyy"));
    time->setTitleText(QStringLiteral("Date"));
    time->setTickCount(7);
    if (period.to > period.from)
        time->setRange(QDateTime::fromMSecsSinceEpoch(period.from), QDateTime::fromMSecsSinceEpoch(period.to));
    auto *ms = new QValueAxis;
    ms->setTitleText(QStringLiteral("ms"));
    ms->setLabelFormat(QStringLiteral("%d"));
    ms->setRange(0, highest * 1.1);
    ms->applyNiceNumbers();
    c->addAxis(time, Qt::AlignBottom);
    c->addAxis(ms, Qt::AlignLeft);
    for (QAbstractSeries *series : {static_cast<QAbstractSeries *>(band), static_cast<QAbstractSeries *>(mean),
                                    static_cast<QAbstractSeries *>(lost)}) {
        c->addSeries(series);
        series->attachAxis(time);
        series->attachAxis(ms);
    }
    setAccessibleName(QStringLiteral("Aller-retour"));
    setAccessibleDescription(summary(points));
}

QString LatencyChart::summary(const QList<storereading::Point> &points)
{
    const QLocale locale;
    quint64 checks = 0, answered = 0;
    double sum = 0;
    quint32 min = 0, max = 0;
    for (const storereading::Point &p : points) {
        if (p.answered) {
            min = answered ? qMin(min, p.minMs) : p.minMs;
            max = qMax(max, p.maxMs);
            sum += p.meanMs * p.answered;
        }
        checks += p.checks;
        answered += p.answered;
    }
    QString text = QStringLiteral("%1 vérifications, %2 sans réponse")
                       .arg(locale.toString(checks), locale.toString(checks - answered));
    if (answered)
        text += QStringLiteral(", aller-retour min %1 ms, moyen %2 ms, max %3 ms")
                    .arg(locale.toString(min), locale.toString(sum / double(answered), 'f', 1),
                         locale.toString(max));
    return text;
}
