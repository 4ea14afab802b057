#pragma once
// One machine's round trips over the period: the mean (each check's own
// round trip where checks are kept whole), the min–max band of folded hours,
// and the checks that got no answer marked on the time axis.
#include "log/history.h"
#include "store/storereading.h"

#include <QChartView>

class LatencyChart final : public QChartView {
    Q_OBJECT
public:
    explicit LatencyChart(QWidget *parent = nullptr);

    // title: the machine; an empty list shows that nothing is known.
    void setPoints(const QList<storereading::Point> &points, history::Period period, const QString &title);
    const QList<storereading::Point> &points() const { return points_; }
    // The figures of the points shown, in a sentence: "n vérifications,
    // m sans réponse, aller-retour min / moyen / max".
    static QString summary(const QList<storereading::Point> &points);
    // The date axis' label format for a period of `spanMs`: hours within a
    // day and a half, days within three months, months beyond.
    static QString dateFormat(qint64 spanMs);
    // How many date labels fit side by side in `width` pixels, each as wide
    // as `labelWidth`: 2 to 7.
    static int tickCountFor(qreal width, int labelWidth);

private:
    void fitDateTicks();

    QList<storereading::Point> points_;
    int dateLabelWidth_ = 0;   // of the widest label in the axis' format
};
