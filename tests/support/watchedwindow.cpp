/*
 * Writes the host list into the test folder, builds and loads the main window, then connects the
 * watchers and runs checks by hand against the fake probe.
 */
#include "tests/support/watchedwindow.h"

#include "alerts/watchchecks.h"
#include "tests/support/controls.h"

#include <QAbstractItemModel>
#include <QTreeView>

WatchedWindow::WatchedWindow(const QByteArray &hostList)
{
    env.write(QStringLiteral("ips.txt"), hostList);
    form = std::make_unique<Form1>(env.ctx);
    // Counts each call instead of quitting, so tests can check how often the program would have
    // ended.
    form->endProgram = [this] { ++ended; };
    form->Form_Load();
}

void WatchedWindow::watch(bool tray, const QString &metricsFile)
{
    Watchers watchers;
    watchers.trayAvailable = tray;
    watchers.reportError = [this](const QString &message) { errors << message; };
    // Every watcher sees the same fixed instant.
    watchers.now = [] { return watchedNow; };
    watchChecks(*form, commandline::Options{metricsFile}, watchers);
}

void WatchedWindow::check(const QHash<QString, QString> &results, quint32 probeMs)
{
    env.probe.results = results;
    // Every probe advances the fake clock by probeMs, so each machine's measured time comes out as
    // probeMs.
    env.probe.onProbe = [this, probeMs](const QString &) { env.clock.ticks += probeMs; };
    form->actu();
    if (!waitForCheck(*form))
        qWarning("the check did not end");
}

QStringList WatchedWindow::rows() const
{
    QStringList rows;
    const QAbstractItemModel &model = *control<QTreeView>(*form, "ListView1")->model();
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model.columnCount(); ++c)
            cells << model.index(r, c).data().toString();
        rows << cells.join(u'|');
    }
    return rows;
}
