#include "platform/posix/PosixProcessStarter.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/posix/PosixChildStart.h"
#include "platform/posix/PosixSignalForwarding.h"
#include "platform/posix/SystemCalls.h"

namespace talmerix {
namespace {

// The zero-terminated pointer array that exec-style calls expect.
std::vector<char*> pointerArray(const std::vector<std::string>& strings) {
    // The pointers borrow the strings' own storage, so the strings must outlive the array and stay
    // unchanged. Two strings give three entries, the last one null.
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (const std::string& text : strings) {
        pointers.push_back(const_cast<char*>(text.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Ignores SIGINT and SIGQUIT for its lifetime and then puts the previous actions back.
class InterruptsIgnored {
public:
    InterruptsIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGINT, &ignore, &previousInterrupt_);
        sigaction(SIGQUIT, &ignore, &previousQuit_);
    }
    ~InterruptsIgnored() {
        sigaction(SIGINT, &previousInterrupt_, nullptr);
        sigaction(SIGQUIT, &previousQuit_, nullptr);
    }
    InterruptsIgnored(const InterruptsIgnored&) = delete;
    InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;

private:
    struct sigaction previousInterrupt_ {};
    struct sigaction previousQuit_ {};
};

// While the caller asks to be called again without a signal, the wait looks at the program this
// often: soon enough for a screen to come back at once.
constexpr timespec pollPause{0, 20'000'000};

StartOutcome waitForEnd(pid_t child, const WaitInterruption& interruption) {
    int status = 0;
    bool polling = false;
    for (;;) {
        const pid_t ended = waitpid(child, &status, polling ? WNOHANG : 0);
        if (ended == child || (ended < 0 && errno != EINTR)) {
            break;
        }
        if (ended == 0) {
            nanosleep(&pollPause, nullptr);
        }
        polling = interruption && interruption();
    }
    return WIFSIGNALED(status) ? StartOutcome::endedBySignal : StartOutcome::ended;
}

}  // namespace

StartOutcome PosixProcessStarter::runAndWait(const std::string& path,
                                             const std::vector<std::string>& arguments,
                                             const std::vector<std::string>& environment,
                                             const WaitInterruption& interruption) {
    std::vector<char*> argumentPointers = pointerArray(arguments);
    std::vector<char*> environmentPointers = pointerArray(environment);
    if (!keptIgnored_) {
        keptIgnored_ = signalsIgnoredNow();
    }
    const InterruptsIgnored ignored;
    SignalForwarding forwarding;

    pid_t child = 0;
    const int result = startChild(path.c_str(), argumentPointers.data(), environmentPointers.data(),
                                  *keptIgnored_, child);
    failureReason_ = result != 0 ? std::strerror(result) : "";
    if (result == ENOMEM || result == EAGAIN) {
        return StartOutcome::noMemory;
    }
    if (result != 0) {
        return StartOutcome::failed;
    }
    forwarding.passOnTo(child);
    return waitForEnd(child, interruption);
}

}  // namespace talmerix
