#pragma once

#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/EnvironmentNames.h"
#include "platform/FileSystem.h"
#include "platform/ProcessStarter.h"
#include "platform/StandardStreams.h"
#include "platform/Terminal.h"
#include "platform/TerminalGuard.h"

namespace talmerix {

// Everything of the outside world a run uses.
struct RunPlatform {
    FileSystem& files;
    Clock& clock;
    StandardStreams& streams;
    Terminal& terminal;
    TerminalGuard& terminalGuard;
    ProcessStarter& processes;
    std::vector<std::string> environment;  // the program's own, as NAME=value strings
    std::string fallbackInterpreter;       // used when no COMSPEC is set
    EnvironmentNames environmentNames = EnvironmentNames::exactCase;
};

// The whole run: banner, staging copy, conversion of NODELIST.TMP into TALMERIX.BBS, closing
// sequence, and the end of the process. Returns the exit status.
int ConversionRun(RunPlatform platform);

}  // namespace talmerix
