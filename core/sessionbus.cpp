#include "core/sessionbus.h"

#include <QByteArray>

#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace sessionbus {

static const char variable[] = "DBUS_SESSION_BUS_ADDRESS";
// Understood by libdbus and GDBus as "no bus": a failure, never a launch.
static const char nowhere[] = "disabled:";
static bool added = false;

bool reachable()
{
    if (added)
        return false;
    if (!qEnvironmentVariableIsEmpty(variable))
        return true;   // the address given, whatever it is, is the one to use
#ifdef Q_OS_UNIX
    // Without an address the libraries look for the user's bus here.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return false;
    struct stat st {};
    const QByteArray socket = runtime + "/bus";
    return ::stat(socket.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid();
#else
    return true;   // elsewhere nothing is launched on demand
#endif
}

void neverLaunch()
{
    if (added || reachable())
        return;
    qputenv(variable, nowhere);
    added = true;
}

bool addedEntry(const char *entry)
{
    static const QByteArray ours = QByteArray(variable) + '=' + nowhere;
    return added && entry && std::strcmp(entry, ours.constData()) == 0;
}

}
