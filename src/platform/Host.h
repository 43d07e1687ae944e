#pragma once

#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/EnvironmentNames.h"
#include "platform/FileSystem.h"
#include "platform/FolderLock.h"
#include "platform/ProcessStarter.h"
#include "platform/StandardStreams.h"
#include "platform/Terminal.h"
#include "platform/TerminalGuard.h"

namespace talmerix {

// The system the program runs on, as main sees it: the command line, the environment, the
// interpreter to fall back on and one object of each platform interface. Filled in first
// thing in main by the system's own folder of implementations.
struct Host {
    // The command line after the program's own name, as UTF-8.
    std::vector<std::string> arguments;
    // The program's own environment, one "NAME=value" string each.
    std::vector<std::string> environment;
    EnvironmentNames environmentNames;
    // The interpreter used when the environment names none; asked only when a run starts.
    std::string (*fallbackInterpreter)();
    // Makes the folder at path (UTF-8) the current folder: empty when done, else the
    // system's reason in its own words.
    std::string (*enterFolder)(const std::string& path);
    // The full path of the current folder, as UTF-8; empty when the system cannot tell.
    std::string (*currentFolder)();

    FileSystem& files;
    FolderLock& folderLock;
    Clock& clock;
    StandardStreams& streams;
    Terminal& terminal;
    TerminalGuard& terminalGuard;
    ProcessStarter& processes;
};

// Fills in the host of the running process from main's arguments and hands it to program,
// whose status it returns; the objects the host refers to live as long as that call.
int runOnHost(int argc, char** argv, int (*program)(Host& host));

}  // namespace talmerix
