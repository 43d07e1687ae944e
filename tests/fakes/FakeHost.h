#pragma once

#include <string>
#include <vector>

#include "platform/Host.h"

namespace talmerix {

// A host made of the fakes a test holds; the environment and the fallback interpreter are
// set by the test. A run never asks for the command line, folders or the folder lock.
class FakeHost final : public Host {
public:
    FakeHost(FileSystem& files, Clock& clock, StandardStreams& streams, Terminal& terminal,
             TerminalGuard& guard, ProcessStarter& processes)
        : files_(files),
          clock_(clock),
          streams_(streams),
          terminal_(terminal),
          guard_(guard),
          processes_(processes) {}

    std::vector<std::string> environmentStrings;
    std::string fallback;
    std::string folder = "/srv/bbs";

    std::vector<std::string> arguments() override { return {}; }
    std::vector<std::string> environment() override { return environmentStrings; }
    EnvironmentNames environmentNames() override { return EnvironmentNames::exactCase; }
    std::string fallbackInterpreter() override { return fallback; }
    std::string enterFolder(const std::string&) override { return {}; }
    std::string currentFolder() override { return folder; }

    FileSystem& files() override { return files_; }
    FolderLock& folderLock() override { return folderLock_; }
    Clock& clock() override { return clock_; }
    StandardStreams& streams() override { return streams_; }
    Terminal& terminal() override { return terminal_; }
    TerminalGuard& terminalGuard() override { return guard_; }
    ProcessStarter& processes() override { return processes_; }

private:
    class TakenLock final : public FolderLock {
    public:
        FolderLockResult lockCurrentFolder() override { return {FolderLockOutcome::taken, {}}; }
    };

    FileSystem& files_;
    Clock& clock_;
    StandardStreams& streams_;
    Terminal& terminal_;
    TerminalGuard& guard_;
    ProcessStarter& processes_;
    TakenLock folderLock_;
};

}  // namespace talmerix
