/*
 * Builds HistorySource values, sets of paths and callbacks for reading machine history, in two
 * ways. ofDataFolder uses ips.log and ips.txt in a given folder and reads the table from that
 * file. ofRunningProgram takes paths and table from the running program's Module1 and adds a live
 * snapshot from the recorder. Both start from defaults, which binds the Qt hooks and
 * history::readFile.
 */
#include "ui/history/historysource.h"

#include "core/module1.h"
#include "hosts/entryline.h"
#include "hosts/hostlistfile.h"
#include "log/liverecorder.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace historysource {

// These are the hooks shared by both builders; each is a plain member that a caller may replace
// after building.
static void defaults(HistorySource &source)
{
    source.now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    source.saveFileName = [](QWidget *parent, const QString &filters, QString *chosen) {
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Enregistrer l'historique"),
                                            QDir::homePath(), filters, chosen);
    };
    source.reportError = [](QWidget *parent, const QString &message) {
        QMessageBox::warning(parent, QStringLiteral("Historique"), message);
    };
    source.readLog = [](const QString &path, qint64 now, const history::Live &live,
                        const std::atomic<bool> *cancelled) { return history::readFile(path, now, live, cancelled); };
}

HistorySource ofDataFolder(const QString &folder)
{
    HistorySource source;
    defaults(source);
    source.logPath = QDir(folder).filePath(QStringLiteral("ips.log"));
    // A slash is added only when missing: "/data" becomes "/data/", while "/data/" stays as it is.
    source.storeFolder = folder.endsWith(u'/') ? folder : folder + u'/';
    const QString listPath = QDir(folder).filePath(QStringLiteral("ips.txt"));
    // The list file is read again on each call to table, not once here.
    source.table = [listPath] {
        QList<std::pair<QString, QString>> table;
        QStringList lines;
        if (hostlistfile::readEntries(listPath, lines))
            return table;   // an unreadable list leaves only the log's machines
        for (const QString &line : std::as_const(lines)) {
            const std::optional<entryline::Entry> entry = entryline::split(line);
            if (!entry)
                break;   // the program itself stops loading there
            table.append({entry->ip, entry->desc});
        }
        return table;
    };
    return source;
}

HistorySource ofRunningProgram(const Module1 &m, const history::LiveRecorder &recorder)
{
    HistorySource source;
    defaults(source);
    source.logPath = m.fichier(QStringLiteral("ips.log"));
    source.storeFolder = m.chemin;
    // m is captured by reference, so it must outlive the source, and each call sees tab_ip as it
    // is then.
    source.table = [&m] {
        QList<std::pair<QString, QString>> table;
        for (const t_machine &machine : m.tab_ip)
            table.append({machine.ip, machine.desc});
        return table;
    };
    // recorder is also held by reference; only this builder sets live.
    source.live = [&recorder] { return recorder.snapshot(); };
    return source;
}

}
