#include "ui/history/latencychart.h"

#include <QAreaSeries>
#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFontMetrics>
#include <QLocale>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>

LatencyChart::LatencyChart(QWidget *parent) : QChartView(parent)
{
    setObjectName(QStringLiteral("latencyChart"));
    setRenderHint(QPainter::Antialiasing);
    // Room for the title, the legend and both axes' labels with a plot
    // between them: at 164 px the plot was 22 px high and every label "…".
    setMinimumHeight(240);
    chart()->legend()->setAlignment(Qt::AlignBottom);
    // The number of date labels follows the room the axis has, so that each
    // shows whole instead of "…".
    connect(chart(), &QChart::plotAreaChanged, this, &LatencyChart::fitDateTicks);
    setPoints({}, {}, QString());
}

QString LatencyChart::dateFormat(qint64 spanMs)
{
    constexpr qint64 day = 86'400'000;
    return spanMs <= 36 * 3'600'000LL ? QStringLiteral("HH:mm")
           : spanMs <= 90 * day       ? QStringLiteral("dd/MM")
                                      : QStringLiteral("MM/yyyy");
}

int LatencyChart::tickCountFor(qreal width, int labelWidth)
{
    if (labelWidth <= 0)
        return 7;
    // n labels centred on n ticks take (n - 1) gaps of a label each, and
    // half a label beyond each end.
    return qBound(2, int(width / labelWidth), 7);
}

void LatencyChart::fitDateTicks()
{
    const QList<QAbstractAxis *> axes = chart()->axes(Qt::Horizontal);
    if (axes.isEmpty())
        return;
    auto *time = static_cast<QDateTimeAxis *>(axes.first());
    const int count = tickCountFor(chart()->plotArea().width(), dateLabelWidth_);
    if (time->tickCount() != count)
        time->setTickCount(count);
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
    time->setFormat(dateFormat(span));
    // No axis title: the labels say they are dates, and the plot keeps the room.
    // The widest label of the format, with room between two of them.
    const QFontMetrics metrics(time->labelsFont());
    dateLabelWidth_ = metrics.horizontalAdvance(QDateTime(QDate(2026, 12, 28), QTime(20, 58)).toString(time->format()))
                      + metrics.horizontalAdvance(QStringLiteral("MMMM"));
    time->setTickCount(tickCountFor(c->plotArea().width(), dateLabelWidth_));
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
    // French takes the singular for 0 and 1.
    QString text = (checks < 2 ? QStringLiteral("%1 vérification, %2 sans réponse")
                               : QStringLiteral("%1 vérifications, %2 sans réponse"))
                       .arg(locale.toString(checks), locale.toString(checks - answered));
    if (answered)
        text += QStringLiteral(", aller-retour min %1 ms, moyen %2 ms, max %3 ms")
                    .arg(locale.toString(min), locale.toString(sum / double(answered), 'f', 1),
                         locale.toString(max));
    return text;
}
