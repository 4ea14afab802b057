/*
 * Keeps the tray icon in step with the last check: showCheck computes the next TrayState, and
 * apply pushes its icon and tooltip to the QSystemTrayIcon. Without a tray, icon_ stays null and
 * the methods that use it return early, so calls still do nothing.
 */
#include "alerts/traystatus.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

TrayStatus::TrayStatus(QWidget &mainWindow, bool trayAvailable, QObject *parent)
    : QObject(parent), mainWindow_(&mainWindow)
{
    if (!trayAvailable)
        return;
    // Parented to this object, so it is deleted with it; apply runs before show so the icon first
    // appears with the initial state.
    icon_ = new QSystemTrayIcon(this);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            bringWindowToFront();
    });
    apply();
    icon_->show();
}

TrayStatus::~TrayStatus() = default;

void TrayStatus::offerMenu(std::function<void()> openHistory)
{
    if (!icon_)
        return;
    menu_ = std::make_unique<QMenu>();
    menu_->addAction(QStringLiteral("Afficher Sentello"), this, &TrayStatus::bringWindowToFront);
    menu_->addAction(QStringLiteral("Historique…"), this, std::move(openHistory));
    icon_->setContextMenu(menu_.get());
}

void TrayStatus::showCheck(const CheckReport &report)
{
    const TrayState next = trayState(report);
    // Equal states are skipped so the marked icon is not redrawn after every unchanged check.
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
    // mainWindow_ is a QPointer, so it reads null once the window has been destroyed.
    if (!mainWindow_)
        return;
    // Only the minimized bit is cleared, so a maximized or full-screen state is kept.
    mainWindow_->setWindowState((mainWindow_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    mainWindow_->show();
    mainWindow_->raise();
    mainWindow_->activateWindow();
}
