#pragma once
// A desktop session bus of a test's own, and fakes of the desktop services
// Sentello talks to over it: the notification service and the tray's
// StatusNotifierWatcher. The fakes record what they are sent.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusContext>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <functional>

class PrivateBus {
public:
    PrivateBus() = default;
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;
    ~PrivateBus();

    // Starts dbus-daemon with a configuration that starts no service of its
    // own, and makes it the session bus of this process. Returns why it could
    // not, or an empty text.
    QString start();
    QString address() const { return address_; }
    // A second connection to the same bus, for a fake service.
    QDBusConnection connect(const QString &name) const;

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
};

class FakeNotifications final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
    };
    QList<Call> calls;
    QStringList capabilities{QStringLiteral("body")};
    std::function<void(const Call &)> onCall;

    // Owns the service name and exports the object on the connection.
    bool serve(QDBusConnection bus);

public slots:
    QStringList GetCapabilities();
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int expireTimeout);
    void CloseNotification(uint id);
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);

signals:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString &actionKey);
};

// Plays the desktop's tray host: tells applications that a tray exists and
// keeps the services of the tray items they register.
class FakeTrayWatcher final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredStatusNotifierItems)
public:
    bool serve(QDBusConnection bus);

    bool isStatusNotifierHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredStatusNotifierItems() const { return items_; }

    // Where an item lives: "service path".
    std::function<void(const QString &service, const QString &path)> onItem;

public slots:
    void RegisterStatusNotifierItem(const QString &serviceOrPath);
    void RegisterStatusNotifierHost(const QString &service);

signals:
    void StatusNotifierItemRegistered(const QString &item);
    void StatusNotifierItemUnregistered(const QString &item);
    void StatusNotifierHostRegistered();

private:
    QStringList items_;
};

// What a tray item shows, read over the bus: its tooltip's title and
// whether its icon holds red.
struct TrayItemLook {
    QString toolTip;
    bool red = false;
    bool ok = false;   // both were read
};
TrayItemLook readTrayItem(QDBusConnection bus, const QString &service, const QString &path);
