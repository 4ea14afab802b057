/*
 * Declares the program's options and French help texts on a QCommandLineParser, and turns a parse
 * into Options, an error and warnings. The words first pass through withoutToolkitOptions, which
 * drops the toolkit's own switches so the parser never reports them. asksHelpOrVersion parses only
 * to see whether help or version is wanted; answerHelpOrVersion then prints one and exits. parse
 * runs the parser and hands over to read, which takes the metrics path from readMetricsFile and
 * names unknown options as they were typed.
 */
#include "core/commandline.h"

#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace commandline {

QString metricsFileOption()
{
    return QStringLiteral("metrics-file");
}

// An unset option leaves both fields empty. A given but empty value, as in --metrics-file=, is an
// error. Any other value is made absolute against the current folder.
MetricsFileChoice readMetricsFile(const QCommandLineParser &parser)
{
    MetricsFileChoice choice;
    if (!parser.isSet(metricsFileOption()))
        return choice;
    const QString path = parser.value(metricsFileOption());
    if (path.isEmpty())
        choice.error = QStringLiteral("--metrics-file : il manque le nom du fichier");
    else
        choice.path = QFileInfo(path).absoluteFilePath();
    return choice;
}

// Built once at static initialisation, so describe and read use the same name that readMetricsFile
// looks up.
static const QString metricsOption = metricsFileOption();
static const QString historyOption = QStringLiteral("history");

void describe(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Surveille si les machines d'un réseau local répondent au ping."));
    // Help and version of our own: the toolkit's describe themselves in
    // English.
    parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")},
                                        QStringLiteral("Affiche cette aide.")));
    QCommandLineOption helpAll(QStringLiteral("help-all"), QStringLiteral("Affiche cette aide."));
    helpAll.setFlags(QCommandLineOption::HiddenFromHelp);   // the same help: ours has no other options
    parser.addOption(helpAll);
    parser.addOption(QCommandLineOption({QStringLiteral("v"), QStringLiteral("version")},
                                        QStringLiteral("Affiche la version du programme.")));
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

QStringList withoutToolkitOptions(const QStringList &words)
{
    // The standard options of QGuiApplication, QApplication and the X11
    // window system, with one dash or two.
    static const QStringList withValue{
        QStringLiteral("platform"),      QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"), QStringLiteral("plugin"),
        QStringLiteral("qwindowgeometry"), QStringLiteral("geometry"),
        QStringLiteral("qwindowtitle"),  QStringLiteral("title"),
        QStringLiteral("qwindowicon"),   QStringLiteral("icon"),
        QStringLiteral("session"),       QStringLiteral("display"),
        QStringLiteral("name"),          QStringLiteral("style"),
        QStringLiteral("stylesheet")};
    static const QStringList alone{QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                   QStringLiteral("sync"), QStringLiteral("testability"),
                                   QStringLiteral("nograb"), QStringLiteral("dograb")};
    static const QStringList joined{QStringLiteral("style="), QStringLiteral("stylesheet="),
                                    QStringLiteral("qmljsdebugger=")};
    QStringList kept;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString &word = words[i];
        // The first word is the program name and is always kept, and words without a leading dash
        // are plain arguments. A lone "--" after the first word ends option handling.
        if (i == 0 || !word.startsWith(u'-') || word == QLatin1String("--")) {
            kept << word;
            if (word == QLatin1String("--") && i > 0) {
                kept << words.mid(i + 1);   // the rest is no option at all
                break;
            }
            continue;
        }
        // One or two leading dashes are stripped, so -platform and --platform both become platform
        // and each list needs a single entry.
        const QString name = word.mid(word.startsWith(QLatin1String("--")) ? 2 : 1);
        // Example: "-platform offscreen" drops both words; when the option is the last word, the
        // increment simply ends the loop.
        if (withValue.contains(name)) {
            ++i;   // its value goes with it
            continue;
        }
        if (alone.contains(name))
            continue;
        // Joined forms such as -style=Fusion are dropped by prefix, while -style followed by a
        // separate value is caught by withValue above.
        if (std::any_of(joined.begin(), joined.end(),
                        [&](const QString &prefix) { return name.startsWith(prefix); }))
            continue;
        kept << word;
    }
    return kept;
}

