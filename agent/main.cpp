// sentello-agent: the window's checks without a window, for a server.
#include "agent/agent.h"
#include "agent/hostsload.h"
#include "agent/metricsserver.h"
#include "agent/oncetable.h"
#include "agent/options.h"
#include "agent/probeaccess.h"
#include "check/checkcycle.h"
#include "core/clock.h"
#include "core/datafolder.h"
#include "core/module1.h"
#include "core/stopsignals.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace {

constexpr int usageOrFileError = 2;

void sayLine(const QString &line)
{
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

int refuse(const QString &message)
{
    sayLine(QStringLiteral("sentello-agent : ") + message);
    return usageOrFileError;
}

qint64 wallClock()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// One check, its table on standard output.
int runOnce(QCoreApplication &app, Module1 &m, Probe &probe, Clock &clock, StopSignals &stopSignals,
            const QString &metricsFile)
{
    if (!m.tab_ip_rempli())
        return refuse(checkcycle::noAddressesText());
    CheckRunner runner(m, probe, clock);
    // The totals of a run that did only this check.
    bool metricsLost = false;
    if (!metricsFile.isEmpty()) {
        runner.session().keepMetrics(metricsFile, wallClock);
        QObject::connect(&runner.session(), &MonitorSession::metricsFileFailed, &app,
                         [&metricsLost](const QString &message) {
                             sayLine(message);
                             metricsLost = true;
                         });
    }
    QObject::connect(&runner, &CheckRunner::noMeans, &app,
                     [] { sayLine(QStringLiteral("Unable to Create File Handle")); });
    QObject::connect(&runner, &CheckRunner::failed, &app, [&app](const QString &message) {
        sayLine(message);
        app.exit(usageOrFileError);
    });
    QObject::connect(&runner, &CheckRunner::completed, &app, [&](const CheckReport &report) {
        std::fputs(oncetable::format(report).toLocal8Bit().constData(), stdout);
        std::fflush(stdout);
        const int status = metricsLost ? usageOrFileError : oncetable::exitStatus(report);
        // The check is kept in the store before the program ends, and a
        // store that could not take it is said.
        CheckRecorder &recorder = runner.recorder();
        if (recorder.pending() == 0)
            app.exit(status);
        else
            QObject::connect(&recorder, &CheckRecorder::settled, &app, [&app, &recorder, status] {
                if (recorder.pending() == 0)
                    app.exit(status);
            });
    });
    QObject::connect(&runner.session(), &MonitorSession::storeUnavailable, &app,
                     [](const StoreError &error) { sayLine(error.text()); });
    QObject::connect(&stopSignals, &StopSignals::stopAsked, &app, [&] {
        runner.abandon();
        sayLine(QStringLiteral("vérification interrompue"));
        app.exit(usageOrFileError);
    });
    // A big store is read whole while the check runs.
    runner.session().openStore();
    runner.start();
    return app.exec();
}

int runAgent(QCoreApplication &app, Module1 &m, Probe &probe, Clock &clock, StopSignals &stopSignals,
             const agentoptions::Options &options)
{
    Agent agent(m, probe, clock, {options.intervalMinutes, options.metricsFile}, sayLine, wallClock);
    MetricsServer server([&agent] { return agent.metricsText(); });
    if (options.listen)
        if (const std::optional<QString> error = server.listen(options.listen->address, options.listen->port))
            return refuse(QStringLiteral("--listen %1:%2 : %3")
                              .arg(options.listen->address.toString())
                              .arg(options.listen->port)
                              .arg(*error));

    QObject::connect(&stopSignals, &StopSignals::reloadAsked, &agent, &Agent::reload);
    QObject::connect(&stopSignals, &StopSignals::checkAsked, &agent, &Agent::checkNow);
    QObject::connect(&stopSignals, &StopSignals::stopAsked, &app, [&] {
        if (const std::optional<QString> error = agent.stop()) {
            sayLine(*error);
            app.exit(1);
            return;
        }
        app.exit(0);
    });
    if (const std::optional<QString> error = agent.begin())
        return refuse(*error);
    return app.exec();
}

}

int main(int argc, char *argv[])
{
    // Before Qt starts and before the environment is read.
    const probeaccess::Opened opened = probeaccess::takePrivilegedStep();

    QCoreApplication app(argc, argv);
    // The name of the desktop program's data folder (~/.local/share/Sentello).
    QCoreApplication::setApplicationName(QStringLiteral("Sentello"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SENTELLO_VERSION));

    QCommandLineParser parser;
    agentoptions::describe(parser);
    if (!parser.parse(app.arguments()))
        return refuse(parser.errorText());
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    // The help with Qt's own options too, as --help lists it; ends the
    // program, like showHelp.
    if (parser.isSet(QStringLiteral("help-all")))
        parser.process(app.arguments());
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("sentello-agent %s\n", SENTELLO_VERSION);
        return 0;
    }

    // Signals are caught from here on: a stop before the first check still
    // ends the program cleanly.
    // SIGHUP reads the list again and SIGUSR1 checks now, unless they were
    // ignored when the agent started.
    StopSignals stopSignals(StopSignals::Hangup::Reloads);
    if (!stopSignals.watching())
        return refuse(QStringLiteral("impossible d'intercepter les signaux"));

    const agentoptions::Parsed parsed = agentoptions::read(
        parser, qEnvironmentVariable("STATE_DIRECTORY"), datafolder::userFolder());
    if (!parsed.error.isEmpty())
        return refuse(parsed.error);
    const agentoptions::Options &options = parsed.options;

    if (!options.dataDirGiven)
        QDir().mkpath(options.dataDir);   // the desktop program does the same
    if (!QFileInfo(options.dataDir).isDir())
        return refuse(QStringLiteral("le dossier %1 n'existe pas").arg(options.dataDir));
    if (const QString refused = datafolder::refusal(options.dataDir); !refused.isEmpty())
        return refuse(refused);
    Module1 m;
    m.chemin = options.dataDir + u'/';
    hostsload::Loaded loaded = hostsload::load(m.chemin);
    if (!loaded.error.isEmpty())
        return refuse(loaded.error);
    m.tab_ip = std::move(loaded.table);

    SystemClock clock;
    const std::unique_ptr<Probe> probe = probeaccess::makeProbe(opened, clock);
    if (options.once)
        return runOnce(app, m, *probe, clock, stopSignals, options.metricsFile);
    if (!datafolder::canWrite(options.dataDir))
        return refuse(QStringLiteral("impossible d'écrire ips.log dans le dossier %1").arg(options.dataDir));
    return runAgent(app, m, *probe, clock, stopSignals, options);
}
