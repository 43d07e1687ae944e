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

std::vector<std::string> environmentStrings() {
    std::vector<std::string> strings;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        strings.emplace_back(*entry);
    }
    return strings;
}

std::string enterFolder(const std::string& path) {
    if (::chdir(path.c_str()) == 0) {
        return {};
    }
    return std::strerror(errno);
}

std::string currentFolder() {
    char* const path = ::getcwd(nullptr, 0);
    if (path == nullptr) {
        return {};
    }
    std::string folder(path);
    std::free(path);
    return folder;
}

}  // namespace

int runOnHost(int argc, char** argv, int (*program)(Host& host)) {
    openClosedStandardDescriptors();
    PosixStandardStreams streams;
    PosixFileSystem files;
    PosixFolderLock folderLock;
    PosixClock clock;
    PosixTerminal terminal;
    PosixTerminalGuard terminalGuard;
    PosixProcessStarter processes;
    ignoreFileSizeSignal();
    Host host{
        .arguments =
            argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{},
        .environment = environmentStrings(),
        .environmentNames = EnvironmentNames::exactCase,
        .fallbackInterpreter = &fallbackInterpreter,
        .enterFolder = &enterFolder,
        .currentFolder = &currentFolder,
        .files = files,
        .folderLock = folderLock,
        .clock = clock,
        .streams = streams,
        .terminal = terminal,
        .terminalGuard = terminalGuard,
        .processes = processes,
    };
    return program(host);
}

}  // namespace talmerix
