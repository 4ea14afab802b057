/*
 * Finds a runnable program among candidate paths and starts it with posix_spawn, closing every
 * descriptor above 2, blocking no signal and resetting every signal to its default in the child.
 * start consumes the caller's file actions, so each call needs freshly initialised ones.
 */
#include "icmp/child_spawn.h"

#include <QByteArray>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace childspawn {

std::optional<QString> firstExecutable(const QStringList &candidates)
{
    for (const QString &candidate : candidates) {
        const QByteArray path = candidate.toLocal8Bit();
        struct stat info {};
        // stat follows links, so a link to a regular file counts; access checks the permission of
        // the real user.
        if (::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode)
            && ::access(path.constData(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

pid_t start(posix_spawn_file_actions_t &files, char *const argv[], char *const envp[])
{
    // Nothing else of ours: not the window system's connection, not the
    // log, not the sockets kept from start-up.
    posix_spawn_file_actions_addclosefrom_np(&files, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, argv[0], &files, &attributes, argv, envp);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    return failed == 0 ? pid : -1;
}

}
