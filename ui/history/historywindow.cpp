#include "ui/history/historywindow.h"

#include "core/filereplace.h"
#include "store/resultstore.h"
#include "store/storefile.h"
#include "store/storereading.h"
#include "ui/history/historytablemodel.h"
#include "ui/history/latencychart.h"
#include "ui/history/latencycsv.h"
#include "ui/history/timeline.h"
#include "ui/history/timelineheader.h"
#include "ui/history/timelineticks.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QThread>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

class TimelineDelegate final : public QStyledItemDelegate {
public:
    TimelineDelegate(HistoryTableModel *model, QObject *parent) : QStyledItemDelegate(parent), model_(model) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (index.row() >= model_->rows().size())
            return;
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
    return error.kind == StoreError::Kind::Corrupt
        ? QStringLiteral("%1 est endommagé : ses résultats ne sont pas montrés").arg(error.file)
        : QStringLiteral("%1 illisible (%2) : ses résultats ne sont pas montrés").arg(error.file, error.detail);
}

// What one reading found: the log's spans with the store's in their place
// where the store has results.
struct Read {
    std::shared_ptr<const history::FileResult> file;
    std::optional<qint64> storeFrom;
    std::optional<qint64> wholeFrom;
    std::optional<qint64> logFrom;   // the log's first known state
    QString storeError;
};

// One machine's round trips, or why they cannot be read.
struct Series {
    QList<storereading::Point> points;
    QString error;
};

// The store keeps hours for 400 days; a day more takes a check just older.
constexpr qint64 storeReachMs = 401LL * 24 * 3600 * 1000;

Read readAll(const QString &logPath, const QString &storeFolder, qint64 now, const history::Live &live,
             const std::atomic<bool> *cancelled)
{
    Read read;
    history::FileResult file = history::readFile(logPath, now, live, cancelled);
    for (const history::MachineLog &machine : std::as_const(file.log.machines))
        if (!machine.spans.isEmpty() && (!read.logFrom || machine.spans.first().from < *read.logFrom))
            read.logFrom = machine.spans.first().from;
    if (!storeFolder.isEmpty() && !cancelled->load() && QFileInfo::exists(storefile::path(storeFolder))) {
        ResultStore store(storeFolder);
        MaybeStoreError error = store.open(true);
        if (!error) {
            const storereading::Spans spans = storereading::spans(store, now - storeReachMs, now + 1, now, &error);
            // A store read in part would show days missing as if nothing
            // had happened in them: the log alone is shown instead.
            if (!error) {
                file.log = storereading::merged(file.log, spans);
                read.storeFrom = spans.coveredFrom;
                read.wholeFrom = spans.wholeFrom;
            }
        }
        if (error)
            read.storeError = storeTrouble(*error);
    }
    read.file = std::make_shared<const history::FileResult>(std::move(file));
    return read;
}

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

    connect(periodChooser, &QComboBox::currentIndexChanged, this, &HistoryWindow::showPeriod);
    connect(saveButton, &QPushButton::clicked, this, &HistoryWindow::save);
    connect(latencySaveButton, &QPushButton::clicked, this, &HistoryWindow::saveLatency);
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &current) {
        if (!current.isValid() || current.row() >= model->rows().size())
            return;
        latencyChart->parentWidget()->show();
        latencyIp_ = model->rows()[current.row()].ip;
        latencyDesc_ = model->rows()[current.row()].desc;
        showLatency();
    });
    reload();
}

HistoryWindow::~HistoryWindow()
{
    if (cancelled_)
        cancelled_->store(true);
}

std::shared_ptr<std::atomic<bool>> HistoryWindow::cancelPrevious()
{
    if (cancelled_)
        cancelled_->store(true);
    cancelled_ = std::make_shared<std::atomic<bool>>(false);
    return cancelled_;
}

