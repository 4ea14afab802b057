#include "core/commandline.h"

#include <QFileInfo>

namespace commandline {

static const QString metricsOption = QStringLiteral("metrics-file");
static const QString historyOption = QStringLiteral("history");

void describe(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Surveille si les machines d'un réseau local répondent au ping."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(QCommandLineOption(
        metricsOption,
        QStringLiteral("Après chaque vérification complète, remplace <fichier> par ses résultats "
                       "au format texte de Prometheus (collecteur textfile de node_exporter)."),
        QStringLiteral("fichier")));
    parser.addOption(QCommandLineOption(
        historyOption,
        QStringLiteral("Ouvre seulement la fenêtre « Historique » sur le journal du dossier de "
                       "données : aucune vérification, aucun fichier écrit.")));
}

bool asksHelpOrVersion(QCommandLineParser &parser, int argc, char *argv[])
{
    QStringList words;
    for (int i = 0; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    // Words the window system would take out are unknown here; what matters
    // is only whether help or version is set.
    (void)parser.parse(words);
    return parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))
        || parser.isSet(QStringLiteral("version"));
}

Parsed read(const QCommandLineParser &parser)
{
    Parsed parsed;
    parsed.options.history = parser.isSet(historyOption);
    if (parser.isSet(metricsOption)) {
        const QString path = parser.value(metricsOption);
        if (path.isEmpty())
            parsed.error = QStringLiteral("--metrics-file : il manque le nom du fichier");
        else
            // Fixed now: the working folder may be another one later.
            parsed.options.metricsFile = QFileInfo(path).absoluteFilePath();
    }
    return parsed;
}

}
