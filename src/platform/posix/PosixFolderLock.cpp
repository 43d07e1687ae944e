/*
 * Takes an exclusive flock on the current folder without waiting. The lock lives as long as the
 * descriptor stays open, so the object keeps it until a later lock replaces it or the destructor
 * closes it.
 */
#include "platform/posix/PosixFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/SystemCalls.h"

namespace talmerix {

PosixFolderLock::~PosixFolderLock() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

FolderLockResult PosixFolderLock::lockCurrentFolder() {
    const int folder = openRetrying(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return FolderLockResult{FolderLockOutcome::failed, std::strerror(errno)};
    }
    if (retryingInterrupts([&] { return ::flock(folder, LOCK_EX | LOCK_NB); }) != 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(folder);
        if (error == EWOULDBLOCK) {
            return FolderLockResult{FolderLockOutcome::heldElsewhere, {}};
        }
        return FolderLockResult{FolderLockOutcome::failed, std::strerror(error)};
    }
    // The earlier descriptor is closed only after the new lock is taken, so a failed call leaves
    // an earlier lock held.
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
    descriptor_ = folder;
    return FolderLockResult{FolderLockOutcome::taken, {}};
}

}  // namespace talmerix
