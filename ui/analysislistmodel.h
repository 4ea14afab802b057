#pragma once
// One list of the analysis panel: the entries of one kind, shown straight
// from the bytes the analysis kept, so an entry costs an offset, not a string.
#include "log/analysis.h"

#include <QAbstractListModel>

class AnalysisListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Replaces every entry; `entries` is shared with the other list, not copied.
    void setEntries(const QByteArray &entries, QList<qsizetype> starts);
    void clear();

    QString entry(int row) const;
    qsizetype count() const { return starts_.size(); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QByteArray entries_;
    QList<qsizetype> starts_;
};
