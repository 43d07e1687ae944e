#pragma once

#include <sys/resource.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace talmerix {

// One start of a built program: no shell, standard input from /dev/null, standard output
// into an unnamed in-memory file, standard error shared with the test, no other descriptor.
struct ProgramRequest {
    std::filesystem::path program;
    std::filesystem::path folder;          // the program's current folder
    std::vector<std::string> environment;  // the whole environment, "NAME=value" each
    std::optional<rlim_t> fileSizeLimit;   // RLIMIT_FSIZE in bytes; SIGXFSZ is then ignored
    // RLIMIT_NOFILE's soft limit; the hard one stays, so a started program may raise it again.
    std::optional<rlim_t> openFileLimit;
};

struct ProgramResult {
    bool exited = false;   // false: ended by a signal, killed after the time limit, or not started
    int exitStatus = -1;   // when exited
    int endingSignal = 0;  // when ended by a signal
    std::string output;    // all the program wrote to standard output
    long peakResidentKilobytes = 0;
};

ProgramResult runProgram(const ProgramRequest& request);

// The talmerix program with COMSPEC naming the interpreter built beside it.
ProgramRequest talmerixRequest(const std::filesystem::path& folder);
std::string interpreterSetting();

}  // namespace talmerix
