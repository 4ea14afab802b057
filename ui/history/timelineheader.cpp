#include "ui/history/timelineheader.h"

#include "ui/history/historytablemodel.h"
#include "ui/history/timeline.h"
#include "ui/history/timelineticks.h"

#include <QPainter>
#include <QTableView>

TimelineHeader::TimelineHeader(const HistoryTableModel *model, QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent), model_(model)
{
}

int TimelineHeader::rulerHeight() const
{
    return fontMetrics().height() + 4;
}

QSize TimelineHeader::sectionSizeFromContents(int logicalIndex) const
{
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    if (logicalIndex == HistoryTableModel::timelineColumn)
        size.rheight() += rulerHeight();
    return size;
}

void TimelineHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // The style leaves the painter clipped as it pleases.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    if (logicalIndex != HistoryTableModel::timelineColumn || model_->rows().isEmpty())
        return;
    // The title keeps the top (the model aligns it there); the dates take
    // the bottom, across the same width as the bars.
    QRect cell = rect;
    // The cells below are a pixel narrower than their section where the
    // grid takes it.
    if (const auto *view = qobject_cast<const QTableView *>(parentWidget()); view && view->showGrid())
        cell.setWidth(cell.width() - 1);
    const QRect bar = timeline::barIn(cell);
    const QRect band(bar.left(), rect.bottom() - rulerHeight() + 1, bar.width(), rulerHeight());
    painter->save();
    painter->setClipRect(rect);
    painter->setFont(font());
    timeline::paintTicks(*painter, band, model_->period(), palette().color(QPalette::ButtonText),
                         palette().color(QPalette::Mid));
    painter->restore();
}
