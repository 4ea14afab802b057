/*
 * Holds one period's rows and serves them to a table view. setRows swaps the whole list and the
 * period inside a model reset, so views drop every index they held. data gives the text of each
 * column before the timeline column through history::cellText and right-aligns columns 2 to 5. The
 * timeline column gets no text from here: a delegate draws it from rows() and period().
 */
#include "ui/history/historytablemodel.h"

void HistoryTableModel::setRows(QList<history::Row> rows, history::Period period)
{
    beginResetModel();
    rows_ = std::move(rows);
    period_ = period;
    endResetModel();
}

int HistoryTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int HistoryTableModel::columnCount(const QModelIndex &parent) const
{
    // One column per title, plus one for the timeline, whose index timelineColumn comes after the
    // titles.
    return parent.isValid() ? 0 : int(history::columnTitles.size()) + 1;
}

QVariant HistoryTableModel::data(const QModelIndex &index, int role) const
{
    // An index past the list gives an empty value instead of reading out of range.
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const history::Row &row = rows_[index.row()];
    if (role == Qt::DisplayRole && index.column() < timelineColumn)
        return history::cellText(row, index.column());
    if (role == Qt::TextAlignmentRole && index.column() >= 2 && index.column() <= 5)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The timeline's title stands above the dates its header draws.
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole && section == timelineColumn)
        return int(Qt::AlignHCenter | Qt::AlignTop);
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // value() gives an empty string for a section that has no title.
    if (section < timelineColumn)
        return history::columnTitles.value(section);
    return QStringLiteral("Chronologie");
}
