#pragma once
// Starting a program of ours (the ping program, sentello-icmp) with nothing
// of this process: no descriptor beyond 0, 1 and 2, every signal at its
// default disposition and none blocked, and the environment the caller names.
#include <QString>
#include <QStringList>
#include <optional>
#include <spawn.h>
#include <sys/types.h>

namespace childspawn {

// The first of the candidates that is a regular file this process may run.
std::optional<QString> firstExecutable(const QStringList &candidates);

// `files` holds the caller's actions for descriptors 0 to 2; every other
// descriptor is closed in the child. Takes `files` over (destroys it). The
// child's pid, or -1 when it could not be started.
pid_t start(posix_spawn_file_actions_t &files, char *const argv[], char *const envp[]);

}
