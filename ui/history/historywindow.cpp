/*
 * Shows each machine's history over a chosen period in a table, with every reading done off the
 * window thread. read() gathers an Ask on the window thread and onTheWorker runs readPeriod on a
 * one-thread pool. apply() then puts the HistoryRead into the model, the labels and the source
 * line. Each reading bumps serial_ and raises the previous cancel flag, so only the latest result
 * lands. The log is cached in logFile_ and reused across periods until reload(). Choosing a row
 * starts a parallel chain for the latency chart, keyed by latency_ and latencySerial_.
 */
#include "ui/history/historywindow.h"

#include "store/resultstore.h"
#include "store/storefile.h"
#include "store/storereading.h"
#include "store/storeinterrupt.h"
#include "ui/history/historytablemodel.h"
#include "ui/history/latencychart.h"
#include "ui/history/lookupnote.h"
#include "ui/history/timeline.h"
#include "ui/history/timelineheader.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>

// What one reading found: the period's rows from the log's spans with the
// store's in their place where the store has results.
struct HistoryRead {
    std::shared_ptr<const history::FileResult> logFile;   // the log alone, kept for the next period
    bool logRead = false;    // read afresh, not taken from the last reading
    history::Period period;
    QList<history::Row> rows;
    // Where the merged store spans start and where the store's whole results start. Both stay
    // empty when there is no store, when it failed, or when the reading was cancelled.
    std::optional<qint64> storeFrom;
    std::optional<qint64> wholeFrom;
    std::optional<qint64> logFrom;   // the log's first known state
    QString storeError;
};

namespace {

// Draws the timeline column over the standard item background. It reads rows from the model
// directly, since data() gives nothing for that column. Its tooltips name the outage under the
// mouse.
class TimelineDelegate final : public QStyledItemDelegate {
public:
    TimelineDelegate(HistoryTableModel *model, QObject *parent) : QStyledItemDelegate(parent), model_(model) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        // Checks the row against the model's list before indexing it.
        if (index.row() >= model_->rows().size())
            return;
        // save/restore keeps pens and brushes set by timeline::paint from carrying over to the
        // next cell.
        painter->save();
        timeline::paint(*painter, timeline::barIn(option.rect), model_->rows()[index.row()], model_->period());
        painter->restore();
    }

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip || index.row() >= model_->rows().size())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const auto outage = timeline::outageAt(event->pos().x(), timeline::barIn(option.rect),
                                               model_->rows()[index.row()], model_->period());
        // Over a stretch with no outage, any tooltip shown is hidden. Returning true keeps the
        // base handler from acting.
        if (!outage) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        QToolTip::showText(event->globalPos(), timeline::outageText(*outage), view);
        return true;
    }

private:
    HistoryTableModel *model_;
};

// Why the store's figures are not shown.
QString storeTrouble(const StoreError &error)
{
    // A corrupt store gives a sentence naming only the file; any other kind of error also shows
    // its detail.
    return error.kind == StoreError::Kind::Corrupt
        ? QStringLiteral("%1 est endommagé : ses résultats ne sont pas montrés").arg(error.file)
        : QStringLiteral("%1 illisible (%2) : ses résultats ne sont pas montrés").arg(error.file, error.detail);
}

// What a reading is asked, all taken on the window thread.
struct Ask {
    history::Range range;
    qint64 now = 0;
    QString logPath;
    QString storeFolder;
    history::Live live;
    QList<std::pair<QString, QString>> table;
    std::shared_ptr<const history::FileResult> logFile;   // empty: read the log again
    // A copy of the source's reader, so the worker never touches source_.
    decltype(HistorySource::readLog) readLog;
};

// One machine's round trips, or why they cannot be read.
struct Series {
    QList<storereading::Point> points;
    QString lookups;   // when the machine's name could not be looked up
    QString error;
};

