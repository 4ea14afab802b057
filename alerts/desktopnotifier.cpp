#include "alerts/desktopnotifier.h"

#include "alerts/notificationtext.h"
#include "icmp/probe.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

static const QString service = QStringLiteral("org.freedesktop.Notifications");
static const QString path = QStringLiteral("/org/freedesktop/Notifications");
static const QString interface = QStringLiteral("org.freedesktop.Notifications");

DesktopNotifier::DesktopNotifier(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), bus_(bus)
{
}

void DesktopNotifier::notify(const CheckReport &report)
{
    if (report.changes.isEmpty() || !bus_.isConnected())
        return;
    // Whether the body is read as markup depends on the service that runs
    // now; asking first also tells whether there is one at all.
    const QDBusMessage ask =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, changes = report.changes](QDBusPendingCallWatcher *call) {
                call->deleteLater();
                const QDBusPendingReply<QStringList> reply = *call;
                if (reply.isError())
                    return;   // no notification service: the window and the log say it all
                send(changes, reply.value().contains(QStringLiteral("body-markup")));
            });
}

void DesktopNotifier::send(const QList<CheckReport::Change> &changes, bool markup)
{
    const NotificationText text = notificationText(changes, markup);
    // A machine that fell silent stays on screen until it is seen.
    bool silenced = false;
    for (const CheckReport::Change &change : changes)
        silenced = silenced || change.nouveau != monitor::State::Up;
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(silenced ? 2 : 1)));

    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    call << QStringLiteral("Sentello") << uint(0) << QString() << text.summary << text.body
         << QStringList() << hints << int(-1);
    // The reply (the notification's number) is not needed.
    bus_.asyncCall(call);
}
