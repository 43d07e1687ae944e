#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/CommandConsole.h"
#include "errors/RunError.h"
#include "platform/EnvironmentNames.h"
#include "platform/ProcessStarter.h"

namespace talmerix {

// The bytes after "COMSPEC=" of the first environment string that begins with it, compared
// as the system compares environment names and kept byte for byte; none when there is none.
std::optional<std::string> interpreterInEnvironment(const std::vector<std::string>& environment,
                                                    EnvironmentNames names);

// Hands one command line to the command interpreter and waits until the interpreter has
// ended. Only whether the interpreter could be started is judged, never the command's result.
class CommandRunner {
public:
    // The environment is the program's own, one "NAME=value" string each, and must outlive
    // the runner; the fallback
    // interpreter is asked for, and used, only when no string of it begins with "COMSPEC=",
    // compared as the system compares environment names: looking for it on disk costs a run
    // that does not need it.
    CommandRunner(ProcessStarter& starter, CommandConsole& console,
                  const std::vector<std::string>& environment, std::string (*fallbackInterpreter)(),
                  EnvironmentNames names = EnvironmentNames::exactCase);

    // Raises 5 for a text over 124 bytes (before anything happens) or when the interpreter
    // cannot be started, 7 when the system lacks the memory to start it; the error of a
    // failed start names the path tried, whether COMSPEC gave it, and the system's reason.
    // The console is handed over around the command whatever the outcome of the start.
    // Returns how the interpreter ended: ended, or endedBySignal when it may have stopped
    // halfway.
    StartOutcome runCommand(std::string_view commandText);

    // The interpreter that the runner's environment names; the fallback interpreter when it
    // names none.
    std::string interpreterPath() const;

private:
    std::optional<std::string> interpreterFromEnvironment() const;
    // What the error of a failed start names: the path tried, what named it, the reason.
    FailureDetail startFailure(const std::string& path) const;

    ProcessStarter& starter_;
    CommandConsole& console_;
    const std::vector<std::string>& environment_;
    std::string (*fallbackInterpreter_)();
    EnvironmentNames names_;
};

}  // namespace talmerix
