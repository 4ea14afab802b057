// The probe as the windows use it, and the two manual ping commands. Neither
// command touches the host table, its rows or the log: they only report.
#include "ui/form1.h"

#include "ui/errorbox.h"
#include "ui/hosttablemodel.h"

#include <QItemSelectionModel>
#include <QPointer>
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

QString Form1::ping_ip(const QString &address)
{
    const QString result = ctx_.probe.ping_ip(address);
    if (result.isEmpty())
        ctx_.boxes.message(this, QStringLiteral("Unable to Create File Handle"),
                           ctx_.m.titreApplication, BoxIcon::None);
    return result;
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
        const quint32 t0 = ctx_.clock.GetTickCount();
        const QString result = ping_ip(address);
        const quint32 elapsed = ctx_.clock.GetTickCount() - t0;
        if (!alive)
            return;
        // Only "ok" is a success: the empty result (no means of sending) is not.
        if (result == probe::ok)
            ctx_.boxes.message(this, succeeded(address, elapsed), ctx_.m.titreApplication,
                               BoxIcon::Information);
        else
            ctx_.boxes.message(this, failed(address), ctx_.m.titreApplication,
                               BoxIcon::Critical);
    } catch (...) {
        if (alive)
            showShortError(ctx_.boxes, this, failureOf(std::current_exception()));
    }
}

void Form1::ping_mahcine_mnu_Click()
{
    const QPointer<Form1> alive(this);
    try {
        const quint32 t0 = ctx_.clock.GetTickCount();
        const std::optional<QString> probed = selectedIp(ListView1);
        if (!probed) {
            showShortError(ctx_.boxes, this, noSelectedItem());
            return;
        }
        const QString result = ping_ip(*probed);
        const quint32 elapsed = ctx_.clock.GetTickCount() - t0;
        if (!alive)
            return;
        // The message names the row selected now; a box open during the
        // probe may have let a check empty the table.
        const std::optional<QString> shown = selectedIp(ListView1);
        if (!shown) {
            showShortError(ctx_.boxes, this, noSelectedItem());
            return;
        }
        if (result == probe::ok)
            ctx_.boxes.message(this, succeeded(*shown, elapsed), ctx_.m.titreApplication,
                               BoxIcon::Information);
        else
            ctx_.boxes.message(this, failed(*shown), ctx_.m.titreApplication, BoxIcon::Critical);
    } catch (...) {
        if (alive)
            showShortError(ctx_.boxes, this, failureOf(std::current_exception()));
    }
}
