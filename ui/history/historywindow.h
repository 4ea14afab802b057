#pragma once
// The "Historique" window: per machine, its availability and outages over a
// chosen period and a timeline, read from ips.log and the store (only the
// period shown) by a worker of its own. It never writes the log or the host
// list.
#include "monitor/machinekey.h"
#include "ui/history/historysource.h"

#include <QThreadPool>
#include <QWidget>
#include <atomic>
#include <memory>
#include <optional>

struct HistoryRead;
class HistoryTableModel;
class LatencyChart;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

class HistoryWindow final : public QWidget {
    Q_OBJECT
public:
    explicit HistoryWindow(HistorySource source, QWidget *parent = nullptr);
    ~HistoryWindow() override;

    // Reads the log again, off the window thread; loaded() follows.
    void reload();
    // True until the table shows the log and period last asked for.
    bool loading() const { return loading_; }

    // "Enregistrer…" to this file: CSV or PNG after its suffix. Returns an
    // error text, empty when written.
    QString saveTo(const QString &path);
    // The timelines as a picture, one row per machine under the period's
    // start and end, above the period's dates.
    QImage timelinesImage() const;
    // The selected machine's round trips, as the chart shows them, to a
    // CSV file. Returns an error text, empty when written.
    QString saveLatencyTo(const QString &path);
    // True until the chart shows the machine and period last asked for.
    bool latencyLoading() const { return latencyLoading_; }

    QComboBox *periodChooser = nullptr;
    QTableView *table = nullptr;
    HistoryTableModel *model = nullptr;
    QLabel *statusLabel = nullptr;      // reading, or the file's error
    QLabel *unreadableLabel = nullptr;  // "n lignes illisibles"
    QPushButton *saveButton = nullptr;
    QLabel *sourceLabel = nullptr;      // which file each part of the period comes from
    LatencyChart *latencyChart = nullptr;
    QLabel *latencyLabel = nullptr;     // the chart's machine and figures, in words
    QPushButton *latencySaveButton = nullptr;

signals:
    // The table shows the log and period last asked for.
    void loaded();
    // The chart shows the machine and period last asked for.
    void latencyLoaded();

private:
    void read();
    void apply(HistoryRead read);
    void showPeriod();
    void save();
    void saveLatency();
    void showLatency();
    void showSource(history::Period period);
    // Stops every reading and waits for the worker: nothing runs after.
    void stopReading();
    // Raises the flag of the work asked last, so that it stops (its store
    // read interrupted) once asked again or once the window goes; returns
    // the new work's.
    static std::shared_ptr<std::atomic<bool>> cancelPrevious(std::shared_ptr<std::atomic<bool>> &flag);

    HistorySource source_;
    // The log as last read whole; the next period is drawn from it.
    std::shared_ptr<const history::FileResult> logFile_;

    quint64 serial_ = 0;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    bool loading_ = false;
    // The store's first result, and its first one kept whole, if any.
    std::optional<qint64> storeFrom_;
    std::optional<qint64> wholeFrom_;
    std::optional<qint64> logFrom_;
    QString storeError_;
    quint64 latencySerial_ = 0;
    std::shared_ptr<std::atomic<bool>> latencyCancelled_;
    bool latencyLoading_ = false;
    monitor::MachineKey latency_;   // the machine whose round trips are shown
    // Last: it goes first, once the destructor has stopped it.
    QThreadPool worker_;
};
