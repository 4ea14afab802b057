/*
 * Connects a window's checkCompleted signal to a desktop notifier and a tray status, both parented
 * to the window. When a metrics file is named, it also turns on the session's metrics and routes
 * their errors through the Watchers callback. systemWatchers supplies the real tray test, standard
 * error and clock.
 */
#include "alerts/watchchecks.h"

#include "alerts/desktopnotifier.h"
#include "alerts/traystatus.h"
#include "core/sessionbus.h"
#include "session/monitorsession.h"
#include "ui/checksource.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QSystemTrayIcon>
#include <cstdio>
#include <memory>

Watchers systemWatchers()
{
    Watchers watchers;
    watchers.trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    watchers.reportError = [](const QString &message) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        // Flushed so the message shows at once, alongside other output.
        std::fflush(stderr);
    };
    watchers.now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    return watchers;
}

void watchChecks(CheckSource &form, const commandline::Options &options, const Watchers &watchers)
{
    // Without a session bus, a connection that is not: no notification.
    auto *notifier = new DesktopNotifier(sessionbus::reachable() ? QDBusConnection::sessionBus()
                                                                 : QDBusConnection(QString()),
                                         &form);
    // Parented to the form, the notifier is deleted with the window, and the connection ends with
    // it.
    QObject::connect(&form, &CheckSource::checkCompleted, notifier, &DesktopNotifier::notify);

    auto *tray = new TrayStatus(form, watchers.trayAvailable, &form);
    QObject::connect(&form, &CheckSource::checkCompleted, tray, &TrayStatus::showCheck);

    // With no metrics file named, the session is left as it was and no error handler is connected.
    if (options.metricsFile.isEmpty())
        return;
    form.session().keepMetrics(options.metricsFile, watchers.now);
    QObject::connect(&form.session(), &MonitorSession::metricsFileFailed, &form,
                     [report = watchers.reportError](const QString &message) {
                         report(QStringLiteral("Sentello : ") + message);
                     });
}
