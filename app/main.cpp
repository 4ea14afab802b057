#include "alerts/historyaccess.h"
#include "alerts/watchchecks.h"
#include "core/clock.h"
#include "core/commandline.h"
#include "core/datafolder.h"
#include "core/module1.h"
#include "core/sessionbus.h"
#include "core/stopsignals.h"
#include "icmp/wire/privileges.h"
#include "icmp/probe.h"
#include "session/monitorsession.h"
#include "ui/boxes.h"
#include "ui/context.h"
#include "ui/form1.h"
#include "ui/form3.h"
#include "ui/history/historywindow.h"
#include "ui/qttranslation.h"

#include <QApplication>
#include <QDateTime>
#include <QPointer>
#include <cstdio>
#include <memory>
#ifndef _WIN32
#include <unistd.h>
#endif

int main(int argc, char *argv[])
{
    // Before anything of the toolkit loads: the probe's datagram socket when
    // this user may have one, then no capability any more. Raw sockets are
    // sentello-icmp's alone, whoever runs this program.
    const EchoHandles echoHandles = privileges::openEchoSocketsAndDrop();

    QCoreApplication::setApplicationName(QStringLiteral("Sentello"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SENTELLO_VERSION));
    QCommandLineParser parser;
    commandline::describe(parser);
    if (commandline::asksHelpOrVersion(parser, argc, argv)) {
        // Answered without opening the display.
        QCoreApplication app(argc, argv);
        installQtFrenchTranslation(app);   // the help's headings, in French too
        commandline::answerHelpOrVersion(parser, app.arguments());
    }

    // No session bus: none is launched for us, by the toolkit or by us.
    sessionbus::neverLaunch();
    QApplication app(argc, argv);
    // The installed menu entry, so that the desktop shows its name and icon.
    QApplication::setDesktopFileName(QStringLiteral("io.github.sentello.Sentello"));
    QApplication::setQuitOnLastWindowClosed(false);
    installQtFrenchTranslation(app);   // Qt's own buttons and menus in French
    // The toolkit has taken its own options out; an unknown one is only
    // warned about: started from a launcher, the user would see nothing.
    const commandline::Parsed parsed =
        commandline::parse(parser, commandline::withoutToolkitOptions(QCoreApplication::arguments()));
    for (const QString &warning : parsed.warnings)
        std::fprintf(stderr, "%s\n", warning.toLocal8Bit().constData());
    if (!parsed.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", parsed.error.toLocal8Bit().constData());
        return 1;
    }

    if (parsed.options.history) {
        // Only the history window, on the log of the data folder the program
        // would use: no start line, no backup, no check, nothing written.
        // It sends nothing, so the probe's sockets go at once.
#ifndef _WIN32
        for (const int socket : {echoHandles.datagram, echoHandles.datagram6})
            if (socket >= 0)
                ::close(socket);
#endif
        const datafolder::Choice folder =
            datafolder::locate(QCoreApplication::applicationDirPath(), datafolder::userFolder());
        if (!folder.refused.isEmpty()) {
            // Files others could have planted are not read.
            const QString text = QStringLiteral("Historique illisible : %1.").arg(folder.refused);
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
            RealBoxes boxes;
            static_cast<Boxes &>(boxes).message(nullptr, text, QStringLiteral("Historique"), BoxIcon::Critical);
            return 2;
        }
        auto *history = new HistoryWindow(historysource::ofDataFolder(folder.folder));
        history->setAttribute(Qt::WA_DeleteOnClose);
        QApplication::setQuitOnLastWindowClosed(true);
        history->show();
        return app.exec();
    }

    Module1 module1;
    SystemClock clock;
    RealBoxes boxes;
    const std::unique_ptr<Probe> probe = MonitorSession::systemProbe(echoHandles, clock);
    Context ctx{module1, *probe, clock, boxes,
                [] { return QCoreApplication::applicationDirPath(); }};

    auto *loading = new Form3(ctx);
    loading->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<Form1> mainWindow;
    QObject::connect(loading, &Form3::mainWindowCreated,
                     [options = parsed.options, &mainWindow, &module1](Form1 *form) {
                         mainWindow = form;
                         watchChecks(*form, options, systemWatchers());
                         offerHistory(*form, module1, [] { return QDateTime::currentMSecsSinceEpoch(); });
                     });
    // A logout, a shutdown or kill ends the program as "Quitter" does: the
    // stop line, then the end. Before the main window there is no start
    // line to answer.
    StopSignals stopSignals;
    QObject::connect(&stopSignals, &StopSignals::stopAsked, [&mainWindow] {
        if (mainWindow)
            mainWindow->quitter_mnu_Click();
        else
            QCoreApplication::quit();
    });
    loading->show();
    const int code = app.exec();
    // The loading window handed the main window over at its last tick.
    return code;
}
