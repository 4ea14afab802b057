#pragma once
// The agent's command line.
#include <QCommandLineParser>
#include <QHostAddress>
#include <QString>
#include <optional>

namespace agentoptions {

inline constexpr int defaultInterval = 3;   // minutes, as the window starts with
inline constexpr int maxInterval = 32767;   // the window's 16-bit counter

struct Listen {
    QHostAddress address;
    quint16 port = 0;
};

struct Options {
    QString dataDir;       // absolute, with no trailing separator
    bool dataDirGiven = false;   // --data-dir or $STATE_DIRECTORY: must exist
    int intervalMinutes = defaultInterval;
    QString metricsFile;   // absolute path, or empty
    std::optional<Listen> listen;
    bool once = false;
};

// Declares the options, --help and --version.
void describe(QCommandLineParser &parser);

struct Parsed {
    Options options;
    QString error;   // one line, empty when the words were understood
};

// Reads the options of a parser that has parsed the command line.
// stateDirectory: $STATE_DIRECTORY (systemd's StateDirectory=), or empty;
// userFolder: the desktop program's data folder, used when neither that
// nor --data-dir is given.
Parsed read(const QCommandLineParser &parser, const QString &stateDirectory,
            const QString &userFolder);

// "1".."32767" only: whole minutes, plain digits.
std::optional<int> parseInterval(const QString &text);
// "ADDR:PORT", "[IPv6]:PORT", ":PORT" or "PORT" (loopback), "localhost:PORT".
std::optional<Listen> parseListen(const QString &text);

}
