#pragma once
// The program's command-line options. With none it runs as it always has.
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

namespace commandline {

struct Options {
    QString metricsFile;   // absolute path, or empty: no metrics file
    bool history = false;  // only the "Historique" window, on the data folder's log
};

// Declares the options, --help and --version on the parser.
void describe(QCommandLineParser &parser);

// The words without the toolkit's own options (-platform offscreen,
// -style=Fusion, -reverse...), as the window system takes them out.
QStringList withoutToolkitOptions(const QStringList &words);

// True when the words ask for --help or --version, which need no display.
bool asksHelpOrVersion(QCommandLineParser &parser, int argc, char *argv[]);

// Prints the help or the version the words ask for and ends the program;
// an unknown option beside them is only warned about.
[[noreturn]] void answerHelpOrVersion(QCommandLineParser &parser, const QStringList &words);

struct Parsed {
    Options options;
    QString error;         // empty when the words can be used
    QStringList warnings;  // options not understood, left aside
};

// Reads the options from a parser that has processed the command line;
// relative paths are taken from the current folder. `words` are those it
// parsed, so that an unknown option is named as it was typed.
Parsed read(const QCommandLineParser &parser, const QStringList &words = {});

// "metrics-file", the window's option and the agent's.
QString metricsFileOption();
// What --metrics-file says: the file as an absolute path (relative to the
// current folder, fixed now: the working folder may be another one later),
// or the error when its name is missing. Both empty when not given.
struct MetricsFileChoice {
    QString path;
    QString error;
};
MetricsFileChoice readMetricsFile(const QCommandLineParser &parser);

// Parses the words (the toolkit's options already taken out) and reads them.
// An unknown option does not keep the program from starting: it becomes a
// warning. A known option used wrongly is an error.
Parsed parse(QCommandLineParser &parser, const QStringList &words);

}
