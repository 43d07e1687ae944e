#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace talmerix {

enum class StartOutcome {
    ended,          // the program ran and has ended; its exit status is not looked at
    endedBySignal,  // the program ran and was ended by a signal, so it may have stopped halfway
    noMemory,       // the system had too little memory to start it
    failed,         // it could not be started for any other reason
};

// Called during the wait for a started program whenever a signal the caller handles cuts it
// short, such as a continue after a stop: the caller may draw its screen again. It answers
// whether it wants to be called again soon though no signal comes, as a caller continued in the
// background does until it is in the foreground again: fg of a running job sends no signal.
using WaitInterruption = std::function<bool()>;

class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;
    // Starts the program at path with the given argument vector (argument 0 included) and
    // environment, and waits until it has ended. The program's standard error goes to the
    // null device; its standard input and output are the caller's. An empty interruption is
    // not called.
    virtual StartOutcome runAndWait(const std::string& path,
                                    const std::vector<std::string>& arguments,
                                    const std::vector<std::string>& environment,
                                    const WaitInterruption& interruption) = 0;
    // The system's own words for why the last start that gave failed or noMemory could not
    // be made; empty when the system gave none.
    virtual std::string startFailureReason() const = 0;
    // Why the program at path could not work on the file fileName of the current folder, as
    // the reason of a one-line refusal; empty when nothing known stands in the way, as on
    // most systems.
    virtual std::string folderProblem(const std::string& /*path*/, std::string_view /*fileName*/) {
        return {};
    }
};

}  // namespace talmerix
