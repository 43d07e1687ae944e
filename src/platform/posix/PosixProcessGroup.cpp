#include "platform/posix/PosixProcessGroup.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/SystemCalls.h"

namespace talmerix {

bool processGroupCanStop() {
    // The child takes no signal meant for the program before it asks.
    sigset_t all;
    sigfillset(&all);
    sigset_t before;
    sigprocmask(SIG_SETMASK, &all, &before);
    const pid_t probe = fork();
    if (probe == 0) {
        signal(SIGTTOU, SIG_DFL);
        raise(SIGTTOU);
        sigset_t stopOnly;
        sigemptyset(&stopOnly);
        sigaddset(&stopOnly, SIGTTOU);
        // Stops here unless the group is orphaned, where the system drops the signal.
        sigprocmask(SIG_UNBLOCK, &stopOnly, nullptr);
        _exit(0);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (probe < 0) {
        return false;
    }
    int status = 0;
    retryingInterrupts([&] { return waitpid(probe, &status, WUNTRACED); });
    const bool stopped = WIFSTOPPED(status);
    if (stopped) {
        kill(probe, SIGKILL);
        retryingInterrupts([&] { return waitpid(probe, &status, 0); });
    }
    return stopped;
}

}  // namespace talmerix
