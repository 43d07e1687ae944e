#include "platform/posix/PosixSignalEndRemoval.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <iterator>

#include "platform/posix/PosixSignalChain.h"

namespace talmerix {

namespace {

constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
constexpr std::size_t endingCount = std::size(endingSignals);
constexpr std::size_t nameRoom = 256;

// Changed only with the ending signals blocked, so a handler never sees half a claim.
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
// deleted, and someone made a new one) is left alone.
void removeThenPassOn(int signalNumber, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    struct stat now {};
    if (claimed != 0 && fstatat(AT_FDCWD, claimedName, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        isClaimedFile(now)) {
        unlink(claimedName);
    }
    errno = savedErrno;
    passOnToAction(signalNumber, info, context, before[placeIn(endingSignals, signalNumber)]);
}

void install() {
    struct sigaction action {};
    action.sa_sigaction = removeThenPassOn;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    action.sa_mask = signalSetOf(endingSignals);
    for (std::size_t index = 0; index < endingCount; ++index) {
        sigaction(endingSignals[index], nullptr, &before[index]);
        if ((before[index].sa_flags & SA_SIGINFO) != 0 || before[index].sa_handler != SIG_IGN) {
            sigaction(endingSignals[index], &action, nullptr);
        }
    }
    installed = true;
}

}  // namespace

namespace {

void claim(std::string_view name, bool byOwner, dev_t device, ino_t inode) {
    if (name.size() >= nameRoom) {
        return;
    }
    const sigset_t held = signalSetOf(endingSignals);
    sigset_t maskBefore;
    sigprocmask(SIG_BLOCK, &held, &maskBefore);
    std::copy(name.begin(), name.end(), claimedName);
    claimedName[name.size()] = '\0';
    claimedByOwner = byOwner;
    claimedDevice = device;
    claimedInode = inode;
    claimed = 1;
    if (!installed) {
        install();
    }
    sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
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
