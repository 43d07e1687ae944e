#pragma once

#include <signal.h>
#include <sys/types.h>

namespace talmerix {

// The signals whose action is to be ignored now.
sigset_t signalsIgnoredNow();

// Starts the program at path with the given argument and environment arrays, its standard
// error on the null device and its standard input and output the caller's. The child gets
// the default action of every signal but those of keptIgnored, which stay ignored, and of
// SIGINT, SIGQUIT and SIGXFSZ whatever keptIgnored says, and starts with no signal blocked. 0
// with the child's id, or the error that kept the program from starting (no child is left).
int startChild(const char* path, char* const* arguments, char* const* environment,
               const sigset_t& keptIgnored, pid_t& child);

}  // namespace talmerix
