#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace talmerix {

// Why a file operation failed, in the terms of the program's error tables. The POSIX layer
// maps errno values onto these; the callers map them onto run-time error numbers.
enum class FileFailure {
    none,
    missing,           // no file of that name in its folder
    pathNotFound,      // a folder on the way is missing or is not a folder
    accessDenied,      // access refused for any other reason (read-only, a folder, ...)
    sharingViolation,  // a lock, lease or busy file
    writeProtected,    // read-only medium
    noFreeHandle,      // the process or system has no file handle left
    directoryFull,     // no room for another directory entry while creating
    diskFull,          // the medium took fewer bytes than asked
    writeFault,        // an I/O error while writing
    diskFailure,       // any other I/O failure of a disk
    unknownUnit,       // no such device or unit
    driveNotReady,     // no medium in the drive
    unknownMedium,     // a medium of a kind the system does not know
    noMemory,          // no memory for the file's bookkeeping
    endBeforeSize,     // a read met the end of a file before the size it had when opened
    foreignLink,       // a symbolic link that belongs to another account, not followed
};

// Wide enough for a POSIX descriptor and for a Windows handle alike.
using FileHandle = std::intptr_t;

// Who may read a file, as POSIX read bits: 0400 its owner, 0040 its group, 0004 everyone else.
// A system without such bits reports all three and ignores them.
using ReadPermissions = std::uint16_t;
inline constexpr ReadPermissions everyoneReads = 0444;
inline constexpr ReadPermissions othersRead = 0004;

// An account as the system numbers it (a POSIX user ID); a system without owners says 0.
using AccountNumber = std::uint32_t;

// What a name stands for, links followed, and whether the name itself is a symbolic link.
struct FileStatus {
    bool symbolicLink = false;
    bool regularFile = false;  // false for a folder, a device, a FIFO or a socket
    std::uint64_t size = 0;    // of a regular file
    ReadPermissions readers = everyoneReads;
    AccountNumber owner = 0;
};

struct IoResult {
    FileFailure failure = FileFailure::none;
    std::size_t count = 0;  // bytes actually moved, also when failure is set
};

// The few file operations the program needs. Nothing here throws; every call reports its
// outcome. Names are relative to the current folder.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Opens a regular file, never waiting: anything else (a FIFO, a device, a folder) is
    // refused with accessDenied. It is read up to the size it had when it was opened: a read
    // that meets its end sooner (the file was cut meanwhile) fails with endBeforeSize. A
    // symbolic link is never followed: it counts as no file (missing).
    virtual FileFailure openForReading(std::string_view name, FileHandle& handle) = 0;
    // Opens an existing file for writing only: never creates it, never cuts it, never waits.
    // A FIFO or a socket is refused (accessDenied) before anything is written to it. A
    // symbolic link is written through only when it belongs to the running account or to
    // root; another account's link is refused with foreignLink.
    virtual FileFailure openForWriting(std::string_view name, FileHandle& handle) = 0;
    // Creates a new empty file with normal attributes, readable by no more than readers (the
    // umask may take more away), and closes it again at once.
    virtual FileFailure createFile(std::string_view name, ReadPermissions readers) = 0;
    // A count of 0 with no failure is the physical end of the file.
    virtual IoResult read(FileHandle handle, char* buffer, std::size_t capacity) = 0;
    // Writes all bytes unless the medium stops taking them: a count below size with failure
    // none or diskFull is a short write.
    virtual IoResult write(FileHandle handle, const char* data, std::size_t size) = 0;
    // Cuts the file to length 0; a device or a pipe, which has no length, is left as it is. A
    // regular file that is not empty afterwards is a failure.
    virtual FileFailure truncate(FileHandle handle) = 0;
    // The handle is released whatever the outcome.
    virtual FileFailure close(FileHandle handle) = 0;
    // Deletes the named file (never a folder). No file of that name gives missing, and
    // pathNotFound when a folder on the way is missing; any other refusal is reported as an
    // open would report it (a folder of that name or a read-only file: accessDenied).
    virtual FileFailure remove(std::string_view name) = 0;
    // Looks at what the name stands for without reading it; missing when there is nothing. A
    // symbolic link is followed as openForWriting follows it: another account's link gives
    // foreignLink.
    virtual FileFailure status(std::string_view name, FileStatus& status) = 0;
    // Whether the open file belongs to an account that is neither the running one nor root;
    // owner then gets that account. A system that cannot tell says no.
    virtual bool ownedByAnotherAccount(FileHandle handle, AccountNumber& owner) = 0;
    // The run's own file: from now on a signal that ends the process removes the named file on
    // its way out, as long as the name still stands for the file open as handle now. A later
    // call replaces the claim; where the system cannot tell, nothing is removed.
    virtual void removeAtSignalEnd(std::string_view name, FileHandle handle) = 0;
    // The run's own file to come, before it can be opened: until a claim with a handle
    // replaces this one, such a signal removes the named file when it is a regular file of
    // the running account, no link.
    virtual void removeOwnFileAtSignalEnd(std::string_view name) = 0;
    // From now on such a signal leaves the claimed file where it is.
    virtual void keepAtSignalEnd() = 0;
    // The system's own words for why the last call failed, when it did and the system said;
    // empty otherwise, as for a refusal the file system makes of its own (a FIFO, a file cut
    // short while it is read).
    virtual std::string lastFailureReason() const = 0;
};

}  // namespace talmerix
