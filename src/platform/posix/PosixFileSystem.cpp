#include "platform/posix/PosixFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>

#include "platform/posix/OwnLinkOpen.h"
#include "platform/posix/PosixSignalEndRemoval.h"
#include "platform/posix/SystemCalls.h"

namespace talmerix {

namespace {

// Handles of this file system are descriptors.
int descriptorOf(FileHandle handle) {
    return static_cast<int>(handle);
}

// Linux tells a drive without a medium, or with one of an unknown kind, by codes of its own;
// elsewhere such a drive reports one of the other codes, and these rows match nothing.
#if defined(ENOMEDIUM) && defined(EMEDIUMTYPE)
constexpr int noMediumError = ENOMEDIUM;
constexpr int unknownMediumError = EMEDIUMTYPE;
#else
constexpr int noMediumError = -1;
constexpr int unknownMediumError = -2;
#endif

using ErrorRow = FileErrorRow<int>;

constexpr std::array errorTable{
    ErrorRow{ENOENT, std::nullopt, FileFailure::missing},
    ErrorRow{ENOTDIR, std::nullopt, FileFailure::pathNotFound},
    ErrorRow{EACCES, std::nullopt, FileFailure::accessDenied},
    ErrorRow{EPERM, std::nullopt, FileFailure::accessDenied},
    ErrorRow{EISDIR, std::nullopt, FileFailure::accessDenied},
    ErrorRow{EEXIST, std::nullopt, FileFailure::accessDenied},
    ErrorRow{EAGAIN, std::nullopt, FileFailure::sharingViolation},
    ErrorRow{EWOULDBLOCK, std::nullopt, FileFailure::sharingViolation},
    ErrorRow{EBUSY, std::nullopt, FileFailure::sharingViolation},
    ErrorRow{ETXTBSY, std::nullopt, FileFailure::sharingViolation},
    ErrorRow{EROFS, std::nullopt, FileFailure::writeProtected},
    ErrorRow{EMFILE, std::nullopt, FileFailure::noFreeHandle},
    ErrorRow{ENFILE, std::nullopt, FileFailure::noFreeHandle},
    ErrorRow{ENOSPC, Operation::create, FileFailure::directoryFull},
    ErrorRow{EDQUOT, Operation::create, FileFailure::directoryFull},
    ErrorRow{ENOSPC, std::nullopt, FileFailure::diskFull},
    ErrorRow{EDQUOT, std::nullopt, FileFailure::diskFull},
    ErrorRow{EFBIG, std::nullopt, FileFailure::diskFull},
    ErrorRow{EIO, Operation::write, FileFailure::writeFault},
    ErrorRow{EIO, std::nullopt, FileFailure::diskFailure},
    ErrorRow{ENXIO, std::nullopt, FileFailure::unknownUnit},
    ErrorRow{ENODEV, std::nullopt, FileFailure::unknownUnit},
    ErrorRow{noMediumError, std::nullopt, FileFailure::driveNotReady},
    ErrorRow{unknownMediumError, std::nullopt, FileFailure::unknownMedium},
    ErrorRow{ENOMEM, std::nullopt, FileFailure::noMemory},
};

constexpr mode_t newFileMode = 0666;

// Opens a name only to look at what it is: nothing is read, and no device is woken.
#if defined(O_PATH)
constexpr int lookFlags = O_PATH | O_CLOEXEC;
#else
constexpr int lookFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
#endif

// The folder that would hold name: the current folder for a plain name, the part before
// the last slash otherwise.
std::string folderOf(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : name.substr(0, slash));
}

// 0 when the stat succeeds, its errno otherwise.
int statRetried(const std::string& path, struct stat& status) {
    return retryingInterrupts([&] { return ::stat(path.c_str(), &status); }) == 0 ? 0 : errno;
}

int lstatRetried(const std::string& path, struct stat& status) {
    return retryingInterrupts([&] { return ::lstat(path.c_str(), &status); }) == 0 ? 0 : errno;
}

int fstatRetried(int descriptor, struct stat& status) {
    return retryingInterrupts([&] { return ::fstat(descriptor, &status); }) == 0 ? 0 : errno;
}

FileFailure failureOfName(int error, Operation operation, const std::string& name) {
    const FileFailure failure = fileFailureOf(error, operation);
    if (failure != FileFailure::missing) {
        return failure;
    }
    struct stat status {};
    const int statError = statRetried(folderOf(name), status);
    const bool folderExists = statError == 0 && S_ISDIR(status.st_mode) && status.st_nlink > 0;
    return failureBehindMissing(statError, folderExists, operation);
}

// error gets the errno of a failed open.
FileFailure openWithFlags(std::string_view name, int flags, mode_t mode, Operation operation,
                          FileHandle& handle, int& error) {
    const std::string path(name);
    const int descriptor = openRetrying(path, flags, mode);
    if (descriptor < 0) {
        error = errno;
        return failureOfName(error, operation, path);
    }
    handle = descriptor;
    return FileFailure::none;
}

// Clears O_NONBLOCK again; false with errno set when it cannot.
bool waitsOnWrites(int descriptor) {
    const int flags = retryingInterrupts([&] { return ::fcntl(descriptor, F_GETFL); });
    return flags >= 0 && retryingInterrupts([&] {
                             return ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
                         }) == 0;
}

bool isPipeOrSocket(mode_t mode) {
    return S_ISFIFO(mode) || S_ISSOCK(mode);
}

// O_NOFOLLOW refuses a link in the last part with ELOOP; some systems say EMLINK.
bool isRefusedLink(int error) {
    return error == ELOOP || error == EMLINK;
}

// The calls that say a descriptor cannot be cut; on a regular file that is no device
// failure but a refused write.
FileFailure cutRefusal(int error) {
    if (error == EINVAL || error == EBADF || error == ESPIPE) {
        return FileFailure::accessDenied;
    }
    return fileFailureOf(error, Operation::write);
}

}  // namespace

