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

private:
    QList<storereading::Point> points_;
};
