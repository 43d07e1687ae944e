#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "errors/RunError.h"
#include "platform/Clock.h"
#include "platform/StandardStreams.h"

namespace talmerix {

// The one place that decides what follows a run-time error, and the owner of the end of the
// process. The driver catches every RunError at its top level and asks take() whether the
// error goes to the handler (its closing sequence); an error that is not taken ends the run
// through the fatal error report.
class ErrorTrap {
public:
    // What the end of the process needs from the rest of the program.
    struct EndHooks {
        std::function<void()> prepareDirectOutput;  // console: flush, cursor at print position
        std::function<void()> closeAllFiles;        // may raise; the failing file is dropped first
        std::function<void()> restorePlatform;      // terminal settings as found at start
        // console: after a stop and continue, the screen again with the given direct output
        std::function<void(std::string_view)> redrawWithDirectOutput = {};
        // the folder's lock: let go once every file is closed, before any key prompt
        std::function<void()> releaseFolder = {};
    };

    ErrorTrap(StandardStreams& streams, Clock& clock);

    void setEndHooks(EndHooks hooks);

    // Arms the trap with the driver's closing sequence as handler.
    void armTrap();
    bool beingHandled() const { return beingHandled_; }

    // True when the error is taken: the trap is armed, no error is being handled and the
    // number is 1 to 255. The first taken error is kept for the report.
    bool take(const RunError& error);
    const std::optional<RunError>& takenError() const { return takenError_; }

    // Whether the run, having completed its closing sequence, still has to report the error
    // that cut the conversion short: every taken error but "Input past end of file".
    bool conversionCutShort() const;

    // The normal end: files closed, terminal restored, exit status 0.
    int endProgram();

    // The end through the fatal error report, for an error that was not taken or for the
    // error that cut the conversion short. The report names the run's first real failure:
    // the taken error, unless that was the end of the data. Returns the exit status.
    int endWithReport(const RunError& raised);

    // The error of the run's first fatal error report, whose number is the exit status; none
    // after a normal end.
    const std::optional<RunError>& reportedError() const { return firstReported_; }

    // The bytes of the fatal error report for one error.
    static std::string fatalReport(int number, CodePlace place);
    // Exit status of a run that ends through the report of this error.
    static int exitStatusOf(int number);

private:
    void writeReport(const RunError& error);
    int endProcess();
    void showKeyPrompt();

    StandardStreams& streams_;
    Clock& clock_;
    EndHooks hooks_;
    bool armed_ = false;
    bool beingHandled_ = false;
    int lastErrorNumber_ = 0;
    std::optional<RunError> takenError_;
    std::optional<RunError> firstReported_;
    // Everything written past the console, to be drawn again after a stop.
    std::string directOutput_;
};

}  // namespace talmerix