bool asksHelpOrVersion(QCommandLineParser &parser, int argc, char *argv[])
{
    QStringList words;
    for (int i = 0; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    // An unknown word beside them does not matter here: only whether help or
    // version is set.
    (void)parser.parse(withoutToolkitOptions(words));
    return parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))
        || parser.isSet(QStringLiteral("version"));
}

// The option as the user typed it: the parser keeps only its name, and
// "--x" is no "-x". Its value, joined by "=", is left out.
static QString asTyped(const QString &name, const QStringList &words)
{
    for (const QString &word : words) {
        if (word == QLatin1String("--"))
            break;
        // Only the part before any "=" is compared, so "--metrics-file=x" matches metrics-file.
        // One dash must be followed directly by the name, which keeps "--x" and "-x" apart.
        const QString option = word.section(u'=', 0, 0);
        if ((option.startsWith(QLatin1String("--")) && option.mid(2) == name)
            || (option.startsWith(u'-') && !option.startsWith(QLatin1String("--")) && option.mid(1) == name))
            return option;
    }
    // The name is not among the words: a one-letter name gets one dash, a longer name two.
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

static QString unknownOptionsWarning(const QStringList &names, const QStringList &words)
{
    QStringList written;
    for (const QString &name : names)
        written << asTyped(name, words);
    // One name gets the singular text and several get the plural, joined by a comma and a space,
    // as in "Options inconnues ignorées : --foo, -b".
    return (names.size() == 1 ? QStringLiteral("Option inconnue ignorée : ")
                              : QStringLiteral("Options inconnues ignorées : "))
        + written.join(QStringLiteral(", "));
}

void answerHelpOrVersion(QCommandLineParser &parser, const QStringList &words)
{
    // The words are filtered before this parse so that a toolkit option such as -platform is not
    // reported as unknown.
    const QStringList own = withoutToolkitOptions(words);
    if (!parser.parse(own) && parser.unknownOptionNames().isEmpty()) {
        // A known option used wrongly ("--version=1").
        std::fprintf(stderr, "%s\n", parser.errorText().toLocal8Bit().constData());
        std::exit(1);
    }
    if (!parser.unknownOptionNames().isEmpty())
        std::fprintf(stderr, "%s\n",
                     unknownOptionsWarning(parser.unknownOptionNames(), own).toLocal8Bit().constData());
    // showVersion ends the program itself, so showHelp is reached only when version is not set,
    // and it exits with status 0.
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    parser.showHelp(0);
}

Parsed read(const QCommandLineParser &parser, const QStringList &words)
{
    Parsed parsed;
    parsed.options.history = parser.isSet(historyOption);
    const MetricsFileChoice metricsFile = readMetricsFile(parser);
    parsed.options.metricsFile = metricsFile.path;
    parsed.error = metricsFile.error;
    // The words serve only to name unknown options as typed. With the default empty list, each is
    // written with one or two dashes according to its length.
    if (!parser.unknownOptionNames().isEmpty())
        parsed.warnings << unknownOptionsWarning(parser.unknownOptionNames(), words);
    return parsed;
}

Parsed parse(QCommandLineParser &parser, const QStringList &words)
{
    // A failure with every option known is a known option used wrongly (a
    // value given to --version); with unknown ones, those are the failure
    // and are left aside.
    if (!parser.parse(words) && parser.unknownOptionNames().isEmpty()) {
        // Only the error is filled here: the options keep their defaults and no warnings are
        // listed.
        Parsed parsed;
        parsed.error = parser.errorText();
        return parsed;
    }
    return read(parser, words);
}

}
