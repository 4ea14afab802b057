#pragma once
// The main window loaded from a host list in a fresh program folder, with
// the watchers the program connects to its checks.
#include "tests/support/fakes.h"
#include "ui/form1.h"

#include <QHash>
#include <QStringList>
#include <memory>

struct WatchedWindow {
    TestEnv env;
    std::unique_ptr<Form1> form;
    QStringList errors;   // what the program would write on standard error
    int ended = 0;        // how often the program would have ended

    explicit WatchedWindow(const QByteArray &hostList);
    // Connects the notification, the tray (where there is one said to be)
    // and, when a path is given, the metrics file, as the program does.
    void watch(bool tray, const QString &metricsFile = {});
    // One check by hand; every probe takes probeMs on the fake counter.
    void check(const QHash<QString, QString> &results, quint32 probeMs = 0);
    // The rows the table shows: "ip|desc|statut|temps".
    QStringList rows() const;
};

// The wall clock the watchers see: 2026-12-13 14:05:33 UTC.
inline constexpr qint64 watchedNow = 1797170733000;
