#include "platform/posix/InterpreterLocation.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>

#include "platform/posix/SystemCalls.h"

namespace talmerix {
namespace {

constexpr const char* interpreterName = "talmerix-cmd";
constexpr const char* installedBesideBin = "libexec/talmerix";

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
    for (;;) {
        std::error_code error;
        const bool regular = std::filesystem::is_regular_file(path, error);
        if (error == std::errc::interrupted) {
            continue;
        }
        return regular && retryingInterrupts([&] { return access(path.c_str(), X_OK); }) == 0;
    }
}

}  // namespace

std::vector<std::string> interpreterCandidates(const std::optional<std::string>& executable,
                                               const std::string& installedInterpreter) {
    if (!executable || !std::filesystem::path(*executable).is_absolute()) {
        return {installedInterpreter};
    }
    const std::filesystem::path folder = std::filesystem::path(*executable).parent_path();
    return {(folder.parent_path() / installedBesideBin / interpreterName).string(),
            (folder / interpreterName).string()};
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
