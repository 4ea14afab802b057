// Linked into every program of a sanitized build. The leak checker needs to
// read the program's own /proc/self/task; a program that changed user
// (setpriv to nobody in the tests) may not be allowed to, and the checker
// would then stop with a fatal error (and ASAN_OPTIONS cannot even be read
// there). Such a program runs without the leak checker; every other check
// stays on.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" const char *__asan_default_options()
{
    // Straight to the kernel: this runs before the sanitizer has set itself up.
    const bool readable = syscall(SYS_faccessat, AT_FDCWD, "/proc/self/task", R_OK | X_OK, 0) == 0;
    return readable ? "" : "detect_leaks=0";
}
