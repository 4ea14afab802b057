/*
 * Serves one list's rows from a byte buffer and a list of start offsets, decoding a row's text
 * only when `data()` or `entry()` asks for it.
 */
#include "ui/analysislistmodel.h"

#include <limits>

void AnalysisListModel::setEntries(const QByteArray &entries, QList<qsizetype> starts)
{
    // The reset brackets both assignments, so views drop every row before the buffer and the
    // offsets change together.
    beginResetModel();
    entries_ = entries;
    starts_ = std::move(starts);
    endResetModel();
}

void AnalysisListModel::clear()
{
    setEntries({}, {});
}

QString AnalysisListModel::entry(int row) const
{
    // A row outside the offsets gives an empty string rather than reading past them.
    if (row < 0 || row >= starts_.size())
        return {};
    return analysis::entryText(entries_, starts_.at(row));
}

int AnalysisListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // Item views count rows in int; no real log comes near that many entries.
    return int(std::min<qsizetype>(starts_.size(), std::numeric_limits<int>::max()));
}

QVariant AnalysisListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.column() != 0)
        return {};
    return entry(index.row());
}