// Where the store is read from for a period: its start (the check just
// before it comes with it), or the store's first result for the whole
// journal, whose start is only known once the store is read.
qint64 storeReadFrom(history::Range range, qint64 now)
{
    // 0 reads every result for the whole journal. For other ranges, history::period gets an empty
    // Log, so the start depends only on the range and now, not on what the log holds.
    return range == history::Range::All ? 0 : history::period(range, history::Log(), now).from;
}

// Runs on the worker. It reads the log unless the Ask carries a cached one, notes the earliest
// span start, and overlays the store's spans only when the store reads without error. It then
// builds the period and rows from the merged log. When cancelled it returns early with empty rows,
// which onTheWorker drops.
HistoryRead readPeriod(const Ask &ask, const std::atomic<bool> *cancelled)
{
    HistoryRead read;
    // True only when the log is read here, so apply caches it only then.
    read.logRead = !ask.logFile;
    read.logFile = ask.logFile ? ask.logFile
                               : std::make_shared<const history::FileResult>(
                                     ask.readLog(ask.logPath, ask.now, ask.live, cancelled));
    // logFrom becomes the earliest first-span start over all machines. Machines with no span are
    // skipped, and it stays empty if none has one.
    for (const history::MachineLog &machine : std::as_const(read.logFile->log.machines))
        if (!machine.spans.isEmpty() && (!read.logFrom || machine.spans.first().from < *read.logFrom))
            read.logFrom = machine.spans.first().from;
    history::Log log = read.logFile->log;
    // The store is opened only when a folder is set, nothing has cancelled the reading, and the
    // store's file exists. Otherwise the log alone is used and no error is shown.
    if (!ask.storeFolder.isEmpty() && !cancelled->load() && QFileInfo::exists(storefile::path(ask.storeFolder))) {
        ResultStore store(ask.storeFolder);
        MaybeStoreError error = store.open(true);
        if (!error) {
            // Binds the cancel flag to the store for this scope, so raising it can stop the span
            // read.
            const StoreInterrupt interrupt(store, cancelled);
            const storereading::Spans spans =
                storereading::spans(store, storeReadFrom(ask.range, ask.now), ask.now + 1, ask.now, &error);
            // A store read in part would show days missing as if nothing
            // had happened in them: the log alone is shown instead.
            if (!error) {
                log = storereading::merged(log, spans);
                read.storeFrom = spans.coveredFrom;
                read.wholeFrom = spans.wholeFrom;
            }
        }
        // An error that comes once the reading is cancelled is not reported, since the result is
        // dropped anyway.
        if (error && !cancelled->load())
            read.storeError = storeTrouble(*error);
    }
    if (cancelled->load())
        return read;   // asked again meanwhile, or the window goes
    // The period comes from the merged log, so that Range::All can reach back to the store's data
    // as well as the log's.
    read.period = history::period(ask.range, log, ask.now);
    read.rows = history::rows(log, ask.table, read.period);
    return read;
}

// The order must match history::Range, because the combo's index is cast to a Range when reading
// and Range::Week picks the first choice.
const QStringList periodNames = {QStringLiteral("24 heures"), QStringLiteral("7 jours"),
                                 QStringLiteral("30 jours"), QStringLiteral("Tout le journal")};

}

