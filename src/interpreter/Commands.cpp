#include "interpreter/Commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "interpreter/CommandLine.h"

namespace talmerix {
namespace {

namespace message {
constexpr std::string_view badCommand = "Bad command or file name";
constexpr std::string_view fileNotFound = "File not found";
constexpr std::string_view accessDenied = "Access denied";
constexpr std::string_view parameterCount = "Invalid number of parameters";
constexpr std::string_view copied = "1 file(s) copied";
constexpr std::string_view noneCopied = "0 file(s) copied";
constexpr std::string_view ontoItself = "File cannot be copied onto itself";
constexpr std::string_view creationError = "File creation error";
constexpr std::string_view diskFull = "Insufficient disk space";
constexpr std::string_view copyError = "File copy error";
}  // namespace message

constexpr std::string_view lineEnd = "\r\n";
constexpr std::string_view wildcards = "*?";
constexpr std::size_t copyChunk = 1 << 20;
constexpr mode_t newFileMode = 0666;

bool writeAll(int descriptor, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(descriptor, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool hasWildcard(std::string_view name) {
    return name.find_first_of(wildcards) != std::string_view::npos;
}

// Whether the command got its number of names and none of them has a wildcard, which no
// file matches here; reports why not.
bool namesUsable(const std::vector<std::string>& names, std::size_t expectedCount, int output) {
    if (names.size() != expectedCount) {
        writeMessage(output, message::parameterCount);
        return false;
    }
    for (const std::string& name : names) {
        if (hasWildcard(name)) {
            writeMessage(output, message::fileNotFound);
            return false;
        }
    }
    return true;
}

bool isFolder(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The destination file: inside an existing folder the copy keeps the source's file name.
std::string destinationPath(const std::string& source, const std::string& destination) {
    if (!isFolder(destination)) {
        return destination;
    }
    const std::size_t lastSlash = source.rfind('/');
    const std::string fileName =
        lastSlash == std::string::npos ? source : source.substr(lastSlash + 1);
    return destination + "/" + fileName;
}

bool isSameFile(int sourceDescriptor, const std::string& destination) {
    struct stat sourceStatus {};
    struct stat destinationStatus {};
    return fstat(sourceDescriptor, &sourceStatus) == 0 &&
           stat(destination.c_str(), &destinationStatus) == 0 &&
           sourceStatus.st_dev == destinationStatus.st_dev &&
           sourceStatus.st_ino == destinationStatus.st_ino;
}

bool copyByReadAndWrite(int source, int destination) {
    std::array<char, 64 * 1024> buffer;
    for (;;) {
        const ssize_t count = read(source, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return count == 0;
        }
        if (!writeAll(destination, buffer.data(), static_cast<std::size_t>(count))) {
            return false;
        }
    }
}

// copy_file_range where the kernel supports it for these two files, read and write otherwise.
bool copyBytes(int source, int destination) {
    for (;;) {
        const ssize_t count = copy_file_range(source, nullptr, destination, nullptr, copyChunk, 0);
        if (count == 0) {
            return true;
        }
        if (count > 0 || errno == EINTR) {
            continue;
        }
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
            errno == EBADF) {
            return copyByReadAndWrite(source, destination);
        }
        return false;
    }
}

// Copies into an opened source; the destination is opened only now, so a source that could
// not be opened never touches it.
bool copyOpenedSource(int source, const std::string& sourceName, const std::string& destinationName,
                      int output) {
    const std::string destination = destinationPath(sourceName, destinationName);
    if (isSameFile(source, destination)) {
        writeMessage(output, message::ontoItself);
        writeMessage(output, message::noneCopied);
        return false;
    }
    const int target =
        open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, newFileMode);
    if (target < 0) {
        writeMessage(output, message::creationError);
        writeMessage(output, message::noneCopied);
        return false;
    }
    const bool copiedAll = copyBytes(source, target);
    const int copyFailure = errno;
    const bool closed = close(target) == 0;
    if (!copiedAll || !closed) {
        const int failure = copiedAll ? errno : copyFailure;
        writeMessage(output, failure == ENOSPC ? message::diskFull : message::copyError);
        writeMessage(output, message::noneCopied);
        return false;
    }
    writeMessage(output, message::copied);
    return true;
}

struct NamedCommand {
    std::string_view name;
    bool (*run)(const std::vector<std::string>& names, int output);
};

constexpr std::array<NamedCommand, 3> commands{{
    {"COPY", copyCommand},
    {"DEL", deleteCommand},
    {"ERASE", deleteCommand},
}};

bool runCommandWords(const std::vector<std::string>& words, int output) {
    if (words.empty()) {
        return true;
    }
    for (const NamedCommand& command : commands) {
        if (equalsIgnoringCase(words.front(), command.name)) {
            return command.run(std::vector<std::string>(words.begin() + 1, words.end()), output);
        }
    }
    writeMessage(output, message::badCommand);
    return false;
}

int openRedirection(const OutputRedirection& redirection) {
    const int mode = redirection.append ? O_APPEND : O_TRUNC;
    return open(hostPath(redirection.name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | mode,
                newFileMode);
}

}  // namespace

bool runCommandLine(const CommandLine& line, int standardOutput) {
    if (!line.output) {
        return runCommandWords(line.words, standardOutput);
    }
    const int output = openRedirection(*line.output);
    if (output < 0) {
        writeMessage(standardOutput, message::creationError);
        return false;
    }
    const bool succeeded = runCommandWords(line.words, output);
    close(output);
    return succeeded;
}

bool copyCommand(const std::vector<std::string>& names, int output) {
    if (!namesUsable(names, 2, output)) {
        return false;
    }
    const std::string sourceName = hostPath(names[0]);
    if (isFolder(sourceName)) {
        writeMessage(output, message::fileNotFound);
        return false;
    }
    const int source = open(sourceName.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        writeMessage(output, errno == ENOENT || errno == ENOTDIR ? message::fileNotFound
                                                                 : message::accessDenied);
        return false;
    }
    const bool copied = copyOpenedSource(source, sourceName, hostPath(names[1]), output);
    close(source);
    return copied;
}

bool deleteCommand(const std::vector<std::string>& names, int output) {
    if (!namesUsable(names, 1, output)) {
        return false;
    }
    const std::string& name = names.front();
    if (isNullDevice(name)) {
        writeMessage(output, message::accessDenied);
        return false;
    }
    if (unlink(name.c_str()) != 0) {
        const bool missing = errno == ENOENT || errno == ENOTDIR;
        writeMessage(output, missing ? message::fileNotFound : message::accessDenied);
        return false;
    }
    return true;
}

void writeMessage(int output, std::string_view text) {
    std::string line(text);
    line.append(lineEnd);
    writeAll(output, line.data(), line.size());
}

}  // namespace talmerix
