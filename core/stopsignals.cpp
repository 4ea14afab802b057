#include "core/stopsignals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace {

constexpr int watched[] = {SIGTERM, SIGINT, SIGHUP, SIGUSR1};
int pipeEnds[2] = {-1, -1};
struct sigaction previous[std::size(watched)];
bool installed[std::size(watched)] = {};

extern "C" void onStopSignal(int number)
{
    const int saved = errno;
    const char byte = char(number);
    // A full pipe already holds a stop request: this one may be lost.
    (void)!::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

}

StopSignals::StopSignals(Hangup hangup, QObject *parent) : QObject(parent), hangup_(hangup)
{
    if (pipeEnds[0] >= 0 || ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &StopSignals::readPending);
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(watched); ++i) {
        // The window leaves SIGUSR1 as it is.
        if (watched[i] == SIGUSR1 && hangup_ == Hangup::Stops)
            continue;
        struct sigaction current {};
        if (::sigaction(watched[i], nullptr, &current) != 0)
            continue;
        // Someone asked that this one not stop the program; SIGTERM is
        // the shutdown's request and is always taken (see the header).
        if (watched[i] != SIGTERM && current.sa_handler == SIG_IGN)
            continue;
        installed[i] = ::sigaction(watched[i], &action, &previous[i]) == 0;
    }
}

StopSignals::~StopSignals()
{
    if (!notifier_)
        return;
    for (std::size_t i = 0; i < std::size(watched); ++i) {
        if (installed[i])
            ::sigaction(watched[i], &previous[i], nullptr);
        installed[i] = false;
    }
    delete notifier_;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void StopSignals::readPending()
{
    char bytes[16];
    const ssize_t n = ::read(pipeEnds[0], bytes, sizeof bytes);
    if (n <= 0)
        return;
    if (hangup_ == Hangup::Stops) {
        // Several requests in a row are one stop.
        emit stopAsked(int(bytes[n - 1]));
        return;
    }
    // Each request in the order it came; nothing after a stop.
    for (ssize_t i = 0; i < n; ++i) {
        switch (int(bytes[i])) {
        case SIGHUP: emit reloadAsked(); break;
        case SIGUSR1: emit checkAsked(); break;
        default: emit stopAsked(int(bytes[i])); return;
        }
    }
}

#else

StopSignals::StopSignals(Hangup hangup, QObject *parent) : QObject(parent), hangup_(hangup) {}
StopSignals::~StopSignals() = default;
void StopSignals::readPending() {}

#endif
