#pragma once
// The tray icon, where the desktop has a system tray: the state of the last
// check at a glance, and a click brings the main window to the front.
#include "alerts/traystate.h"
#include "check/checkreport.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QWidget;

class TrayStatus final : public QObject {
    Q_OBJECT
public:
    // Without a tray there is no icon and nothing else changes.
    TrayStatus(QWidget &mainWindow, bool trayAvailable, QObject *parent = nullptr);

    ~TrayStatus() override;

    void showCheck(const CheckReport &report);

    // Gives the icon its menu: "Afficher Sentello" and "Historique…", which
    // calls openHistory.
    void offerMenu(std::function<void()> openHistory);
    QMenu *menu() const { return menu_.get(); }

    const TrayState &state() const { return state_; }
    QSystemTrayIcon *icon() const { return icon_; }

private:
    void apply();
    void bringWindowToFront();

    QPointer<QWidget> mainWindow_;
    QSystemTrayIcon *icon_ = nullptr;
    std::unique_ptr<QMenu> menu_;   // a menu has no parent widget here
    TrayState state_ = initialTrayState();
};
