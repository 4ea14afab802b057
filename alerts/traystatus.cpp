#include "alerts/traystatus.h"

#include <QSystemTrayIcon>
#include <QWidget>

TrayStatus::TrayStatus(QWidget &mainWindow, bool trayAvailable, QObject *parent)
    : QObject(parent), mainWindow_(&mainWindow)
{
    if (!trayAvailable)
        return;
    icon_ = new QSystemTrayIcon(this);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            bringWindowToFront();
    });
    apply();
    icon_->show();
}

void TrayStatus::showCheck(const CheckReport &report)
{
    const TrayState next = trayState(report);
    if (next == state_)
        return;
    state_ = next;
    apply();
}

void TrayStatus::apply()
{
    if (!icon_)
        return;
    icon_->setIcon(trayIcon(state_.alarm));
    icon_->setToolTip(state_.toolTip);
}

void TrayStatus::bringWindowToFront()
{
    if (!mainWindow_)
        return;
    mainWindow_->setWindowState((mainWindow_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    mainWindow_->show();
    mainWindow_->raise();
    mainWindow_->activateWindow();
}
