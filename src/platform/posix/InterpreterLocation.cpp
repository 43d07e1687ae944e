#include "platform/posix/InterpreterLocation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <string_view>

#include "platform/posix/SystemCalls.h"

namespace talmerix {
namespace {

constexpr std::string_view interpreterName = "talmerix-cmd";
constexpr std::string_view installedBesideBin = "libexec/talmerix";

// The absolute path of the running executable, where the system tells it.
std::optional<std::string> runningExecutable() {
#if defined(__linux__)
    constexpr std::size_t longestPath = 4096;
    std::string target(longestPath, '\0');
    const ssize_t length = readlink("/proc/self/exe", target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
        return std::nullopt;
    }
    target.resize(static_cast<std::size_t>(length));
    return target;
#else
    return std::nullopt;
#endif
}

// A regular file this process may run. A check cut short by a signal is made again, so
// that an interrupted look-up does not pass over the interpreter that is there.
bool runnableFile(const std::string& path) {
    struct stat status {};
    return retryingInterrupts([&] { return stat(path.c_str(), &status); }) == 0 &&
           S_ISREG(status.st_mode) &&
           retryingInterrupts([&] { return access(path.c_str(), X_OK); }) == 0;
}

// The folder that holds what an absolute path names: "/" for a name in the root. Plain string
// work, since the C++ path library would link the stream and locale code into the static
// program: 1.4 MB more and over half the relocations every start pays for.
std::string folderOf(const std::string& path) {
    const std::size_t lastSlash = path.rfind('/');
    return lastSlash == 0 ? std::string("/") : path.substr(0, lastSlash);
}

std::string inFolder(std::string folder, std::string_view name) {
    if (folder.back() != '/') {
        folder += '/';
    }
    return folder.append(name);
}

}  // namespace

std::vector<std::string> interpreterCandidates(const std::optional<std::string>& executable,
                                               const std::string& installedInterpreter) {
    if (!executable || !executable->starts_with('/')) {
        return {installedInterpreter};
    }
    const std::string folder = folderOf(*executable);
    return {inFolder(inFolder(folderOf(folder), installedBesideBin), interpreterName),
            inFolder(folder, interpreterName)};
}

std::string chooseInterpreter(const std::vector<std::string>& candidates) {
    for (const std::string& candidate : candidates) {
        if (runnableFile(candidate)) {
            return candidate;
        }
    }
    return candidates.front();
}

std::string fallbackInterpreter() {
    return chooseInterpreter(
        interpreterCandidates(runningExecutable(), TALMERIX_INSTALLED_INTERPRETER));
}

}  // namespace talmerix
