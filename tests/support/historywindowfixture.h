#pragma once
// What the history window's tests share: a data folder with a host list and
// an ips.log of two runs, the window's source on it at a fixed clock with
// the save seam answered by the test, and waits for the window's readings.
#include "core/textfile.h"
#include "tests/support/fakes.h"
#include "ui/history/historysource.h"
#include "ui/history/historytablemodel.h"
#include "ui/history/historywindow.h"

#include <QByteArray>
#include <QComboBox>
#include <QDateTime>
#include <QSignalSpy>
#include <QString>
#include <QStringList>

namespace historywindowfixture {

inline qint64 at(const QString &dateTime)
{
    return QDateTime::fromString(dateTime, QStringLiteral("dd/MM/yyyy HH:mm:ss")).toMSecsSinceEpoch();
}

inline const qint64 now = at(QStringLiteral("13/12/2026 18:00:00"));

inline QByteArray logOf(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += textfile::encode(line) + "\r\n";
    return bytes;
}

// Two runs: on the 1st of the month (outside the last 7 days) and today.
inline const QStringList lines = {
    "[Démarrage des vérifications le 01/12/2026 à 10:00:00]",
    "[01/12/2026 à 10:30:00] IP: 10.0.0.9 (Ancien) Change de ok à erreur",
    "[Arrêt du programme le 01/12/2026 à 11:00:00]",
    "[Démarrage de Sentello le 13/12/2026 à 10:00:00]",
    "[Démarrage des vérifications le 13/12/2026 à 10:00:00]",
    "[13/12/2026 à 11:00:00] IP: 10.0.0.1 (Serveur) Change de ok à erreur",
    "n'importe quoi",
    "[13/12/2026 à 11:05:00] IP: 10.0.0.1 (Serveur) Change de erreur à ok",
    "[Arrêt du programme le 13/12/2026 à 12:00:00]",
};

inline QStringList rowTexts(const HistoryTableModel &model)
{
    QStringList texts;
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < HistoryTableModel::timelineColumn; ++c)
            cells << model.index(r, c).data().toString();
        texts << cells.join(u'|');
    }
    return texts;
}

inline bool waitLoaded(HistoryWindow &window)
{
    return !window.loading() || QSignalSpy(&window, &HistoryWindow::loaded).wait(30000);
}

// The rows of another period are totalled off the window thread too.
inline bool choose(HistoryWindow &window, int period)
{
    QSignalSpy spy(&window, &HistoryWindow::loaded);
    window.periodChooser->setCurrentIndex(period);
    return spy.wait(30000);
}

struct Folder {
    TestEnv env;
    QStringList saved;   // the names the save seam was asked for
    QString answer;      // the name it gives
    QString filter;      // and the filter
    QStringList errors;

    Folder()
    {
        env.write(QStringLiteral("ips.txt"), "10.0.0.1;Serveur\r\n10.0.0.2;Imprimante\r\n");
        env.write(QStringLiteral("ips.log"), logOf(lines));
    }
    HistorySource source()
    {
        HistorySource s = historysource::ofDataFolder(env.dir.path());
        s.now = [] { return now; };
        s.saveFileName = [this](QWidget *, const QString &filters, QString *chosen) {
            saved << filters;
            if (!filter.isEmpty())
                *chosen = filter;
            return answer;
        };
        s.reportError = [this](QWidget *, const QString &message) { errors << message; };
        return s;
    }
};

}
