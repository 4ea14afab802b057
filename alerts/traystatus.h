#pragma once
// The tray icon, where the desktop has a system tray: the state of the last
// check at a glance, and a click brings the main window to the front.
#include "alerts/traystate.h"
#include "check/checkreport.h"

#include <QObject>
#include <QPointer>

class QSystemTrayIcon;
class QWidget;

class TrayStatus final : public QObject {
    Q_OBJECT
public:
    // Without a tray there is no icon and nothing else changes.
    TrayStatus(QWidget &mainWindow, bool trayAvailable, QObject *parent = nullptr);

    void showCheck(const CheckReport &report);

    const TrayState &state() const { return state_; }
    QSystemTrayIcon *icon() const { return icon_; }

private:
    void apply();
    void bringWindowToFront();

    QPointer<QWidget> mainWindow_;
    QSystemTrayIcon *icon_ = nullptr;
    TrayState state_ = initialTrayState();
};
