// The two manual ping commands. Neither
// command touches the host table, its rows or the log: they only report.
#include "ui/form1.h"

#include "ui/errorbox.h"
#include "ui/hosttablemodel.h"

#include <QItemSelectionModel>
#include <QPointer>
#include <QTimer>
#include <QTreeView>
#include <exception>
#include <new>
#include <optional>

namespace {

// What a failure that escaped the probe or a box stands for, numbered as the
// error boxes show it.
RunError failureOf(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc &) {
        return {7, QStringLiteral("Mémoire insuffisante")};
    } catch (...) {
        return {51, QStringLiteral("Erreur interne")};
    }
}

// "Pinguer cette machine..." with no selected row (the table was emptied
// while a box was open).
RunError noSelectedItem()
{
    return {91, QStringLiteral("Variable objet ou variable de bloc With non définie")};
}

// The IP column of the selected row of the table, if a row is selected.
std::optional<QString> selectedIp(const QTreeView *view)
{
    const QModelIndexList rows = view->selectionModel()->selectedRows(HostTableModel::IP);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first().data(Qt::DisplayRole).toString();
}

QString succeeded(const QString &address, quint32 elapsedMs)
{
    return QStringLiteral("Ping de %1 fait en %2 ms").arg(address, QString::number(elapsedMs));
}

QString failed(const QString &address)
{
    return QStringLiteral("Erreur, impossible de pinguer %1").arg(address);
}

}

void Form1::reportNoHandle()
{
    ctx_.boxes.message(this, QStringLiteral("Unable to Create File Handle"),
                       ctx_.m.titreApplication, BoxIcon::None);
}

// One request through the probe, told in a box once its answer or its
// time-out is in, while the window goes on meanwhile. The box names the
// address that was probed: while the answer is awaited the operator may
// select another row, or a check may empty the table. An empty result (no
// means of sending) is told with its own box first, and is no success.
void Form1::manualPing(const QString &address)
{
    const quint64 id = ++nextManualPing_;
    auto batch = ctx_.probe.start({address}, [this, id, address](int, const ProbeResult &result) {
        // The request is over: let go of it once this call has returned.
        if (auto it = manualPings_.find(id); it != manualPings_.end()) {
            QTimer::singleShot(0, this, [batch = std::shared_ptr<ProbeBatch>(
                                             std::move(it->second))] {});
            manualPings_.erase(it);
        }
        const QPointer<Form1> alive(this);
        try {
            if (result.state == monitor::State::Unknown) {
                reportNoHandle();
                if (!alive)
                    return;
            }
            if (result.up())
                ctx_.boxes.message(this, succeeded(address, result.roundTripMs()), ctx_.m.titreApplication,
                                   BoxIcon::Information);
            else
                ctx_.boxes.message(this, failed(address), ctx_.m.titreApplication, BoxIcon::Critical);
        } catch (...) {
            if (alive)
                showShortError(ctx_.boxes, this, failureOf(std::current_exception()));
        }
    });
    manualPings_.emplace(id, std::move(batch));
}

void Form1::ping_Click()
{
    const QPointer<Form1> alive(this);
    try {
        const QString address =
            ctx_.boxes.input(this, QStringLiteral("Adresse IP à pinguer :"),
                             ctx_.m.titreApplication, QStringLiteral("0.0.0.0"));
        if (address.isEmpty() || !alive)
            return;
        manualPing(address);
    } catch (...) {
        if (alive)
            showShortError(ctx_.boxes, this, failureOf(std::current_exception()));
    }
}

void Form1::ping_mahcine_mnu_Click()
{
    const QPointer<Form1> alive(this);
    try {
        const std::optional<QString> probed = selectedIp(ListView1);
        if (!probed) {
            showShortError(ctx_.boxes, this, noSelectedItem());
            return;
        }
        manualPing(*probed);
    } catch (...) {
        if (alive)
            showShortError(ctx_.boxes, this, failureOf(std::current_exception()));
    }
}