FileFailure fileFailureOf(int error, Operation operation) {
    return failureInTable(errorTable, error, operation);
}

FileFailure failureBehindMissing(int statError, bool folderExists, Operation operation) {
    if (statError == 0) {
        return folderExists ? FileFailure::missing : FileFailure::pathNotFound;
    }
    if (statError == ENOENT || statError == ENOTDIR) {
        return FileFailure::pathNotFound;
    }
    return fileFailureOf(statError, operation);
}

void ignoreFileSizeSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

FileFailure PosixFileSystem::openForReading(std::string_view name, FileHandle& handle) {
    // Without O_NONBLOCK a FIFO renamed over the name would hold the open until a writer
    // comes; it changes nothing for a regular file.
    failureError_ = 0;
    const std::string path(name);
    const int descriptor =
        openRetrying(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        if (isRefusedLink(errno)) {
            return FileFailure::missing;
        }
        failureError_ = errno;
        // A socket gives ENXIO, which names a missing device.
        struct stat status {};
        if (failureError_ == ENXIO && lstatRetried(path, status) == 0 && S_ISSOCK(status.st_mode)) {
            failureError_ = 0;
            return FileFailure::accessDenied;
        }
        return failureOfName(failureError_, Operation::open, path);
    }
    struct stat status {};
    if (const int error = fstatRetried(descriptor, status); error != 0) {
        ::close(descriptor);
        failureError_ = error;
        return fileFailureOf(error, Operation::open);
    }
    // Only a regular file is read: a FIFO or a device may wait, or never end.
    if (!S_ISREG(status.st_mode)) {
        ::close(descriptor);
        failureError_ = S_ISDIR(status.st_mode) ? EISDIR : 0;
        return FileFailure::accessDenied;
    }
    reading_.opened(descriptor, static_cast<std::uint64_t>(status.st_size));
    handle = descriptor;
    return FileFailure::none;
}

