#pragma once
// Where the "Historique" window takes its data from: the log file, the
// host table, what the running program saw itself (when it runs) and the
// clock; and how it asks where to save.
#include "log/history.h"

#include <QString>
#include <atomic>
#include <functional>

class Module1;
class QWidget;
namespace history { class LiveRecorder; }

struct HistorySource {
    QString logPath;
    // The data folder whose store (sentello.db) holds every check; empty for
    // the log alone.
    QString storeFolder;
    std::function<QList<std::pair<QString, QString>>()> table;
    std::function<history::Live()> live;   // empty: the log alone
    std::function<qint64()> now;
    // The file to save to, and which of "filters" the user chose; an
    // empty name cancels.
    std::function<QString(QWidget *parent, const QString &filters, QString *chosenFilter)> saveFileName;
    // Reports a file that could not be written.
    std::function<void(QWidget *parent, const QString &message)> reportError;
    // Reads the log (history::readFile); called off the window thread, it
    // should stop soon once `cancelled` is raised. Tests slow it down.
    std::function<history::FileResult(const QString &path, qint64 now, const history::Live &live,
                                      const std::atomic<bool> *cancelled)> readLog;
};

namespace historysource {

// The log and host list of a data folder, read only: nothing is written,
// not even a missing file created.
HistorySource ofDataFolder(const QString &folder);

// The running program's: its host table as it stands and what it saw.
HistorySource ofRunningProgram(const Module1 &m, const history::LiveRecorder &recorder);

}
