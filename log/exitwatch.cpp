#include "log/exitwatch.h"

#include "core/sessionbus.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <csignal>
#include <spawn.h>
#include <vector>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
extern char **environ;
#endif

MaybeError ExitWatch::start([[maybe_unused]] const QString &program,
                            [[maybe_unused]] const QStringList &arguments,
                            [[maybe_unused]] QObject *parent, [[maybe_unused]] OnExit onExit)
{
#ifdef Q_OS_UNIX
    QList<QByteArray> words{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        words << QFile::encodeName(argument);
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0)
        return runerror::pathFileAccess();
    // The program starts clean of our signal handling and, like any program
    // started from the desktop, in a session of its own.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef POSIX_SPAWN_SETSID
    flags |= POSIX_SPAWN_SETSID;
#endif
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, flags);
    // Our environment as we were given it.
    std::vector<char *> envp;
    for (char **entry = environ; *entry; ++entry)
        if (!sessionbus::addedEntry(*entry))
            envp.push_back(*entry);
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], nullptr, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    if (failed != 0)
        return runerror::pathFileAccess();
    new ExitWatch(pid, parent, std::move(onExit));
    return std::nullopt;
#else
    return runerror::pathFileAccess();
#endif
}

ExitWatch::ExitWatch(qint64 pid, QObject *parent, OnExit onExit)
    : QObject(parent), pid_(pid), onExit_(std::move(onExit))
{
#if defined(Q_OS_LINUX) && defined(SYS_pidfd_open)
    // The kernel tells when the program ends; no polling.
    pidFd_ = int(::syscall(SYS_pidfd_open, pid_t(pid_), 0));
    if (pidFd_ >= 0) {
        notifier_ = new QSocketNotifier(pidFd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &ExitWatch::check);
        return;
    }
#endif
    // Older kernels: look now and then.
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &ExitWatch::check);
    timer_->start(200);
}

ExitWatch::~ExitWatch()
{
#ifdef Q_OS_UNIX
    if (pidFd_ >= 0)
        ::close(pidFd_);
#endif
}

void ExitWatch::check()
{
#ifdef Q_OS_UNIX
    int status = 0;
    const pid_t done = ::waitpid(pid_t(pid_), &status, WNOHANG);
    if (done == 0)
        return;   // still running
    // Reported once: the watch is over whatever the callback does, and a
    // box it opens must not see this watch fire again.
    if (notifier_)
        notifier_->setEnabled(false);
    if (timer_)
        timer_->stop();
    const OnExit onExit = std::move(onExit_);
    deleteLater();
    if (done == pid_t(pid_) && onExit)
        onExit(!(WIFEXITED(status) && WEXITSTATUS(status) == 0));
#endif
}
