/*
 * Declares the agent's options on a QCommandLineParser and turns what it parsed into an Options
 * value, or into one line of error text. read takes the steps in a fixed order: positional
 * arguments, data folder, interval, metrics file, then --once and --listen. It returns at the
 * first refusal, carrying whatever options were filled by then. Numbers go through digits, which
 * accepts only ASCII decimal digits.
 */
#include "agent/options.h"

#include "core/commandline.h"

#include <QDir>
#include <QFileInfo>

namespace agentoptions {

namespace {

const QString dataDirOption = QStringLiteral("data-dir");
const QString intervalOption = QStringLiteral("interval");
const QString metricsOption = commandline::metricsFileOption();
const QString listenOption = QStringLiteral("listen");
const QString onceOption = QStringLiteral("once");

// Plain decimal digits, nothing else (no sign, no blank, no locale).
std::optional<quint64> digits(const QString &text, quint64 max)
{
    // Ten digits at most keeps the sum below 10^10, far inside quint64, so the loop cannot
    // overflow before the max check.
    if (text.isEmpty() || text.size() > 10)
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : text) {
        // A sign, a blank or any character outside ASCII '0'..'9' makes the whole text fail,
        // including the digits of other scripts.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Worked through: "120" gives 1, then 12, then 120.
        value = value * 10 + quint64(c.unicode() - u'0');
    }
    if (value > max)
        return std::nullopt;
    return value;
}

}

void describe(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "Vérifie à intervalles réguliers que les machines de ips.txt répondent au ping, "
        "sans fenêtre, et note chaque changement dans ips.log."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(QCommandLineOption(
        dataDirOption,
        QStringLiteral("Dossier de ips.txt et ips.log (par défaut $STATE_DIRECTORY, "
                       "sinon le dossier de données de Sentello)."),
        QStringLiteral("dossier")));
    parser.addOption(QCommandLineOption(
        intervalOption,
        QStringLiteral("Minutes entre deux vérifications, de 1 à 32767 (par défaut 3) ; "
                       "la première a lieu au démarrage."),
        QStringLiteral("min")));
    parser.addOption(QCommandLineOption(
        metricsOption,
        QStringLiteral("Après chaque vérification complète, remplace <fichier> par ses résultats "
                       "au format texte de Prometheus."),
        QStringLiteral("fichier")));
    parser.addOption(QCommandLineOption(
        listenOption,
        QStringLiteral("Sert GET /metrics et GET /-/healthy en HTTP sur <adresse:port> "
                       "(boucle locale quand l'adresse est omise : « :9813 »)."),
        QStringLiteral("adresse:port")));
    parser.addOption(QCommandLineOption(
        onceOption,
        QStringLiteral("Une seule vérification, les résultats en tableau sur la sortie standard ; "
                       "code de sortie 0 quand toutes les machines ont répondu, 1 sinon, "
                       "2 pour une erreur d'option ou de fichier.")));
}

std::optional<int> parseInterval(const QString &text)
{
    // Leading zeros pass, so "007" gives 7. "0" is refused below and "32768" is refused by digits.
    const std::optional<quint64> value = digits(text, maxInterval);
    if (!value || *value < 1)
        return std::nullopt;
    return int(*value);
}

std::optional<Listen> parseListen(const QString &text)
{
    QString host;
    QString port = text;
    // The last colon splits host from port, so "[::1]:9813" splits just after the bracket. A text
    // with no colon is all port, with an empty host that means loopback.
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon >= 0) {
        host = text.left(colon);
        port = text.mid(colon + 1);
    }
    const std::optional<quint64> number = digits(port, 65535);
    // Port 0 is refused even though digits accepts it.
    if (!number || *number == 0)
        return std::nullopt;

    Listen listen;
    listen.port = quint16(*number);
    // An empty host or "localhost" gives the IPv4 loopback only.
    if (host.isEmpty() || host == QStringLiteral("localhost")) {
        listen.address = QHostAddress(QHostAddress::LocalHost);
        return listen;
    }
    if (host.startsWith(u'[') && host.endsWith(u']')) {
        host = host.mid(1, host.size() - 2);
        if (!listen.address.setAddress(host) || listen.address.protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
        return listen;
    }
    // An IPv6 address needs its brackets: its own colons would hide the port.
    if (host.contains(u':') || !listen.address.setAddress(host)
        || listen.address.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    // Only the dotted form: "1" or "0x7f.1" would name an address by surprise.
    if (listen.address.toString() != host)
        return std::nullopt;
    return listen;
}

Parsed read(const QCommandLineParser &parser, const QString &stateDirectory,
            const QString &userFolder)
{
    Parsed parsed;
    Options &options = parsed.options;
    // Storing the message and returning the whole Parsed lets each failed check end read in one
    // statement.
    auto refuse = [&parsed](const QString &message) {
        parsed.error = message;
        return parsed;
    };

    // Any positional word is refused, and the message names the first one.
    if (!parser.positionalArguments().isEmpty())
        return refuse(QStringLiteral("argument inattendu : %1").arg(parser.positionalArguments().first()));

    QString folder;
    // Precedence: --data-dir first, then the first entry of $STATE_DIRECTORY, then the user
    // folder. Only the first two set dataDirGiven. For example, "a:b" picks "a".
    if (parser.isSet(dataDirOption)) {
        folder = parser.value(dataDirOption);
        if (folder.isEmpty())
            return refuse(QStringLiteral("--data-dir : il manque le nom du dossier"));
        options.dataDirGiven = true;
    } else if (!stateDirectory.isEmpty()) {
        // systemd lists several folders separated by colons; ours is the first.
        folder = stateDirectory.section(u':', 0, 0);
        options.dataDirGiven = true;
    } else {
        folder = userFolder;
    }
    // Reached by an empty user folder, or by a $STATE_DIRECTORY such as ":b" whose first entry is
    // empty.
    if (folder.isEmpty())
        return refuse(QStringLiteral("aucun dossier de données : donnez --data-dir"));
    // A relative folder is resolved against the working directory and cleaned, so "./data/"
    // becomes absolute with no trailing separator and no "." or ".." parts.
    options.dataDir = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());

    if (parser.isSet(intervalOption)) {
        const std::optional<int> minutes = parseInterval(parser.value(intervalOption));
        if (!minutes)
            return refuse(QStringLiteral("--interval : « %1 » n'est pas un nombre entier de minutes "
                                         "de 1 à 32767")
                              .arg(parser.value(intervalOption)));
        options.intervalMinutes = *minutes;
    }

    // The metrics file's own checks live in commandline::readMetricsFile, and its error ends
    // reading here.
    const commandline::MetricsFileChoice metricsFile = commandline::readMetricsFile(parser);
    if (!metricsFile.error.isEmpty())
        return refuse(metricsFile.error);
    options.metricsFile = metricsFile.path;

    // --once is read before --listen so that the pair is refused whatever value --listen has.
    options.once = parser.isSet(onceOption);
    if (parser.isSet(listenOption)) {
        if (options.once)
            return refuse(QStringLiteral("--listen ne sert à rien avec --once"));
        const std::optional<Listen> listen = parseListen(parser.value(listenOption));
        if (!listen)
            return refuse(QStringLiteral("--listen : « %1 » n'est pas de la forme adresse:port "
                                         "(127.0.0.1:9813, [::1]:9813, :9813)")
                              .arg(parser.value(listenOption)));
        options.listen = listen;
    }
    return parsed;
}

}