HistoryWindow::HistoryWindow(HistorySource source, QWidget *parent)
    : QWidget(parent, Qt::Window), source_(std::move(source))
{
    setObjectName(QStringLiteral("Historique"));
    setWindowTitle(QStringLiteral("Historique"));

    periodChooser = new QComboBox(this);
    periodChooser->setObjectName(QStringLiteral("periodChooser"));
    periodChooser->addItems(periodNames);
    periodChooser->setCurrentIndex(int(history::Range::Week));
    periodChooser->setAccessibleName(QStringLiteral("Période"));
    auto *periodLabel = new QLabel(QStringLiteral("Période :"), this);
    periodLabel->setBuddy(periodChooser);

    saveButton = new QPushButton(QStringLiteral("Enregistrer…"), this);
    saveButton->setObjectName(QStringLiteral("saveButton"));

    model = new HistoryTableModel(this);
    table = new QTableView(this);
    table->setObjectName(QStringLiteral("table"));
    table->setHorizontalHeader(new TimelineHeader(model, table));
    table->setModel(model);
    table->setItemDelegateForColumn(HistoryTableModel::timelineColumn, new TimelineDelegate(model, table));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The timeline column takes the width left over; the others fit their contents.
    table->horizontalHeader()->setSectionResizeMode(HistoryTableModel::timelineColumn, QHeaderView::Stretch);
    table->horizontalHeader()->setMinimumSectionSize(60);

    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    unreadableLabel = new QLabel(this);
    unreadableLabel->setObjectName(QStringLiteral("unreadableLabel"));
    unreadableLabel->hide();
    sourceLabel = new QLabel(this);
    sourceLabel->setObjectName(QStringLiteral("sourceLabel"));
    sourceLabel->setWordWrap(true);

    latencyChart = new LatencyChart(this);
    latencySaveButton = new QPushButton(QStringLiteral("Exporter l'aller-retour…"), this);
    latencySaveButton->setObjectName(QStringLiteral("latencySaveButton"));
    latencySaveButton->setEnabled(false);
    latencyLabel = new QLabel(QStringLiteral("Choisir une machine pour voir son aller-retour."), this);
    latencyLabel->setObjectName(QStringLiteral("latencyLabel"));
    auto *latencyPane = new QWidget(this);
    auto *latencyLayout = new QVBoxLayout(latencyPane);
    latencyLayout->setContentsMargins(0, 0, 0, 0);
    latencyLayout->addWidget(latencyChart, 1);
    auto *latencyButtons = new QHBoxLayout;
    latencyButtons->addWidget(latencyLabel, 1);
    latencyButtons->addWidget(latencySaveButton);
    latencyLayout->addLayout(latencyButtons);
    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(table);
    splitter->addWidget(latencyPane);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    // The chart comes once a machine is chosen; the table has the room until then.
    latencyPane->hide();

    auto *top = new QHBoxLayout;
    top->addWidget(periodLabel);
    top->addWidget(periodChooser);
    top->addStretch();
    top->addWidget(saveButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(splitter, 1);
    layout->addWidget(sourceLabel);
    layout->addWidget(unreadableLabel);
    layout->addWidget(statusLabel);
    resize(1000, 640);

    // A new period calls showPeriod, which keeps the cached log and rereads only the store.
    connect(periodChooser, &QComboBox::currentIndexChanged, this, &HistoryWindow::showPeriod);
    // One worker reads for the window, at low priority; the program ending
    // stops it as the window's going does (the window may outlive the loop).
    worker_.setMaxThreadCount(1);
    worker_.setThreadPriority(QThread::LowPriority);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &HistoryWindow::stopReading);
    connect(saveButton, &QPushButton::clicked, this, &HistoryWindow::save);
    connect(latencySaveButton, &QPushButton::clicked, this, &HistoryWindow::saveLatency);
    // Rows out of range are ignored. The chosen machine's key (ip, desc, occurrence) is kept so
    // that apply can find it again after the next reading.
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &current) {
        if (!current.isValid() || current.row() >= model->rows().size())
            return;
        latencyChart->parentWidget()->show();
        const history::Row &chosen = model->rows()[current.row()];
        latency_ = {chosen.ip, chosen.desc, chosen.occurrence};
        showLatency();
    });
    // The first reading reads the log afresh.
    reload();
}

HistoryWindow::~HistoryWindow()
{
    // Stopped before any member goes, so no queued or running work reaches a destroyed window.
    stopReading();
}

void HistoryWindow::stopReading()
{
    if (cancelled_)
        cancelled_->store(true);
    if (latencyCancelled_)
        latencyCancelled_->store(true);
    // Nothing reads the log or the store once the window or the program goes.
    worker_.clear();
    // clear drops tasks not yet started. waitForDone blocks until the running one returns, which
    // its raised flag makes quick.
    worker_.waitForDone();
}

