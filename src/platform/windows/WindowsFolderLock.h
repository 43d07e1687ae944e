#pragma once

#include "platform/FolderLock.h"

namespace talmerix {

// A named mutex made from the folder's full path, held for the rest of the process; the
// system releases it when the process ends.
class WindowsFolderLock final : public FolderLock {
public:
    WindowsFolderLock() = default;
    ~WindowsFolderLock() override;
    WindowsFolderLock(const WindowsFolderLock&) = delete;
    WindowsFolderLock& operator=(const WindowsFolderLock&) = delete;

    FolderLockResult lockCurrentFolder() override;

private:
    void* mutex_ = nullptr;
};

}  // namespace talmerix
