#pragma once

#include <memory>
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
// interpreter to fall back on and one object of each platform interface. Made once, first
// thing in main, by the system's own folder of implementations.
class Host {
public:
    virtual ~Host() = default;

    // The command line after the program's own name, as UTF-8.
    virtual std::vector<std::string> arguments() = 0;
    // The program's own environment, one "NAME=value" string each.
    virtual std::vector<std::string> environment() = 0;
    virtual EnvironmentNames environmentNames() = 0;
    // The interpreter used when the environment names none.
    virtual std::string fallbackInterpreter() = 0;
    // Makes the folder at path (UTF-8) the current folder: empty when done, else the
    // system's reason in its own words.
    virtual std::string enterFolder(const std::string& path) = 0;
    // The full path of the current folder, as UTF-8; empty when the system cannot tell.
    virtual std::string currentFolder() = 0;

    virtual FileSystem& files() = 0;
    virtual FolderLock& folderLock() = 0;
    virtual Clock& clock() = 0;
    virtual StandardStreams& streams() = 0;
    virtual Terminal& terminal() = 0;
    virtual TerminalGuard& terminalGuard() = 0;
    virtual ProcessStarter& processes() = 0;
};

// The host of the running process, from main's arguments.
std::unique_ptr<Host> makeHost(int argc, char** argv);

}  // namespace talmerix
