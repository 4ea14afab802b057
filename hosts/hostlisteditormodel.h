#pragma once
// The rows of the host list editor's list: a heading row, an underline row,
// then one row per entry of ips.txt. Each row is kept in file form and shown
// with its ";" as separateur, so a line comes back from the editor exactly as
// it was read, even when it holds tab characters of its own.
#include <QAbstractListModel>
#include <QStringList>

class HostListEditorModel final : public QAbstractListModel {
    Q_OBJECT
public:
    // The number of heading rows before the first entry.
    static constexpr int headingRows = 2;
    // The row in file form, the way Text3 shows it.
    static constexpr int FileFormRole = Qt::UserRole + 1;

    explicit HostListEditorModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The heading and underline rows followed by these entries (file lines).
    void reset(const QStringList &entries);
    void appendRow(const QString &fileLine);
    void replaceRow(int row, const QString &fileLine);
    void removeRowAt(int row);

    // The row as shown: ";" turned into separateur.
    QString rowText(int row) const;
    QString fileForm(int row) const { return lines_.at(row); }
    // The entry rows in file form, in list order: what the save writes.
    QStringList entries() const { return lines_.mid(headingRows); }

private:
    QStringList lines_;
};
