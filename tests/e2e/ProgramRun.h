#pragma once

#include <sys/resource.h>

#include <sys/types.h>
#include <termios.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"

namespace talmerix {

// One start of a built program: no shell, standard input from /dev/null, standard output
// into an unnamed in-memory file, standard error shared with the test, no other descriptor.
struct ProgramRequest {
    std::filesystem::path program;
    std::vector<std::string> arguments;    // after the program's name
    std::filesystem::path folder;          // the program's current folder
    std::vector<std::string> environment;  // the whole environment, "NAME=value" each
    std::optional<rlim_t> fileSizeLimit;   // RLIMIT_FSIZE in bytes; SIGXFSZ is then ignored
    // RLIMIT_NOFILE's soft limit; the hard one stays, so a started program may raise it again.
    std::optional<rlim_t> openFileLimit;
    std::optional<rlim_t> addressSpaceLimit;  // RLIMIT_AS in bytes
    std::vector<int> closedDescriptors;       // of 0, 1 and 2: closed before the start
    bool captureErrorOutput = false;          // standard error into errorOutput
    // Standard input and output on a new pseudo-terminal in raw mode, the program's
    // controlling terminal; what it writes there is the output.
    bool outputOnTerminal = false;
    // With outputOnTerminal: line editing, echo and signal keys left on as a shell has them.
    bool terminalCooked = false;
    // With outputOnTerminal: the window size the program finds, columns by rows.
    std::optional<std::pair<unsigned short, unsigned short>> terminalSize;
    // With outputOnTerminal: called with all terminal output so far whenever more arrives, with
    // the program's process id and the terminal's reading end, to answer or signal it.
    std::function<void(const std::string& output, pid_t program, int terminal)> onTerminalOutput;
    bool withoutProc = false;  // an empty /proc, in a mount namespace of its own
    // The account the program runs as, user and group, with no other groups; needs root.
    std::optional<std::pair<uid_t, gid_t>> account;
};

struct ProgramResult {
    bool exited = false;   // false: ended by a signal, killed after the time limit, or not started
    int exitStatus = -1;   // when exited
    int endingSignal = 0;  // when ended by a signal
    std::string output;    // all the program wrote to standard output
    std::string errorOutput;  // all it wrote to standard error, when captured
    long peakResidentKilobytes = 0;
    // With outputOnTerminal: whether the terminal's settings at the end equal those at start.
    bool terminalSettingsKept = false;
};

// Runs the program to its end. Unless the request's environment sets TZ, the program gets a
// time zone in which it was about noon when this test program first ran one, so that no run
// of a test sees the date change; runDate() is the date there.
ProgramResult runProgram(const ProgramRequest& request);
CalendarDate runDate();

// Whether this system lets a test run a program with /proc hidden (needs the right to make a
// mount namespace).
bool canHideProc();

// The talmerix program with COMSPEC naming the interpreter built beside it.
ProgramRequest talmerixRequest(const std::filesystem::path& folder);
std::string interpreterSetting();

}  // namespace talmerix