std::shared_ptr<std::atomic<bool>> HistoryWindow::cancelPrevious(std::shared_ptr<std::atomic<bool>> &flag)
{
    if (flag)
        flag->store(true);
    // The old work holds its own shared_ptr to the old flag, so raising it still reaches that work
    // after the member is replaced.
    flag = std::make_shared<std::atomic<bool>>(false);
    return flag;
}

// Runs the work on the window's worker; its result is handed to the window
// on the window's thread, unless asked again since (the serial moved on).
// The window waits for its worker before it goes, so `window` outlives the work.
template <typename Work, typename Apply>
static void onTheWorker(QThreadPool &worker, HistoryWindow *window, const quint64 &serialNow, quint64 serial,
                        std::shared_ptr<std::atomic<bool>> cancelled, Work work, Apply apply)
{
    worker.start([window, current = &serialNow, serial, cancelled = std::move(cancelled), work = std::move(work),
                  apply = std::move(apply)] {
        if (cancelled->load())
            return;   // superseded before it began
        // The result goes into a shared_ptr so the queued call captures a pointer to it rather
        // than the result itself.
        auto result = std::make_shared<decltype(work())>(work());
        // Work that finishes after cancellation posts nothing to the window.
        if (cancelled->load())
            return;
        QMetaObject::invokeMethod(window, [current, serial, result, apply] {
            // Checked on the window thread. A result posted with serial 3 after read() has moved
            // serial_ to 4 is discarded.
            if (*current == serial)
                apply(std::move(*result));
        }, Qt::QueuedConnection);
    });
}

void HistoryWindow::reload()
{
    // The log is read again, whatever the period.
    logFile_.reset();
    read();
}

void HistoryWindow::showPeriod()
{
    // logFile_ is kept, so only the store and the period are read again.
    read();
}

void HistoryWindow::read()
{
    loading_ = true;
    const quint64 serial = ++serial_;
    statusLabel->setText(QStringLiteral("Lecture du journal…"));
    statusLabel->show();
    saveButton->setEnabled(false);
    // The figures shown are another period's or an older reading's until
    // this one is done.
    table->setEnabled(false);
    // Everything the reading needs is taken here, on the window thread.
    Ask ask;
    ask.range = history::Range(periodChooser->currentIndex());
    ask.now = source_.now();
    ask.logPath = source_.logPath;
    ask.storeFolder = source_.storeFolder;
    ask.table = source_.table();
    ask.logFile = logFile_;
    // live is only passed to readLog, which is skipped when the cached log is reused.
    if (!ask.logFile)
        ask.live = source_.live ? source_.live() : history::Live();
    // history::readFile is used when the source gives no reader of its own.
    ask.readLog = source_.readLog ? source_.readLog : decltype(HistorySource::readLog)(history::readFile);
    std::shared_ptr<std::atomic<bool>> cancelled = cancelPrevious(cancelled_);
    onTheWorker(worker_, this, serial_, serial, cancelled,
                [ask = std::move(ask), cancelled] { return readPeriod(ask, cancelled.get()); },
                [this](HistoryRead read) { apply(std::move(read)); });
}

void HistoryWindow::apply(HistoryRead read)
{
    // A reused log is already the one cached, so only a fresh one replaces it.
    if (read.logRead)
        logFile_ = read.logFile;
    storeFrom_ = read.storeFrom;
    wholeFrom_ = read.wholeFrom;
    storeError_ = read.storeError;
    logFrom_ = read.logFrom;
    const history::FileResult &file = *read.logFile;
    // The log's error stays shown in the status label; without one, the label is cleared and
    // hidden.
    if (file.error) {
        statusLabel->setText(QStringLiteral("Impossible de lire %1 : %2").arg(source_.logPath, file.error->description));
    } else {
        statusLabel->clear();
        statusLabel->hide();
    }
    const QString unreadable = history::unreadableText(file.log.unreadable);
    unreadableLabel->setText(unreadable);
    unreadableLabel->setVisible(!unreadable.isEmpty());
    model->setRows(std::move(read.rows), read.period);
    showSource(read.period);
    loading_ = false;
    table->setEnabled(true);
    saveButton->setEnabled(true);
    emit loaded();
    // The machine chosen before, over the new period.
    for (int row = 0; row < model->rows().size(); ++row)
        if (!latency_.ip.isEmpty()
            && monitor::MachineKey{model->rows()[row].ip, model->rows()[row].desc, model->rows()[row].occurrence}
                == latency_) {
            table->selectRow(row);
            showLatency();
            break;
        }
}

