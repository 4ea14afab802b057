#include "ui/analysislistmodel.h"

#include <limits>

void AnalysisListModel::setEntries(const QByteArray &text, QList<qsizetype> lineStarts)
{
    beginResetModel();
    text_ = text;
    lineStarts_ = std::move(lineStarts);
    endResetModel();
}

void AnalysisListModel::clear()
{
    setEntries({}, {});
}

QString AnalysisListModel::entry(int row) const
{
    if (row < 0 || row >= lineStarts_.size())
        return {};
    return analysis::entryText(text_, lineStarts_.at(row));
}

int AnalysisListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // Item views count rows in int; no real log comes near that many entries.
    return int(std::min<qsizetype>(lineStarts_.size(), std::numeric_limits<int>::max()));
}

QVariant AnalysisListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.column() != 0)
        return {};
    return entry(index.row());
}
