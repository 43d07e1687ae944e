#include "platform/posix/PosixSignalEndRemoval.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>

#include "platform/posix/PosixSignalChain.h"

namespace talmerix {

namespace {

constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
constexpr std::size_t endingCount = std::size(endingSignals);
constexpr std::size_t nameRoom = 256;

// A handler reads the claim only while claimed is 1, which is set only around a whole one.
char claimedName[nameRoom];
dev_t claimedDevice = 0;
ino_t claimedInode = 0;
// Whether the claim is of whatever regular file of the running account the name stands for.
bool claimedByOwner = false;
volatile std::sig_atomic_t claimed = 0;
struct sigaction before[endingCount];
bool installed = false;

bool isClaimedFile(const struct stat& now) {
    if (claimedByOwner) {
        return S_ISREG(now.st_mode) && now.st_uid == geteuid();
    }
    return now.st_dev == claimedDevice && now.st_ino == claimedInode;
}

// Only async-signal-safe calls. A name that stands for another file now (the run's own was
// deleted, and someone made a new one) is left alone, and so is the file when the signal was
// ignored before: it came in the moment the handler was put in.
void removeThenPassOn(int signalNumber, siginfo_t* info, void* context) {
    const struct sigaction& previous = before[placeIn(endingSignals, signalNumber)];
    const int savedErrno = errno;
    struct stat now {};
    if (claimed != 0 && !isIgnoring(previous) &&
        fstatat(AT_FDCWD, claimedName, &now, AT_SYMLINK_NOFOLLOW) == 0 && isClaimedFile(now)) {
        unlink(claimedName);
    }
    errno = savedErrno;
    passOnToAction(signalNumber, info, context, previous);
}

// Each action is put in and the one before read back in one call; an ignored one goes back.
void install() {
    struct sigaction action {};
    action.sa_sigaction = removeThenPassOn;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    action.sa_mask = signalSetOf(endingSignals);
    for (std::size_t index = 0; index < endingCount; ++index) {
        sigaction(endingSignals[index], &action, &before[index]);
        if (isIgnoring(before[index])) {
            sigaction(endingSignals[index], &before[index], nullptr);
        }
    }
    installed = true;
}

void claim(std::string_view name, bool byOwner, dev_t device, ino_t inode) {
    if (name.size() >= nameRoom) {
        return;
    }
    // A handler that comes meanwhile sees no claim, or the whole new one.
    claimed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::copy(name.begin(), name.end(), claimedName);
    claimedName[name.size()] = '\0';
    claimedByOwner = byOwner;
    claimedDevice = device;
    claimedInode = inode;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    claimed = 1;
    if (!installed) {
        install();
    }
}

}  // namespace

void claimForRemovalAtSignalEnd(std::string_view name, dev_t device, ino_t inode) {
    claim(name, false, device, inode);
}

void claimOwnFileForRemovalAtSignalEnd(std::string_view name) {
    claim(name, true, 0, 0);
}

void dropRemovalAtSignalEnd() {
    claimed = 0;
}

}  // namespace talmerix
