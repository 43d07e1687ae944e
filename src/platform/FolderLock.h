#pragma once

#include <string>

namespace talmerix {

enum class FolderLockOutcome {
    taken,          // held until this process and the programs it starts have ended
    heldElsewhere,  // another process holds it
    failed,         // the system could not take it; reason tells why
};

struct FolderLockResult {
    FolderLockOutcome outcome = FolderLockOutcome::failed;
    std::string reason;  // with failed: the system's reason in its own words
};

// An exclusive lock that belongs to a folder, so that one run at a time works in it. It
// leaves nothing in the folder, never waits, and the system releases it when the process and
// the programs it started have ended, in any way.
class FolderLock {
public:
    virtual ~FolderLock() = default;

    // Takes the lock of the current folder.
    virtual FolderLockResult lockCurrentFolder() = 0;
    // Lets the lock go as far as this process holds it; a program it started that still
    // lives keeps the folder locked until it ends.
    virtual void release() = 0;
};

}  // namespace talmerix
