#pragma once
// The rows of the "Historique" table: the texts of every column and, in the
// last one, the machine's timeline (painted by the view's delegate).
#include "log/history.h"

#include <QAbstractTableModel>

class HistoryTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    static constexpr int timelineColumn = 7;

    void setRows(QList<history::Row> rows, history::Period period);
    const QList<history::Row> &rows() const { return rows_; }
    history::Period period() const { return period_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<history::Row> rows_;
    history::Period period_;
};
