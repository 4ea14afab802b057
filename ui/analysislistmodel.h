#pragma once
// One list of the analysis panel: the entries of one kind, shown straight
// from the log's bytes, so a long log costs an offset per entry, not a string.
#include "log/analysis.h"

#include <QAbstractListModel>

class AnalysisListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Replaces every entry; `text` is shared with the other list, not copied.
    void setEntries(const QByteArray &text, QList<qsizetype> lineStarts);
    void clear();

    QString entry(int row) const;
    qsizetype count() const { return lineStarts_.size(); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QByteArray text_;
    QList<qsizetype> lineStarts_;
};
