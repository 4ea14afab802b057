#pragma once
// What watches the checks from outside the window (alerts/) sees of the
// main window: a window that tells each completed check, and the monitoring
// session behind it (its store, its metrics). The program's main window
// (Form1) is one; alerts/ knows no more of it.
#include "check/checkreport.h"

#include <QMainWindow>

class MonitorSession;

class CheckSource : public QMainWindow {
    Q_OBJECT
public:
    using QMainWindow::QMainWindow;

    // The session whose checks the window shows.
    virtual MonitorSession &session() = 0;

signals:
    // A check went through every machine of the table. Not sent for a check
    // that ended through its failure path or was cut short.
    void checkCompleted(const CheckReport &report);
};
