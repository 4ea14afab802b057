/*
 * Runs a dbus-daemon of the test's own and serves fake notification and tray-watcher services on
 * it, then reads back what a tray item shows. start writes a configuration that listens on a
 * socket in a temporary folder, launches the daemon, reads the address it prints and makes it this
 * process's session bus. connect opens further named connections to that address, so start must
 * succeed first. The fakes export themselves and claim their service names on such a connection,
 * then record each call and pass it to an optional callback. readTrayItem asks an item for its
 * ToolTip and IconPixmap properties and reports the tooltip's title and whether the icon holds
 * red.
 */
#include "tests/support/desktopbus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFile>

PrivateBus::~PrivateBus()
{
    // The daemon runs only after start; it is stopped and waited for, up to five seconds, so it
    // does not outlive the test.
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }
}

QString PrivateBus::start()
{
    if (!dir_.isValid())
        return QStringLiteral("no temporary folder");
    const QString config = dir_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1").arg(config);
    // %1 is the socket inside the temporary folder; the policy lets any connection send anywhere
    // and own any name, which the fakes need to take the notification and watcher names.
    file.write(QStringLiteral(
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig>\n"
                   "  <type>session</type>\n"
                   "  <listen>unix:path=%1</listen>\n"
                   "  <auth>EXTERNAL</auth>\n"
                   "  <policy context=\"default\">\n"
                   "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                   "    <allow eavesdrop=\"true\"/>\n"
                   "    <allow own=\"*\"/>\n"
                   "  </policy>\n"
                   "</busconfig>\n")
                   .arg(dir_.filePath(QStringLiteral("bus")))
                   .toUtf8());
    file.close();
    // --nofork keeps the daemon as the child QProcess tracks, and --print-address makes it write
    // its address on standard output, read just below.
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                   QStringLiteral("--print-address")});
    if (!daemon_.waitForStarted(10000))
        return QStringLiteral("dbus-daemon could not be started (Debian package dbus-daemon)");
    // Only a whole line counts as the address; each wait gives the daemon up to thirty seconds
    // more.
    while (!daemon_.canReadLine()) {
        if (!daemon_.waitForReadyRead(30000))
            return QStringLiteral("dbus-daemon gave no address");
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    // A session bus first opened after this in the process connects to this daemon.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    return {};
}

QDBusConnection PrivateBus::connect(const QString &name) const
{
    // Qt hands back the existing connection when the name is already in use, so each fake needs a
    // name of its own to get a connection of its own.
    return QDBusConnection::connectToBus(address_, name);
}

bool FakeNotifications::serve(QDBusConnection bus)
{
    // The service name is claimed only once the object is exported.
    return bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
        && bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

QStringList FakeNotifications::GetCapabilities()
{
    return capabilities;
}

uint FakeNotifications::Notify(const QString &appName, uint replacesId, const QString &appIcon,
                               const QString &summary, const QString &body,
                               const QStringList &actions, const QVariantMap &hints,
                               int expireTimeout)
{
    // Each call is stored before the callback sees it, and its count is the id returned: the first
    // call gets 1, the next 2, whatever replacesId says.
    calls.append({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
    if (onCall)
        onCall(calls.constLast());
    return uint(calls.size());
}

void FakeNotifications::CloseNotification(uint) {}

QString FakeNotifications::GetServerInformation(QString &vendor, QString &version,
                                                QString &specVersion)
{
    vendor = QStringLiteral("Sentello tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake-notifications");
}

bool FakeTrayWatcher::serve(QDBusConnection bus)
{
    return bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                  | QDBusConnection::ExportAllProperties)
        && bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

void FakeTrayWatcher::RegisterStatusNotifierItem(const QString &serviceOrPath)
{
    // Items give either their service name or only their object path; the
    // caller's own name completes the latter.
    QString service = serviceOrPath;
    QString path = QStringLiteral("/StatusNotifierItem");
    // For example "/StatusNotifierItem" alone keeps that path with the caller's unique name as its
    // service, while a service name given alone gets the default path; items_ holds the two run
    // together.
    if (serviceOrPath.startsWith(u'/')) {
        service = message().service();
        path = serviceOrPath;
    }
    items_.append(service + path);
    emit StatusNotifierItemRegistered(service + path);
    if (onItem)
        onItem(service, path);
}

void FakeTrayWatcher::RegisterStatusNotifierHost(const QString &) {}

// An icon as the tray protocol sends it: images of width, height and ARGB32
// pixels in network byte order. Returns the pixels of all of them.
static QByteArray readImages(const QDBusArgument &images)
{
    QByteArray pixels;
    images.beginArray();
    while (!images.atEnd()) {
        // Width and height are read only to step past them; the pixels of every image are appended
        // one after another.
        int width = 0, height = 0;
        QByteArray bytes;
        images.beginStructure();
        images >> width >> height >> bytes;
        images.endStructure();
        pixels += bytes;
    }
    images.endArray();
    return pixels;
}

// Some pixel is clearly red.
static bool holdsRed(const QByteArray &argb)
{
    // Steps one whole four-byte pixel at a time, skipping any trailing partial pixel; red means
    // nearly opaque, red above 200, green and blue below 60.
    for (qsizetype i = 0; i + 3 < argb.size(); i += 4) {
        const auto a = uchar(argb[i]), r = uchar(argb[i + 1]), g = uchar(argb[i + 2]),
                   b = uchar(argb[i + 3]);
        if (a > 200 && r > 200 && g < 60 && b < 60)
            return true;
    }
    return false;
}

static QVariant itemProperty(QDBusConnection &bus, const QString &service, const QString &path,
                             const QString &name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(service, path,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << name;
    // Waits up to ten seconds; a failed call gives an empty QVariant, which readTrayItem then
    // rejects.
    const QDBusReply<QDBusVariant> reply = bus.call(get, QDBus::Block, 10000);
    return reply.isValid() ? reply.value().variant() : QVariant();
}

TrayItemLook readTrayItem(QDBusConnection bus, const QString &service, const QString &path)
{
    TrayItemLook look;
    const QVariant toolTip = itemProperty(bus, service, path, QStringLiteral("ToolTip"));
    const QVariant icon = itemProperty(bus, service, path, QStringLiteral("IconPixmap"));
    // ok stays false when either property is missing.
    if (!toolTip.canConvert<QDBusArgument>() || !icon.canConvert<QDBusArgument>())
        return look;
    // (icon name, icon images, title, text)
    const QDBusArgument tip = toolTip.value<QDBusArgument>();
    QString iconName, title, text;
    tip.beginStructure();
    tip >> iconName;
    (void)readImages(tip);
    tip >> title >> text;
    tip.endStructure();
    look.toolTip = title;
    look.red = holdsRed(readImages(icon.value<QDBusArgument>()));
    look.ok = true;
    return look;
}
