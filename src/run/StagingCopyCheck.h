#pragma once

#include "platform/FileSystem.h"

namespace talmerix {

// Whether the staging copy on the disk can be trusted, whatever interpreter made it.
enum class StagingCopy {
    // NODELIST.TMP is itself a regular file, no link, of the size NODELIST.BBS has now.
    complete,
    // Anything else; the interpreter's own word is not asked for, and a nodelist that is gone
    // by now proves nothing.
    incomplete,
    // NODELIST.BBS is, or leads through, a symbolic link of another account: what the copy
    // holds may be a file of the running account's that the other account chose.
    nodelistForeignLink,
};
struct StagingCheck {
    StagingCopy copy = StagingCopy::incomplete;
    // Who may read the nodelist of a complete copy: a listing made from it lets no one else.
    ReadPermissions nodelistReaders = everyoneReads;
    AccountNumber nodelistOwner = 0;
};
StagingCheck checkStagingCopy(FileSystem& files);

// Raises "File not found" for the board's nodelist, saying that it is another account's link.
[[noreturn]] void raiseNodelistForeignLink(const FileSystem& files);

}  // namespace talmerix
