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

// True when the words ask for --help or --version, which need no display.
bool asksHelpOrVersion(QCommandLineParser &parser, int argc, char *argv[]);

struct Parsed {
    Options options;
    QString error;   // empty when the words were understood
};

// Reads the options from a parser that has processed the command line;
// relative paths are taken from the current folder.
Parsed read(const QCommandLineParser &parser);

}
