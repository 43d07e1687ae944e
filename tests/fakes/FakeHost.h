#pragma once

#include <string>

#include "platform/Host.h"

namespace talmerix {

// A host made of the fakes a test holds, in `host`; the test sets the environment and the
// fallback interpreter there. The run's folder is /srv/bbs. A run never asks for the command
// line or other folders, and only lets the lock go, which main took.
class FakeHost {
    class TakenLock final : public FolderLock {
    public:
        FolderLockResult lockCurrentFolder() override { return {FolderLockOutcome::taken, {}}; }
        void release() override {}
    };

    TakenLock folderLock_;

public:
    FakeHost(FileSystem& files, Clock& clock, StandardStreams& streams, Terminal& terminal,
             TerminalGuard& guard, ProcessStarter& processes)
        : host{
              .arguments = {},
              .environment = {},
              .environmentNames = EnvironmentNames::exactCase,
              .fallbackInterpreter = [] { return std::string(); },
              .enterFolder = [](const std::string&) { return std::string(); },
              .currentFolder = [] { return std::string("/srv/bbs"); },
              .files = files,
              .folderLock = folderLock_,
              .clock = clock,
              .streams = streams,
              .terminal = terminal,
              .terminalGuard = guard,
              .processes = processes,
          } {}

    Host host;
};

}  // namespace talmerix
