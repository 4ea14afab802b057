/*
 * Holds the host table's rows, of which only the first shown_ are known to the view. appendRow
 * adds to the list and starts a single-shot timer; flush announces every row added since as one
 * insertion. clear stops the timer and resets both. The read methods answer only for shown rows,
 * so a queued row stays invisible until the next flush.
 */
#include "ui/hosttablemodel.h"

#include <QBrush>
#include <QColor>
#include <QFont>

HostTableModel::HostTableModel(QObject *parent) : QAbstractTableModel(parent)
{
    flushTimer_.setSingleShot(true);
    // Sixteen milliseconds is about one frame at 60 Hz.
    flushTimer_.setInterval(16);
    connect(&flushTimer_, &QTimer::timeout, this, &HostTableModel::flush);
}

int HostTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : shown_;
}

int HostTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HostTableModel::data(const QModelIndex &index, int role) const
{
    // A queued row is in rows_ but must not be read before its insertion is announced.
    if (!index.isValid() || index.row() >= shown_)
        return {};
    const HostRow &r = rows_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (index.column()) {
        case IP: return r.ip;
        case Description: return r.desc;
        case Statut: return r.statut;
        case Temps: return r.temps;
        }
        break;
    case Qt::ForegroundRole:
        if (index.column() == Statut && r.style != HostRow::Style::Plain)
            return QBrush(r.style == HostRow::Style::Erreur ? QColor(255, 0, 0) : QColor(0, 0, 255));
        break;
    case Qt::FontRole:
        if (index.column() == Statut && r.style != HostRow::Style::Plain) {
            QFont font;
            font.setBold(true);
            return font;
        }
        break;
    case Qt::ToolTipRole:
        if (!r.tip.isEmpty())
            return r.tip;
        break;
    case Qt::UserRole:
        return r.key;
    }
    return {};
}

QVariant HostTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case IP: return QStringLiteral("IP");
    case Description: return QStringLiteral("Description");
    case Statut: return QStringLiteral("Statut");
    case Temps: return QStringLiteral("Temps");
    }
    return {};
}

Qt::ItemFlags HostTableModel::flags(const QModelIndex &index) const
{
    // No ItemIsEditable: a row's text can never be changed in the table.
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

bool HostTableModel::setData(const QModelIndex &, const QVariant &, int)
{
    return false;   // in-place edits are refused
}

void HostTableModel::appendRow(HostRow row)
{
    rows_.append(std::move(row));
    // Restarting a running timer would put off the flush for as long as rows keep coming; leaving
    // it running shows a burst within 16 ms of its first row.
    if (!flushTimer_.isActive())
        flushTimer_.start();
}

void HostTableModel::flush()
{
    flushTimer_.stop();
    const int total = int(rows_.size());
    // Returning here avoids an empty insertion. Example: with shown_ 3 and total 5, rows 3 to 4
    // are inserted.
    if (total == shown_)
        return;
    beginInsertRows({}, shown_, total - 1);
    shown_ = total;
    endInsertRows();
}

void HostTableModel::clear()
{
    // Stopping the timer first keeps a pending flush from announcing rows after the reset.
    flushTimer_.stop();
    beginResetModel();
    rows_.clear();
    shown_ = 0;
    endResetModel();
}
