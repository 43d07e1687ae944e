#include "interpreter/LeftoverCopies.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string_view>

#include "platform/posix/SystemCalls.h"

namespace talmerix {
namespace {

constexpr std::string_view nameMark = ".copy-";

struct SplitPath {
    std::string folder;  // "." for a plain name
    std::string fileName;
};

SplitPath split(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {".", path};
    }
    // For "/x" the part before the slash is empty, so the root is given as "/" explicitly.
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The number that the whole text is, if it is one.
std::optional<long long> wholeNumber(std::string_view text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

// The writer of a partial copy named entry, when entry is one for fileName.
std::optional<pid_t> writerOf(std::string_view entry, const std::string& fileName) {
    // For "b.txt", the entry "b.txt.copy-412-0" leaves "412-0" and gives writer 412;
    // "b.txt.copy-412" has no attempt number and is passed over.
    if (!entry.starts_with(fileName) || !entry.substr(fileName.size()).starts_with(nameMark)) {
        return std::nullopt;
    }
    const std::string_view rest = entry.substr(fileName.size() + nameMark.size());
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || !wholeNumber(rest.substr(dash + 1))) {
        return std::nullopt;
    }
    const std::optional<long long> writer = wholeNumber(rest.substr(0, dash));
    // Zero is refused because kill would take it as the caller's own process group; a number that
    // the cast to pid_t changes would name some other process.
    if (!writer || *writer == 0 || *writer != static_cast<pid_t>(*writer)) {
        return std::nullopt;
    }
    return static_cast<pid_t>(*writer);
}

// Whether the system shows the process as a zombie: ended, only not yet reaped. Where the
// process table cannot be read, a process that exists counts as alive.
bool isZombie(pid_t process) {
    // Plain reads rather than a stream, which would bring the whole stream library into this
    // small static program.
    const int descriptor =
        openRetrying("/proc/" + std::to_string(process) + "/stat", O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    std::string line;
    std::array<char, 512> chunk{};
    for (;;) {
        const ssize_t got =
            retryingInterrupts([&] { return ::read(descriptor, chunk.data(), chunk.size()); });
        if (got <= 0) {
            break;
        }
        line.append(chunk.data(), static_cast<std::size_t>(got));
    }
    close(descriptor);
    // The state follows the command name, which is in parentheses and may hold any byte.
    const std::size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos || nameEnd + 2 >= line.size()) {
        return false;
    }
    const char state = line[nameEnd + 2];
    return state == 'Z' || state == 'X';
}

bool hasEnded(pid_t process) {
    if (process == getpid()) {
        return false;
    }
    // Another account's process exists too, though it refuses the signal (EPERM).
    if (kill(process, 0) != 0 && errno == ESRCH) {
        return true;
    }
    return isZombie(process);
}

// Whether the entry is a regular file of the running account's: in a folder that others can
// write too, a file of that name may be another account's, which no copy of ours left.
bool isOwnFile(int folder, const char* entry) {
    struct stat status {};
    return retryingInterrupts(
               [&] { return fstatat(folder, entry, &status, AT_SYMLINK_NOFOLLOW); }) == 0 &&
           S_ISREG(status.st_mode) && status.st_uid == geteuid();
}

}  // namespace

std::string partialCopyName(const std::string& destination, pid_t writer, int attempt) {
    return destination + std::string(nameMark) + std::to_string(writer) + "-" +
           std::to_string(attempt);
}

void removeLeftoverCopies(const std::string& destination) {
    const SplitPath path = split(destination);
    DIR* const folder = opendir(path.folder.c_str());
    if (folder == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(folder)) {
        const std::optional<pid_t> writer = writerOf(entry->d_name, path.fileName);
        if (writer && hasEnded(*writer) && isOwnFile(dirfd(folder), entry->d_name)) {
            retryingInterrupts([&] { return unlinkat(dirfd(folder), entry->d_name, 0); });
        }
    }
    closedir(folder);
}

}  // namespace talmerix
