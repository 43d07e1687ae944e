#include "platform/posix/PosixFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/posix/SystemCalls.h"

namespace talmerix {
namespace {

// The lock is taken on a descriptor that reading the folder gives.
std::string openFailureReason(int error) {
    const std::string reason = std::strerror(error);
    return error == EACCES ? reason + " (the folder must be readable)" : reason;
}

}  // namespace

PosixFolderLock::~PosixFolderLock() {
    release();
}

// Only the descriptor goes, never LOCK_UN, which would take the lock from a started program
// that shares it too.
void PosixFolderLock::release() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
}

FolderLockResult PosixFolderLock::lockCurrentFolder() {
    // Not closed on exec: the interpreter holds the lock with the run, so the folder stays
    // locked while any of the run's work goes on, even when the run itself is killed.
    const int folder = openRetrying(".", O_RDONLY | O_DIRECTORY);
    if (folder < 0) {
        return FolderLockResult{FolderLockOutcome::failed, openFailureReason(errno)};
    }
    if (retryingInterrupts([&] { return ::flock(folder, LOCK_EX | LOCK_NB); }) != 0) {
        const int error = errno;
        ::close(folder);
        if (error == EWOULDBLOCK) {
            return FolderLockResult{FolderLockOutcome::heldElsewhere, {}};
        }
        return FolderLockResult{FolderLockOutcome::failed, std::strerror(error)};
    }
    release();
    descriptor_ = folder;
    return FolderLockResult{FolderLockOutcome::taken, {}};
}

}  // namespace talmerix
