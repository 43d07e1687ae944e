#pragma once

#include "platform/FolderLock.h"

namespace talmerix {

// flock on a descriptor of the folder itself, kept open for the rest of the process. Started
// programs inherit the descriptor, and with it the lock, which lasts until the last process
// holding it ends.
class PosixFolderLock final : public FolderLock {
public:
    PosixFolderLock() = default;
    ~PosixFolderLock() override;
    PosixFolderLock(const PosixFolderLock&) = delete;
    PosixFolderLock& operator=(const PosixFolderLock&) = delete;

    FolderLockResult lockCurrentFolder() override;
    void release() override;

private:
    int descriptor_ = -1;
};

}  // namespace talmerix
