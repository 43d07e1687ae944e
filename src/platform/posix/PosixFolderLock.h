#pragma once

#include "platform/FolderLock.h"

namespace talmerix {

// flock on a descriptor of the folder itself, kept open for the rest of the process; started
// programs do not inherit it.
class PosixFolderLock final : public FolderLock {
public:
    PosixFolderLock() = default;
    ~PosixFolderLock() override;
    PosixFolderLock(const PosixFolderLock&) = delete;
    PosixFolderLock& operator=(const PosixFolderLock&) = delete;

    FolderLockResult lockCurrentFolder() override;

private:
    int descriptor_ = -1;
};

}  // namespace talmerix
