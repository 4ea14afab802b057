#pragma once
// The rows of the main window's host table (ListView1). A check rebuilds the
// table one row at a time while it lets the window repaint between machines;
// rows added in a burst are handed to the view together, at most once per
// screen frame, so a repaint never happens per row.
#include <QAbstractTableModel>
#include <QList>
#include <QTimer>

struct HostRow {
    enum class Style { Plain, Ok, Erreur };
    QString key;      // "ip_" + index in tab_ip
    QString ip;
    QString desc;
    QString statut;   // "OK", "ERREUR", or empty
    QString temps;    // "16 ms", "-", or empty
    Style style = Style::Plain;
    // For a host name: the address probed, or why there was none.
    QString tip = {};
};

class HostTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { IP, Description, Statut, Temps, ColumnCount };

    explicit HostTableModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    // Queues a row; the view sees it at the next flush (screen rate, or flush()).
    void appendRow(HostRow row);
    // Hands every queued row to the view now.
    void flush();
    void clear();
    // All rows, queued ones included.
    int totalRows() const { return int(rows_.size()); }
    const HostRow &row(int i) const { return rows_.at(i); }

private:
    QList<HostRow> rows_;
    int shown_ = 0;   // rows the view knows about
    QTimer flushTimer_;
};
