#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "interpreter/CommandMessages.h"
#include "interpreter/Commands.h"
#include "interpreter/PartialFile.h"
#include "interpreter/SystemCalls.h"

namespace talmerix {
namespace {

// What a destination name stands for, looked up once.
struct Destination {
    std::string path;
    bool isLink = false;
    std::optional<struct stat> status;  // of what it names, links followed; none when nothing
};

Destination lookUp(std::string path) {
    Destination destination{std::move(path), false, std::nullopt};
    struct stat status {};
    if (retryingInterrupts([&] { return lstat(destination.path.c_str(), &status); }) != 0) {
        return destination;
    }
    destination.isLink = S_ISLNK(status.st_mode);
    if (destination.isLink &&
        retryingInterrupts([&] { return stat(destination.path.c_str(), &status); }) != 0) {
        return destination;
    }
    destination.status = status;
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
// endless device would fill the disk. Reports why not and gives -1.
int openSource(const std::string& name, struct stat& status, int output) {
    const int source = openRetrying(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (source < 0) {
        writeMessage(output, errno == ENOENT || errno == ENOTDIR ? message::fileNotFound
                                                                 : message::accessDenied);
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

bool copyByReadAndWrite(int source, int destination) {
    std::array<char, 64 * 1024> buffer;
    for (;;) {
        const ssize_t count =
            retryingInterrupts([&] { return read(source, buffer.data(), buffer.size()); });
        if (count <= 0) {
            return count == 0;
        }
        if (!writeAll(destination, buffer.data(), static_cast<std::size_t>(count))) {
            return false;
        }
    }
}

// copy_file_range where the kernel supports it for these two files, read and write otherwise.
// copy_file_range also gives 0 where it cannot go on (some file systems, a destination that
// takes nothing), so short of the source's size read tells whether the end has come. A write
// that takes nothing is a full disk. Where the system has no copy_file_range, read and write
// alone.
bool copyBytes(int source, [[maybe_unused]] off_t sourceSize, int destination) {
#if defined(__linux__)
    constexpr std::size_t copyChunk = 1 << 20;
    off_t copied = 0;
    for (;;) {
        const ssize_t count = retryingInterrupts(
            [&] { return copy_file_range(source, nullptr, destination, nullptr, copyChunk, 0); });
        if (count > 0) {
            copied += count;
            continue;
        }
        if (count == 0) {
            return copied >= sourceSize || copyByReadAndWrite(source, destination);
        }
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
            errno == EBADF) {
            return copyByReadAndWrite(source, destination);
        }
        return false;
    }
#else
    return copyByReadAndWrite(source, destination);
#endif
}

void reportNoneCopied(int output, std::string_view why) {
    writeMessage(output, why);
    writeMessage(output, message::noneCopied);
}

void reportCopyFailure(int output, int error) {
    const bool full = error == ENOSPC || error == EDQUOT || error == EFBIG || error == 0;
    reportNoneCopied(output, full ? message::diskFull : message::copyError);
}

// A destination that is no regular file (the null device, a FIFO, a terminal) takes the bytes
// directly: it holds no older content to keep.
bool copyIntoDevice(int source, off_t sourceSize, const std::string& destination, int output) {
    const int target = openRetrying(destination, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (target < 0) {
        reportNoneCopied(output, message::creationError);
        return false;
    }
    const int flags = retryingInterrupts([&] { return fcntl(target, F_GETFL); });
    retryingInterrupts([&] { return fcntl(target, F_SETFL, flags & ~O_NONBLOCK); });
    errno = 0;
    const bool copiedAll = copyBytes(source, sourceSize, target);
    const int error = errno;
    close(target);
    if (!copiedAll) {
        reportCopyFailure(output, error);
        return false;
    }
    writeMessage(output, message::copied);
    return true;
}

// The file a link as destination points to, so the copy replaces that file and the link
// stays; a link that points nowhere is replaced itself.
std::string fileBehind(const Destination& destination) {
    if (!destination.isLink || !destination.status) {
        return destination.path;
    }
    char* resolved = realpath(destination.path.c_str(), nullptr);
    if (resolved == nullptr) {
        return destination.path;
    }
    std::string target(resolved);
    std::free(resolved);
    return target;
}

// Copies into a new file beside the destination, which takes the destination's place only
// when every byte is in it; the older destination, if any, keeps its rights.
bool copyReplacing(int source, off_t sourceSize, const Destination& destination, int output) {
    const std::optional<struct stat>& older = destination.status;
    const std::string target = fileBehind(destination);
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
    if (older) {
        retryingInterrupts([&] { return fchmod(partial.descriptor(), older->st_mode & 07777); });
    }
    errno = 0;
    if (!copyBytes(source, sourceSize, partial.descriptor())) {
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
        return copyIntoDevice(source, sourceStatus.st_size, destination.path, output);
    }
    return copyReplacing(source, sourceStatus.st_size, destination, output);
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
