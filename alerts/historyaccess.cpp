/*
 * offerHistory attaches a HistoryAccess to the form. On each completed check it records every
 * machine's state in a live recorder, and it opens a single history window from the menu entry or
 * the tray menu. The window is built on first open from the running program's data and reloaded on
 * later opens.
 */
#include "alerts/historyaccess.h"

#include "alerts/traystatus.h"
#include "log/liverecorder.h"
#include "ui/checksource.h"
#include "ui/history/historywindow.h"

#include <QAction>
#include <QPointer>

namespace {

class HistoryAccess final : public QObject {
public:
    // Parented to the form, so the recorder and its records last exactly as long as the form.
    HistoryAccess(CheckSource &form, const Module1 &m, std::function<qint64()> now)
        : QObject(&form), form_(form), m_(m), now_(std::move(now))
    {
        connect(&form, &CheckSource::checkCompleted, this, [this](const CheckReport &report) {
            // One timestamp per report: all machines of a check are recorded at the same moment.
            const qint64 when = now_();
            for (const CheckReport::Machine &machine : report.machines)
                recorder_.record(when, machine.ip, machine.desc, machine.result.state);
        });
    }

    void open()
    {
        // The window deletes itself on close and QPointer then reads null, so the next open builds
        // a new one.
        if (!window_) {
            HistorySource source = historysource::ofRunningProgram(m_, recorder_);
            source.now = now_;
            // A window of its own, gone with the main window that feeds it.
            window_ = new HistoryWindow(std::move(source), &form_);
            window_->setAttribute(Qt::WA_DeleteOnClose);
        } else {
            window_->reload();
        }
        // Clears only the minimized flag, so a maximized or full-screen window keeps that state.
        window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
        window_->show();
        window_->raise();
        window_->activateWindow();
    }

private:
    CheckSource &form_;
    const Module1 &m_;
    std::function<qint64()> now_;
    history::LiveRecorder recorder_;
    QPointer<HistoryWindow> window_;
};

}

void offerHistory(CheckSource &form, const Module1 &m, std::function<qint64()> now)
{
    auto *access = new HistoryAccess(form, m, std::move(now));
    // Both entry points are optional. Without them the recorder still records, but nothing opens
    // the window.
    if (auto *entry = form.findChild<QAction *>(QStringLiteral("historique_mnu")))
        QObject::connect(entry, &QAction::triggered, access, &HistoryAccess::open);
    if (auto *tray = form.findChild<TrayStatus *>())
        tray->offerMenu([access] { access->open(); });
}
