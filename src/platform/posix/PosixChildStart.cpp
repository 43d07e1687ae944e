#include "platform/posix/PosixChildStart.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include "platform/posix/PosixSignalChain.h"

namespace talmerix {
namespace {

// The signals whose default action the child gets whatever the caller does with them; the
// exec itself puts back the default of those the caller handles.
constexpr int defaultedSignals[] = {SIGINT, SIGQUIT, SIGXFSZ};
constexpr const char* nullDevice = "/dev/null";

class SpawnSettings {
public:
    SpawnSettings() {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&files);
    }
    ~SpawnSettings() {
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t files;
};

}  // namespace

sigset_t signalsIgnoredNow() {
    sigset_t ignored;
    sigemptyset(&ignored);
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
        struct sigaction action {};
        if (sigaction(signalNumber, nullptr, &action) == 0 && isIgnoring(action)) {
            sigaddset(&ignored, signalNumber);
        }
    }
    return ignored;
}

// Every signal is named, for its default or as kept ignored, so that the C library's child
// sets each one where it would first read each one it was not told about.
int startChild(const char* path, char* const* arguments, char* const* environment,
               const sigset_t& keptIgnored, pid_t& child) {
    SpawnSettings settings;
    sigset_t defaults;
    sigfillset(&defaults);
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
        if (sigismember(&keptIgnored, signalNumber) == 1) {
            sigdelset(&defaults, signalNumber);
        }
    }
    for (const int signalNumber : defaultedSignals) {
        sigaddset(&defaults, signalNumber);
    }
    sigset_t noneBlocked;
    sigemptyset(&noneBlocked);
    posix_spawnattr_setsigdefault(&settings.attributes, &defaults);
    posix_spawnattr_setsigmask(&settings.attributes, &noneBlocked);
    posix_spawnattr_setflags(&settings.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // The interpreter's messages go to its standard error, which the command's ">NUL" leaves
    // on the screen the program draws.
    if (const int error = posix_spawn_file_actions_addopen(&settings.files, STDERR_FILENO,
                                                           nullDevice, O_WRONLY, 0);
        error != 0) {
        return error;
    }
    return posix_spawn(&child, path, &settings.files, &settings.attributes, arguments, environment);
}

}  // namespace talmerix