// Runs the work on a thread of its own; its result is handed to the window
// on the window's thread, unless the window has gone or asked again since.
template <typename Work, typename Apply>
static void offTheWindowThread(HistoryWindow *window, const quint64 &serialNow, quint64 serial, Work work,
                               Apply apply)
{
    QPointer<HistoryWindow> self(window);
    const quint64 *current = &serialNow;
    QThread *thread = QThread::create([self, current, serial, work = std::move(work), apply = std::move(apply)] {
        auto result = std::make_shared<decltype(work())>(work());
        // The window is only looked at on its own thread, where it may be gone.
        QMetaObject::invokeMethod(qApp, [self, current, serial, result, apply] {
            if (self && *current == serial)
                apply(std::move(*result));
        }, Qt::QueuedConnection);
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::LowPriority);
}

void HistoryWindow::reload()
{
    loading_ = true;
    const quint64 serial = ++serial_;
    statusLabel->setText(QStringLiteral("Lecture du journal…"));
    statusLabel->show();
    saveButton->setEnabled(false);
    // Everything the reading needs is taken here, on the window thread.
    const QString path = source_.logPath;
    const QString storeFolder = source_.storeFolder;
    const qint64 now = source_.now();
    history::Live live = source_.live ? source_.live() : history::Live();
    offTheWindowThread(
        this, serial_, serial,
        [path, storeFolder, now, live = std::move(live), cancelled = cancelPrevious()] {
            return readAll(path, storeFolder, now, live, cancelled.get());
        },
        [this](Read read) {
            storeFrom_ = read.storeFrom;
            wholeFrom_ = read.wholeFrom;
            storeError_ = read.storeError;
            logFrom_ = read.logFrom;
            apply(std::move(read.file));
        });
}

void HistoryWindow::apply(std::shared_ptr<const history::FileResult> result)
{
    result_ = std::move(result);
    if (result_->error) {
        statusLabel->setText(QStringLiteral("Impossible de lire %1 : %2")
                                 .arg(source_.logPath, result_->error->description));
    } else {
        statusLabel->clear();
        statusLabel->hide();
    }
    const QString unreadable = history::unreadableText(result_->log.unreadable);
    unreadableLabel->setText(unreadable);
    unreadableLabel->setVisible(!unreadable.isEmpty());
    showPeriod();
}

void HistoryWindow::showPeriod()
{
    if (!result_)
        return;
    loading_ = true;
    const quint64 serial = ++serial_;
    const history::Range range = history::Range(periodChooser->currentIndex());
    const qint64 now = source_.now();
    const QList<std::pair<QString, QString>> table = source_.table();
    // Totalling a long log's spans is work too: not on the window thread.
    offTheWindowThread(
        this, serial_, serial,
        [result = result_, range, now, table, cancelled = cancelPrevious()] {
            const history::Period period = history::period(range, result->log, now);
            if (cancelled->load())
                return std::make_pair(QList<history::Row>(), period);   // asked again meanwhile
            return std::make_pair(history::rows(result->log, table, period), period);
        },
        [this](std::pair<QList<history::Row>, history::Period> shown) {
            model->setRows(std::move(shown.first), shown.second);
            showSource(shown.second);
            loading_ = false;
            saveButton->setEnabled(true);
            emit loaded();
            // The machine chosen before, over the new period.
            for (int row = 0; row < model->rows().size(); ++row)
                if (!latencyIp_.isEmpty() && model->rows()[row].ip == latencyIp_
                    && model->rows()[row].desc == latencyDesc_) {
                    this->table->selectRow(row);
                    showLatency();
                    break;
                }
        });
}

QImage HistoryWindow::timelinesImage() const
{
    const int labelWidth = 280, barWidth = 900, rowHeight = 22, top = 28, margin = 8, ruler = 20;
    const auto &rows = model->rows();
    QImage image(margin * 3 + labelWidth + barWidth, top + rowHeight * int(rows.size()) + ruler + margin,
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    const history::Period period = model->period();
    const QRect axis(margin * 2 + labelWidth, 4, barWidth, top - 8);
    painter.drawText(axis, Qt::AlignLeft | Qt::AlignVCenter, history::dateTimeText(period.from));
    painter.drawText(axis, Qt::AlignRight | Qt::AlignVCenter, history::dateTimeText(period.to));
    painter.drawText(QRect(margin, 4, labelWidth, top - 8), Qt::AlignLeft | Qt::AlignVCenter,
                     periodChooser->currentText());
    for (int i = 0; i < rows.size(); ++i) {
        const int y = top + i * rowHeight;
        const QString label = rows[i].desc.isEmpty() ? rows[i].ip : rows[i].ip + QStringLiteral(" — ") + rows[i].desc;
        painter.setPen(Qt::black);
        painter.drawText(QRect(margin, y, labelWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(label, Qt::ElideRight, labelWidth));
        timeline::paint(painter, QRect(margin * 2 + labelWidth, y + 3, barWidth, rowHeight - 6), rows[i], period);
    }
    timeline::paintTicks(painter, QRect(margin * 2 + labelWidth, top + rowHeight * int(rows.size()), barWidth, ruler),
                         period, Qt::black, Qt::gray);
    return image;
}

QString HistoryWindow::saveTo(const QString &path)
{
    QByteArray bytes;
    if (path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!timelinesImage().save(&buffer, "PNG"))
            return QStringLiteral("l'image n'a pas pu être faite");
    } else {
        bytes = history::csv(model->rows());
    }
    // A new file takes the name: a link planted there is replaced, never
    // written through, since the user may have picked a folder others write.
    if (const int error = filereplace::replace(path, bytes))
        return qt_error_string(error);
    return {};
}

void HistoryWindow::save()
{
    const QString csvFilter = QStringLiteral("Tableau CSV (*.csv)");
    const QString pngFilter = QStringLiteral("Image PNG (*.png)");
    QString chosen = csvFilter;
    QString path = source_.saveFileName(this, csvFilter + QStringLiteral(";;") + pngFilter, &chosen);
    if (path.isEmpty())
        return;
    if (!path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)
        && !path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        path += chosen == pngFilter ? QStringLiteral(".png") : QStringLiteral(".csv");
    const QString error = saveTo(path);
    if (!error.isEmpty())
        source_.reportError(this, QStringLiteral("Impossible d'enregistrer %1 : %2").arg(path, error));
}

void HistoryWindow::showSource(history::Period period)
{
    const QString db = storefile::name;
    QString text;
    // The log counts only where it knows something before the store.
    const bool logPart = logFrom_ && (!storeFrom_ || (*logFrom_ < *storeFrom_ && period.from < *storeFrom_));
    if (!storeFrom_ || *storeFrom_ >= period.to) {
        text = QStringLiteral("Source : ips.log (changements d'état seulement)");
    } else if (!logPart) {
        text = QStringLiteral("Source : %1 (chaque vérification)").arg(db);
    } else {
        text = QStringLiteral("Source : ips.log jusqu'au %1, %2 ensuite (chaque vérification)")
                   .arg(history::dateTimeText(*storeFrom_), db);
    }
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
    const QString folder = source_.storeFolder;
    const QString ip = latencyIp_;
    const QString desc = latencyDesc_;
    const history::Period period = model->period();
    offTheWindowThread(
        this, latencySerial_, serial,
        [folder, ip, desc, period] {
            Series read;
            if (folder.isEmpty() || !QFileInfo::exists(storefile::path(folder)))
                return read;
            ResultStore store(folder);
            MaybeStoreError error = store.open(true);
            if (!error)
                read.points = storereading::series(store, ip, desc, period.from, period.to, &error);
            if (error) {
                read.points.clear();
                read.error = storeTrouble(*error);
            }
            return read;
        },
        [this, ip, desc, period](Series read) {
            const QList<storereading::Point> &points = read.points;
            const QString machine = desc.isEmpty() ? ip : ip + QStringLiteral(" — ") + desc;
            latencyChart->setPoints(points, period, machine);
            latencyLabel->setText(!read.error.isEmpty() ? QStringLiteral("%1 : %2").arg(machine, read.error)
                                  : points.isEmpty()
                                      ? QStringLiteral("%1 : aucun aller-retour enregistré sur la période").arg(machine)
                                      : QStringLiteral("%1 : %2").arg(machine, LatencyChart::summary(points)));
            latencySaveButton->setEnabled(!points.isEmpty());
            latencyLoading_ = false;
            emit latencyLoaded();
        });
}

QString HistoryWindow::saveLatencyTo(const QString &path)
{
    const QByteArray bytes = latencycsv::csv(latencyIp_, latencyDesc_, latencyChart->points());
    // As the table's export: a new file takes the name.
    if (const int error = filereplace::replace(path, bytes))
        return qt_error_string(error);
    return {};
}

void HistoryWindow::saveLatency()
{
    const QString csvFilter = QStringLiteral("Tableau CSV (*.csv)");
    QString chosen = csvFilter;
    QString path = source_.saveFileName(this, csvFilter, &chosen);
    if (path.isEmpty())
        return;
    if (!path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        path += QStringLiteral(".csv");
    const QString error = saveLatencyTo(path);
    if (!error.isEmpty())
        source_.reportError(this, QStringLiteral("Impossible d'enregistrer %1 : %2").arg(path, error));
}
