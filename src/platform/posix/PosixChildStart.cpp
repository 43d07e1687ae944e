#include "platform/posix/PosixChildStart.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#if defined(__linux__)
#include <sched.h>

#include <cstddef>
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALMERIX_ADDRESS_SANITIZER 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define TALMERIX_ADDRESS_SANITIZER 1
#endif
#if defined(TALMERIX_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#endif
#else
#include <spawn.h>
#endif

namespace talmerix {
namespace {

// The signals whose default action the child gets whatever the caller does with them.
constexpr int defaultedSignals[] = {SIGINT, SIGQUIT, SIGXFSZ};

}  // namespace

#if defined(__linux__)
namespace {

// The child runs on the caller's memory until the exec, with every signal blocked: it may
// only make system calls. posix_spawn asks the action of every signal, real-time ones too,
// at about 130 calls a start; this program handles standard signals only.
constexpr int lastStandardSignal = 31;
constexpr std::size_t childStackSize = 32 * 1024;

struct ChildStart {
    const char* path;
    char* const* arguments;
    char* const* environment;
    int error;
};

int runChild(void* data) {
    auto& start = *static_cast<ChildStart*>(data);
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    for (const int signalNumber : defaultedSignals) {
        sigaction(signalNumber, &defaultAction, nullptr);
    }
    for (int signalNumber = 1; signalNumber <= lastStandardSignal; ++signalNumber) {
        if (signalNumber == SIGKILL || signalNumber == SIGSTOP || signalNumber == SIGINT ||
            signalNumber == SIGQUIT || signalNumber == SIGXFSZ) {
            continue;
        }
        // A handler would run on the caller's memory; the exec would reset it anyway.
        struct sigaction action {};
        if (sigaction(signalNumber, nullptr, &action) == 0 &&
            ((action.sa_flags & SA_SIGINFO) != 0 ||
             (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN))) {
            sigaction(signalNumber, &defaultAction, nullptr);
        }
    }
    sigset_t noneBlocked;
    sigemptyset(&noneBlocked);
    sigprocmask(SIG_SETMASK, &noneBlocked, nullptr);
    execve(start.path, start.arguments, start.environment);
    start.error = errno;
    _exit(127);
}

}  // namespace

int startChild(const char* path, char* const* arguments, char* const* environment, pid_t& child) {
    ChildStart start{path, arguments, environment, 0};
    // The caller waits, suspended, until the child has run its exec, so the child's stack
    // may lie in the caller's frame.
    alignas(16) char stack[childStackSize];
    sigset_t all;
    sigfillset(&all);
    sigset_t maskBefore;
    pthread_sigmask(SIG_SETMASK, &all, &maskBefore);
    const pid_t started =
        clone(runChild, stack + childStackSize, CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
    const int cloneError = started < 0 ? errno : 0;
    pthread_sigmask(SIG_SETMASK, &maskBefore, nullptr);
#if defined(TALMERIX_ADDRESS_SANITIZER)
    // The child's frames never returned: their marks would stay on this frame's memory.
    __asan_unpoison_memory_region(stack, sizeof stack);
#endif
    if (started < 0) {
        return cloneError;
    }
    if (start.error != 0) {
        while (waitpid(started, nullptr, 0) < 0 && errno == EINTR) {
        }
        return start.error;
    }
    child = started;
    return 0;
}

#else

int startChild(const char* path, char* const* arguments, char* const* environment, pid_t& child) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signalNumber : defaultedSignals) {
        sigaddset(&defaults, signalNumber);
    }
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t noneBlocked;
    sigemptyset(&noneBlocked);
    posix_spawnattr_setsigmask(&attributes, &noneBlocked);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const int result = posix_spawn(&child, path, nullptr, &attributes, arguments, environment);
    posix_spawnattr_destroy(&attributes);
    return result;
}

#endif

}  // namespace talmerix
