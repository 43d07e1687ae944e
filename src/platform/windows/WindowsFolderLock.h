#pragma once

#include "platform/FolderLock.h"

namespace talmerix {

// A named mutex made from the folder's identity, its volume and file ID, so every name of
// the folder meets the same lock. The handle is inherited by the programs the run starts: the
// folder stays locked while the process or any of them lives, and the system lets it go when
// the last one ends. Runs on other machines that reach the folder through a share do not see
// it.
class WindowsFolderLock final : public FolderLock {
public:
    WindowsFolderLock() = default;
    ~WindowsFolderLock() override;
    WindowsFolderLock(const WindowsFolderLock&) = delete;
    WindowsFolderLock& operator=(const WindowsFolderLock&) = delete;

    FolderLockResult lockCurrentFolder() override;
    void release() override;

private:
    void* mutex_ = nullptr;
};

}  // namespace talmerix
