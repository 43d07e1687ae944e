#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "interpreter/CommandMessages.h"
#include "interpreter/Commands.h"
#include "interpreter/PartialFile.h"
#include "platform/posix/OwnLinkOpen.h"
#include "platform/posix/SystemCalls.h"

namespace talmerix {
namespace {

// What a destination name stands for, looked up once. A symbolic link is never followed:
// the copy replaces the link itself, whatever it names.
struct Destination {
    std::string path;
    std::optional<struct stat> status;  // of the file of that name; none for nothing or a link
};

Destination lookUp(std::string path) {
    Destination destination{std::move(path), std::nullopt};
    struct stat status {};
    if (retryingInterrupts([&] { return lstat(destination.path.c_str(), &status); }) == 0 &&
        !S_ISLNK(status.st_mode)) {
        destination.status = status;
    }
    return destination;
}

// The destination file: inside an existing folder the copy keeps the source's file name.
Destination destinationOf(const std::string& source, const std::string& name) {
    Destination destination = lookUp(name);
    if (!destination.status || !S_ISDIR(destination.status->st_mode)) {
        return destination;
    }
    const std::size_t lastSlash = source.rfind('/');
    const std::string fileName =
        lastSlash == std::string::npos ? source : source.substr(lastSlash + 1);
    return lookUp(name + "/" + fileName);
}

bool isSameFile(const struct stat& source, const std::optional<struct stat>& destination) {
    return destination && source.st_dev == destination->st_dev &&
           source.st_ino == destination->st_ino;
}

// Opens a source that is a regular file. The open does not wait, so a FIFO without a writer
// cannot hang the command, and what is no file (a FIFO, a device, a folder) is refused: an
// endless device would fill the disk. Another account's link is not followed, so it cannot
// have a private file of the running account's copied where it can read it. Reports why not
// and gives -1.
int openSource(const std::string& name, struct stat& status, int output) {
    const OwnLinkOpen opened = openThroughOwnLinks(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int source = opened.descriptor;
    if (source < 0) {
        const bool missing =
            !opened.foreignLink && (opened.error == ENOENT || opened.error == ENOTDIR);
        writeMessage(output, missing ? message::fileNotFound : message::accessDenied);
        return -1;
    }
    if (retryingInterrupts([&] { return fstat(source, &status); }) != 0 ||
        !S_ISREG(status.st_mode)) {
        const bool folder = S_ISDIR(status.st_mode);
        close(source);
        writeMessage(output, folder ? message::fileNotFound : message::accessDenied);
        return -1;
    }
    // O_NONBLOCK stays: it changes nothing for a regular file.
    return source;
}

void reportNoneCopied(int output, std::string_view why) {
    writeMessage(output, why);
    writeMessage(output, message::noneCopied);
}

void reportCopyFailure(int output, int error) {
    const bool full = error == ENOSPC || error == EDQUOT || error == EFBIG || error == 0;
    reportNoneCopied(output, full ? message::diskFull : message::copyError);
}

bool copyByReadAndWrite(int source, int destination, off_t& copied) {
    std::array<char, 64 * 1024> buffer;
    for (;;) {
        const ssize_t count =
            retryingInterrupts([&] { return read(source, buffer.data(), buffer.size()); });
        if (count <= 0) {
            return count == 0;
        }
        const auto size = static_cast<std::size_t>(count);
        if (writeAll(destination, {buffer.data(), size}) != size) {
            return false;
        }
        copied += count;
    }
}

// copy_file_range where the kernel supports it for these two files, read and write otherwise.
// copy_file_range also gives 0 where it cannot go on (some file systems, a destination that
// takes nothing), so short of the source's size read tells whether the end has come. A write
// that takes nothing is a full disk. Where the system has no copy_file_range, read and write
// alone. copied counts the bytes that went over.
bool copyBytes(int source, [[maybe_unused]] off_t sourceSize, int destination, off_t& copied) {
#if defined(__linux__)
    constexpr std::size_t copyChunk = 1 << 20;
    for (;;) {
        const ssize_t count = retryingInterrupts(
            [&] { return copy_file_range(source, nullptr, destination, nullptr, copyChunk, 0); });
        if (count > 0) {
            copied += count;
            continue;
        }
        if (count == 0) {
            return copied >= sourceSize || copyByReadAndWrite(source, destination, copied);
        }
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
            errno == EBADF) {
            return copyByReadAndWrite(source, destination, copied);
        }
        return false;
    }
#else
    return copyByReadAndWrite(source, destination, copied);
#endif
}

bool sameModificationTime(const struct stat& left, const struct stat& right) {
#if defined(__APPLE__)
    return left.st_mtimespec.tv_sec == right.st_mtimespec.tv_sec &&
           left.st_mtimespec.tv_nsec == right.st_mtimespec.tv_nsec;
#else
    return left.st_mtim.tv_sec == right.st_mtim.tv_sec &&
           left.st_mtim.tv_nsec == right.st_mtim.tv_nsec;
#endif
}

// Whether the bytes copied are the source as it was at the start: every byte of its size was
// read, and its size and modification time are still the same, so nobody cut, grew or
// rewrote it meanwhile.
bool sourceUnchanged(int source, const struct stat& atStart, off_t copied) {
    struct stat atEnd {};
    return copied == atStart.st_size &&
           retryingInterrupts([&] { return fstat(source, &atEnd); }) == 0 &&
           atEnd.st_size == atStart.st_size && sameModificationTime(atStart, atEnd);
}

// Copies all of the source, as it was at the start, into target; reports why not.
bool copyWhole(int source, const struct stat& sourceStatus, int target, int output) {
    off_t copied = 0;
    errno = 0;
    if (!copyBytes(source, sourceStatus.st_size, target, copied)) {
        reportCopyFailure(output, errno);
        return false;
    }
    if (!sourceUnchanged(source, sourceStatus, copied)) {
        reportNoneCopied(output, message::sourceChanged);
        return false;
    }
    return true;
}

// A destination that is no regular file (the null device, a FIFO, a terminal) takes the bytes
// directly: it holds no older content to keep.
bool copyIntoDevice(int source, const struct stat& sourceStatus, const std::string& destination,
                    int output) {
    const int target = openRetrying(destination, O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (target < 0) {
        reportNoneCopied(output, message::creationError);
        return false;
    }
    const int flags = retryingInterrupts([&] { return fcntl(target, F_GETFL); });
    retryingInterrupts([&] { return fcntl(target, F_SETFL, flags & ~O_NONBLOCK); });
    const bool copiedAll = copyWhole(source, sourceStatus, target, output);
    close(target);
    if (copiedAll) {
        writeMessage(output, message::copied);
    }
    return copiedAll;
}

// The process's umask, which a new file's rights go through as an open's would.
mode_t currentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// The rights of the copy: the source's, through the umask, and never wider than those of the
// file it replaces.
mode_t copyRights(const struct stat& source, const std::optional<struct stat>& older) {
    mode_t rights = source.st_mode & 0777 & ~currentUmask();
    if (older) {
        rights &= older->st_mode;
    }
    return rights;
}

// Copies into a new file beside the destination, which takes the destination's place only
// when every byte is in it. The new file stays readable by its owner only until then.
bool copyReplacing(int source, const struct stat& sourceStatus, const Destination& destination,
                   int output) {
    const std::optional<struct stat>& older = destination.status;
    const std::string& target = destination.path;
    if (older && retryingInterrupts(
                     [&] { return faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS); }) != 0) {
        reportNoneCopied(output, message::creationError);
        return false;
    }
    PartialFile partial;
    if (!partial.create(target)) {
        reportNoneCopied(output, message::creationError);
        return false;
    }
    if (!copyWhole(source, sourceStatus, partial.descriptor(), output)) {
        return false;
    }
    const mode_t rights = copyRights(sourceStatus, older);
    if (retryingInterrupts([&] { return fchmod(partial.descriptor(), rights); }) != 0) {
        reportCopyFailure(output, errno);
        return false;
    }
    if (!partial.replaceDestination()) {
        reportCopyFailure(output, errno);
        return false;
    }
    writeMessage(output, message::copied);
    return true;
}

// Copies from an opened source; the destination is looked at only now, so a source that
// could not be opened never touches it.
bool copyOpenedSource(int source, const struct stat& sourceStatus, const std::string& sourceName,
                      const std::string& destinationName, int output) {
    const Destination destination = destinationOf(sourceName, destinationName);
    if (isSameFile(sourceStatus, destination.status)) {
        reportNoneCopied(output, message::ontoItself);
        return false;
    }
    if (destination.status && !S_ISREG(destination.status->st_mode)) {
        return copyIntoDevice(source, sourceStatus, destination.path, output);
    }
    return copyReplacing(source, sourceStatus, destination, output);
}

}  // namespace

bool copyCommand(const std::vector<std::string>& names, int output) {
    if (!namesUsable(names, 2, output)) {
        return false;
    }
    const std::string sourceName = hostPath(names[0]);
    struct stat sourceStatus {};
    const int source = openSource(sourceName, sourceStatus, output);
    if (source < 0) {
        return false;
    }
    const bool copied =
        copyOpenedSource(source, sourceStatus, sourceName, hostPath(names[1]), output);
    close(source);
    return copied;
}

}  // namespace talmerix
