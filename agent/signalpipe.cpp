/*
 * Carries four POSIX signals into the Qt event loop through a self-pipe. onSignal writes the
 * signal number as one byte, and a QSocketNotifier on the read end calls readPending, which emits
 * reload, checkNow or stop. The pipe's descriptors live at file scope, so install succeeds once
 * per process.
 */
#include "agent/signalpipe.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int pipeFds[2] = {-1, -1};
constexpr int handled[] = {SIGHUP, SIGTERM, SIGINT, SIGUSR1};

extern "C" void onSignal(int number)
{
    // The handler's write may change errno under the code it interrupted, so errno is put back.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe loses the byte: the same signal is already waiting there.
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

}

SignalPipe::SignalPipe(QObject *parent) : QObject(parent) {}

SignalPipe::~SignalPipe()
{
    if (pipeFds[0] < 0)
        return;
    for (const int number : handled)
        std::signal(number, SIG_DFL);
    notifier_.reset();
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

bool SignalPipe::install()
{
    if (pipeFds[0] >= 0)
        return false;   // one per process
    // Non-blocking, so that a full pipe makes the handler's write fail at once instead of blocking
    // inside the handler. Close-on-exec keeps both ends out of programs the agent starts.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    notifier_ = std::make_unique<QSocketNotifier>(pipeFds[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &SignalPipe::readPending);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : handled)
        if (::sigaction(number, &action, nullptr) != 0)
            return false;
    return true;
}

void SignalPipe::readPending()
{
    unsigned char bytes[64];
    ssize_t n;
    // Reads until the pipe is empty, when read fails for lack of data, so that signals which
    // arrived together are all handled in one wakeup.
    while ((n = ::read(pipeFds[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            switch (bytes[i]) {
            case SIGHUP: emit reload(); break;
            case SIGUSR1: emit checkNow(); break;
            case SIGTERM:
            case SIGINT: emit stop(); return;   // nothing after a stop
            }
        }
    }
}
