#pragma once
// The table's header, whose timeline section carries the period's dates
// under its title, lined up with the timelines below it.
#include <QHeaderView>

class HistoryTableModel;

class TimelineHeader final : public QHeaderView {
    Q_OBJECT
public:
    TimelineHeader(const HistoryTableModel *model, QWidget *parent);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;

private:
    int rulerHeight() const;

    const HistoryTableModel *model_;
};