void HistoryWindow::showSource(history::Period period)
{
    const QString db = storefile::name;
    QString text;
    // The log counts only where it knows something before the store.
    const bool logPart = logFrom_ && (!storeFrom_ || (*logFrom_ < *storeFrom_ && period.from < *storeFrom_));
    // With no store data, or store data starting at or after the period's end, the log alone is
    // named.
    if (!storeFrom_ || *storeFrom_ >= period.to) {
        text = QStringLiteral("Source : ips.log (changements d'état seulement)");
    } else if (!logPart) {
        text = QStringLiteral("Source : %1 (chaque vérification)").arg(db);
    } else {
        text = QStringLiteral("Source : ips.log jusqu'au %1, %2 ensuite (chaque vérification)")
                   .arg(history::dateTimeText(*storeFrom_), db);
    }
    // The hourly-summary note is added when the store's results begin before its whole ones, that
    // boundary falls after the period start, and the store begins before the period end.
    if (storeFrom_ && wholeFrom_ && *storeFrom_ < *wholeFrom_ && *wholeFrom_ > period.from
        && *storeFrom_ < period.to)
        text += QStringLiteral(" ; résumés par heure avant le %1").arg(history::dateTimeText(*wholeFrom_));
    if (!storeError_.isEmpty())
        text += QStringLiteral(" ; %1").arg(storeError_);
    sourceLabel->setText(text);
}

void HistoryWindow::showLatency()
{
    latencyLoading_ = true;
    const quint64 serial = ++latencySerial_;
    // Copies taken on the window thread, so the worker reads nothing of the window.
    const QString folder = source_.storeFolder;
    const monitor::MachineKey key = latency_;
    const history::Period period = model->period();
    std::shared_ptr<std::atomic<bool>> cancelled = cancelPrevious(latencyCancelled_);
    onTheWorker(
        worker_, this, latencySerial_, serial, cancelled,
        [folder, key, period, cancelled] {
            Series read;
            // Without a store, the Series stays empty and the label reports no round trip
            // recorded.
            if (folder.isEmpty() || !QFileInfo::exists(storefile::path(folder)))
                return read;
            ResultStore store(folder);
            MaybeStoreError error = store.open(true);
            if (!error) {
                const StoreInterrupt interrupt(store, cancelled.get());
                read.points = storereading::series(store, key, period.from, period.to, &error);
                // The lookups are read only after the series read cleanly; both share one error.
                if (!error)
                    read.lookups = lookupNote(storereading::lookups(store, key, period.from, period.to, &error),
                                              period.from, period.to);
            }
            // Any error drops the points, so the chart shows nothing half read.
            if (error) {
                read.points.clear();
                read.error = storeTrouble(*error);
            }
            return read;
        },
        [this, ip = key.ip, desc = key.desc, period](Series read) {
            const QList<storereading::Point> &points = read.points;
            const QString machine = desc.isEmpty() ? ip : ip + QStringLiteral(" — ") + desc;
            latencyChart->setPoints(points, period, machine);
            QString text = !read.error.isEmpty() ? QStringLiteral("%1 : %2").arg(machine, read.error)
                : points.isEmpty() ? QStringLiteral("%1 : aucun aller-retour enregistré sur la période").arg(machine)
                                   : QStringLiteral("%1 : %2").arg(machine, LatencyChart::summary(points));
            if (!read.lookups.isEmpty())
                text += QStringLiteral(" ; ") + read.lookups;
            latencyLabel->setText(text);
            // Export is offered only when there are points to write.
            latencySaveButton->setEnabled(!points.isEmpty());
            latencyLoading_ = false;
            emit latencyLoaded();
        });
}
