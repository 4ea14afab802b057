#include "alerts/watchchecks.h"

#include "alerts/desktopnotifier.h"
#include "alerts/traystatus.h"
#include "check/metrics.h"
#include "core/sessionbus.h"
#include "store/storemetrics.h"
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
    QObject::connect(&form, &CheckSource::checkCompleted, notifier, &DesktopNotifier::notify);

    auto *tray = new TrayStatus(form, watchers.trayAvailable, &form);
    QObject::connect(&form, &CheckSource::checkCompleted, tray, &TrayStatus::showCheck);

    if (options.metricsFile.isEmpty())
        return;
    auto file = std::make_shared<metrics::MetricsFile>(options.metricsFile, watchers.now);
    QObject::connect(&form, &CheckSource::checkCompleted, &form,
                     [&form, file, report = watchers.reportError](const CheckReport &check) {
                         // A file that cannot be written never stops the checks.
                         if (const std::optional<QString> error =
                                 file->update(check, storemetrics::families(form.storeRecorder())))
                             report(QStringLiteral("Sentello : ") + metrics::cannotWrite(file->path(), *error));
                     });
}
