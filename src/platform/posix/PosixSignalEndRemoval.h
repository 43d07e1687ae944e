#pragma once

#include <sys/types.h>

#include <string_view>

namespace talmerix {

// The one file that a signal ending the process removes on its way out: SIGINT, SIGTERM,
// SIGHUP, SIGQUIT and SIGPIPE first remove it, when its name, relative to the current folder,
// still stands for the file given by device and inode, then take the course they would have
// taken without it. The handlers go in at the first claim and pass each signal on to the action
// found then; a signal ignored stays ignored. One claim per process; a new one replaces it.
void claimForRemovalAtSignalEnd(std::string_view name, dev_t device, ino_t inode);
// The same for a file not made yet: the name is removed when it stands for a regular file
// that the running account owns.
void claimOwnFileForRemovalAtSignalEnd(std::string_view name);
// A signal from now on leaves the file where it is.
void dropRemovalAtSignalEnd();

}  // namespace talmerix
