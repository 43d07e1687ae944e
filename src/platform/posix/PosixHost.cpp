#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/Host.h"
#include "platform/posix/InterpreterLocation.h"
#include "platform/posix/PosixClock.h"
#include "platform/posix/PosixFileSystem.h"
#include "platform/posix/PosixFolderLock.h"
#include "platform/posix/PosixProcessStarter.h"
#include "platform/posix/PosixStandardDescriptors.h"
#include "platform/posix/PosixStandardStreams.h"
#include "platform/posix/PosixTerminal.h"
#include "platform/posix/PosixTerminalGuard.h"

// Not every system's <unistd.h> declares it.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace talmerix {

namespace {

class PosixHost final : public Host {
public:
    PosixHost(int argc, char** argv) {
        if (argc > 1) {
            arguments_.assign(argv + 1, argv + argc);
        }
        ignoreFileSizeSignal();
    }

    std::vector<std::string> arguments() override { return arguments_; }
    std::vector<std::string> environment() override {
        std::vector<std::string> strings;
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
            strings.emplace_back(*entry);
        }
        return strings;
    }
    EnvironmentNames environmentNames() override { return EnvironmentNames::exactCase; }
    std::string fallbackInterpreter() override { return talmerix::fallbackInterpreter(); }
    std::string enterFolder(const std::string& path) override {
        if (::chdir(path.c_str()) == 0) {
            return {};
        }
        return std::strerror(errno);
    }
    std::string currentFolder() override {
        char* const path = ::getcwd(nullptr, 0);
        if (path == nullptr) {
            return {};
        }
        std::string folder(path);
        std::free(path);
        return folder;
    }

    FileSystem& files() override { return files_; }
    FolderLock& folderLock() override { return folderLock_; }
    Clock& clock() override { return clock_; }
    StandardStreams& streams() override { return streams_; }
    Terminal& terminal() override { return terminal_; }
    TerminalGuard& terminalGuard() override { return terminalGuard_; }
    ProcessStarter& processes() override { return processes_; }

private:
    std::vector<std::string> arguments_;
    PosixStandardStreams streams_;
    PosixFileSystem files_;
    PosixFolderLock folderLock_;
    PosixClock clock_;
    PosixTerminal terminal_;
    PosixTerminalGuard terminalGuard_;
    PosixProcessStarter processes_;
};

}  // namespace

std::unique_ptr<Host> makeHost(int argc, char** argv) {
    openClosedStandardDescriptors();
    return std::make_unique<PosixHost>(argc, argv);
}

}  // namespace talmerix
