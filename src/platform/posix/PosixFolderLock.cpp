#include "platform/posix/PosixFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace talmerix {

PosixFolderLock::~PosixFolderLock() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

FolderLockResult PosixFolderLock::lockCurrentFolder() {
    int folder;
    do {
        folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (folder < 0 && errno == EINTR);
    if (folder < 0) {
        return FolderLockResult{FolderLockOutcome::failed, std::strerror(errno)};
    }
    int locked;
    do {
        locked = ::flock(folder, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int error = errno;
        ::close(folder);
        if (error == EWOULDBLOCK) {
            return FolderLockResult{FolderLockOutcome::heldElsewhere, {}};
        }
        return FolderLockResult{FolderLockOutcome::failed, std::strerror(error)};
    }
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
    descriptor_ = folder;
    return FolderLockResult{FolderLockOutcome::taken, {}};
}

}  // namespace talmerix
