#pragma once
// Sends one desktop notification per check that wrote change lines, through
// the freedesktop notification service on the session bus. Every call is
// asynchronous; without a service (or a bus) nothing happens.
#include "check/checkreport.h"

#include <QDBusConnection>
#include <QObject>

class DesktopNotifier final : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotifier(const QDBusConnection &bus, QObject *parent = nullptr);

    void notify(const CheckReport &report);

private:
    void send(const QList<CheckReport::Change> &changes, bool markup);

    QDBusConnection bus_;
};