FileFailure PosixFileSystem::openForWriting(std::string_view name, FileHandle& handle) {
    // Without O_NONBLOCK a FIFO would hold the open until a reader comes.
    failureError_ = 0;
    const std::string path(name);
    const OwnLinkOpen opened =
        openThroughOwnLinks(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (opened.foreignLink) {
        return FileFailure::foreignLink;
    }
    if (opened.descriptor < 0) {
        failureError_ = opened.error;
        const FileFailure failure = failureOfName(opened.error, Operation::open, path);
        // A FIFO without a reader, or a socket, gives ENXIO, which names a missing device.
        struct stat status {};
        if (failure == FileFailure::unknownUnit && statRetried(path, status) == 0 &&
            isPipeOrSocket(status.st_mode)) {
            failureError_ = 0;
            return FileFailure::accessDenied;
        }
        return failure;
    }
    const int descriptor = opened.descriptor;
    struct stat status {};
    if (const int error = fstatRetried(descriptor, status); error != 0) {
        ::close(descriptor);
        failureError_ = error;
        return fileFailureOf(error, Operation::open);
    }
    if (isPipeOrSocket(status.st_mode)) {
        ::close(descriptor);
        return FileFailure::accessDenied;
    }
    // A device (a printer) is written with waits, as a file is.
    if (!S_ISREG(status.st_mode) && !waitsOnWrites(descriptor)) {
        failureError_ = errno;
        ::close(descriptor);
        return fileFailureOf(failureError_, Operation::open);
    }
    handle = descriptor;
    return FileFailure::none;
}

FileFailure PosixFileSystem::createFile(std::string_view name, ReadPermissions readers) {
    failureError_ = 0;
    FileHandle created = -1;
    const mode_t mode = (newFileMode & ~everyoneReads) | (readers & everyoneReads);
    const FileFailure failure = openWithFlags(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode,
                                              Operation::create, created, failureError_);
    if (failure != FileFailure::none) {
        return failure;
    }
    return close(created);
}

IoResult PosixFileSystem::read(FileHandle handle, char* buffer, std::size_t capacity) {
    const ssize_t got =
        retryingInterrupts([&] { return ::read(descriptorOf(handle), buffer, capacity); });
    failureError_ = got < 0 ? errno : 0;
    if (got < 0) {
        return IoResult{fileFailureOf(failureError_, Operation::read), 0};
    }
    const auto count = static_cast<std::size_t>(got);
    return IoResult{reading_.afterRead(handle, count, capacity), count};
}

IoResult PosixFileSystem::write(FileHandle handle, const char* data, std::size_t size) {
    const std::size_t written = writeAll(descriptorOf(handle), {data, size});
    failureError_ = written == size ? 0 : errno;
    if (written == size) {
        return IoResult{FileFailure::none, written};
    }
    // A write that takes nothing means the disk is full.
    return IoResult{errno == 0 ? FileFailure::diskFull : fileFailureOf(errno, Operation::write),
                    written};
}

FileFailure PosixFileSystem::truncate(FileHandle handle) {
    failureError_ = 0;
    const int descriptor = descriptorOf(handle);
    struct stat before {};
    if (const int error = fstatRetried(descriptor, before); error != 0) {
        failureError_ = error;
        return fileFailureOf(error, Operation::write);
    }
    // A device, a pipe or a terminal has no length to cut.
    if (!S_ISREG(before.st_mode)) {
        return FileFailure::none;
    }
    if (retryingInterrupts([&] { return ::ftruncate(descriptor, 0); }) != 0) {
        failureError_ = errno;
        return cutRefusal(failureError_);
    }
    // A file system may report success and still keep the bytes.
    struct stat after {};
    if (const int error = fstatRetried(descriptor, after); error != 0) {
        failureError_ = error;
        return fileFailureOf(error, Operation::write);
    }
    return after.st_size == 0 ? FileFailure::none : FileFailure::accessDenied;
}

FileFailure PosixFileSystem::close(FileHandle handle) {
    reading_.closed(handle);
    // On Linux the descriptor is gone even when close reports EINTR, so it is not retried.
    failureError_ = 0;
    if (::close(descriptorOf(handle)) != 0 && errno != EINTR) {
        failureError_ = errno;
        return fileFailureOf(failureError_, Operation::close);
    }
    return FileFailure::none;
}

FileFailure PosixFileSystem::remove(std::string_view name) {
    const std::string path(name);
    failureError_ = 0;
    if (retryingInterrupts([&] { return ::unlink(path.c_str()); }) != 0) {
        failureError_ = errno;
        return failureOfName(failureError_, Operation::remove, path);
    }
    return FileFailure::none;
}

void PosixFileSystem::removeAtSignalEnd(std::string_view name, FileHandle handle) {
    struct stat opened {};
    if (fstat(descriptorOf(handle), &opened) == 0) {
        claimForRemovalAtSignalEnd(name, opened.st_dev, opened.st_ino);
    }
}

void PosixFileSystem::removeOwnFileAtSignalEnd(std::string_view name) {
    claimOwnFileForRemovalAtSignalEnd(name);
}

void PosixFileSystem::keepAtSignalEnd() {
    dropRemovalAtSignalEnd();
}

FileFailure PosixFileSystem::status(std::string_view name, FileStatus& status) {
    const std::string path(name);
    struct stat found {};
    failureError_ = lstatRetried(path, found);
    if (failureError_ != 0) {
        return failureOfName(failureError_, Operation::open, path);
    }
    status.symbolicLink = S_ISLNK(found.st_mode);
    // A link, in the name or on its way, counts only by the owner rule.
    if (status.symbolicLink || path.find('/') != std::string::npos) {
        const OwnLinkOpen opened = openThroughOwnLinks(path, lookFlags);
        if (opened.foreignLink) {
            return FileFailure::foreignLink;
        }
        if (opened.descriptor < 0) {
            failureError_ = opened.error;
            return failureOfName(failureError_, Operation::open, path);
        }
        failureError_ = fstatRetried(opened.descriptor, found);
        ::close(opened.descriptor);
        if (failureError_ != 0) {
            return fileFailureOf(failureError_, Operation::open);
        }
    }
    status.regularFile = S_ISREG(found.st_mode);
    status.size = status.regularFile ? static_cast<std::uint64_t>(found.st_size) : 0;
    status.readers = static_cast<ReadPermissions>(found.st_mode & everyoneReads);
    status.owner = found.st_uid;
    return FileFailure::none;
}

bool PosixFileSystem::ownedByAnotherAccount(FileHandle handle, AccountNumber& owner) {
    struct stat status {};
    if (fstatRetried(descriptorOf(handle), status) != 0 || status.st_uid == geteuid() ||
        status.st_uid == 0) {
        return false;
    }
    owner = status.st_uid;
    return true;
}

std::string PosixFileSystem::lastFailureReason() const {
    return failureError_ != 0 ? std::strerror(failureError_) : std::string();
}

}  // namespace talmerix
