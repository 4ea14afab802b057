/*
 * Keeps the editor's rows as file lines in one list whose first two entries are the heading and
 * the underline, so a view row and an index into lines_ are the same number and entries start at
 * headingRows. Shown and accessible text go through hostlistfile::toRow, while FileFormRole
 * returns the stored line unchanged; each edit wraps its change in the matching begin/end calls or
 * dataChanged so attached views stay in step.
 */
#include "hosts/hostlisteditormodel.h"

#include "hosts/hostlistfile.h"

HostListEditorModel::HostListEditorModel(QObject *parent) : QAbstractListModel(parent)
{
    // Starts with the two heading rows and no entry, so rowCount never drops below 2.
    reset({});
}

int HostListEditorModel::rowCount(const QModelIndex &parent) const
{
    // A list model has no children: any valid parent has zero rows.
    return parent.isValid() ? 0 : int(lines_.size());
}

QVariant HostListEditorModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= lines_.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return rowText(index.row());
    case FileFormRole:
        return lines_.at(index.row());
    }
    return {};
}

Qt::ItemFlags HostListEditorModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void HostListEditorModel::reset(const QStringList &entries)
{
    beginResetModel();
    // The underline rows are as long as the two heading words.
    lines_ = QStringList{QStringLiteral("Adresse IP;Description"),
                         QString(10, QChar(0x00AF)) + u';' + QString(11, QChar(0x00AF))};
    lines_ += entries;
    endResetModel();
}

void HostListEditorModel::appendRow(const QString &fileLine)
{
    const int row = int(lines_.size());
    beginInsertRows({}, row, row);
    lines_.append(fileLine);
    endInsertRows();
}

void HostListEditorModel::replaceRow(int row, const QString &fileLine)
{
    // row must be an existing row; the row count does not change, so dataChanged on that one index
    // is all views need.
    lines_[row] = fileLine;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
}

void HostListEditorModel::removeRowAt(int row)
{
    beginRemoveRows({}, row, row);
    lines_.removeAt(row);
    endRemoveRows();
}

QString HostListEditorModel::rowText(int row) const
{
    return hostlistfile::toRow(lines_.at(row));
}
