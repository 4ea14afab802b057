// The desktop services Sentello talks to, played on the session bus for the
// black-box tests: a notification service that writes every notification
// it gets to a file, and a tray host that writes what the tray item shows.
//   fake_desktop NOTIFICATIONS_FILE TRAY_FILE
// Once both services are on the bus it prints "ready".
#include "tests/support/desktopbus.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <cstdio>

static void appendCall(const QString &path, const FakeNotifications::Call &call)
{
    // summary: …, one "body:" line per line of the body, urgency, then "--".
    QByteArray record = "summary: " + call.summary.toUtf8() + '\n';
    for (const QString &line : call.body.split(u'\n'))
        record += "body: " + line.toUtf8() + '\n';
    record += "urgency: " + QByteArray::number(call.hints.value(QStringLiteral("urgency")).value<uchar>()) + '\n';
    record += "--\n";
    QFile file(path);
    if (file.open(QIODevice::Append))
        file.write(record);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: fake_desktop NOTIFICATIONS_FILE TRAY_FILE\n");
        return 2;
    }
    const QString notificationsFile = args.at(1);
    const QString trayFile = args.at(2);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "fake_desktop: no session bus\n");
        return 1;
    }

    FakeNotifications notifications;
    notifications.capabilities = {QStringLiteral("body"), QStringLiteral("body-markup")};
    notifications.onCall = [&](const FakeNotifications::Call &call) { appendCall(notificationsFile, call); };

    FakeTrayWatcher watcher;
    QString itemService, itemPath;
    QByteArray shown;
    watcher.onItem = [&](const QString &service, const QString &path) {
        itemService = service;
        itemPath = path;
    };
    // The item is read a moment after it registers, never while it waits
    // for its registration to be answered, and again whenever it changes.
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (itemService.isEmpty())
            return;
        const TrayItemLook look = readTrayItem(bus, itemService, itemPath);
        if (!look.ok)
            return;
        const QByteArray text = "item: " + itemService.toUtf8() + ' ' + itemPath.toUtf8() + '\n'
            + "tooltip: " + look.toolTip.toUtf8() + '\n' + "red: " + (look.red ? "1" : "0") + '\n';
        if (text == shown)
            return;
        QSaveFile file(trayFile);
        if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
            shown = text;
    });
    poll.start();

    if (!notifications.serve(bus) || !watcher.serve(bus)) {
        std::fprintf(stderr, "fake_desktop: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
