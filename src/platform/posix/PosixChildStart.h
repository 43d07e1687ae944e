#pragma once

#include <sys/types.h>

namespace talmerix {

// Starts the program at path with the given argument and environment arrays, its standard
// error on the null device and its standard input and output the caller's. The child gets
// the default actions of SIGINT, SIGQUIT and SIGXFSZ and of every signal the caller handles,
// keeps the other ignored ones, and starts with no signal blocked. 0 with the child's id, or
// the error that kept the program from starting (no child is left then).
int startChild(const char* path, char* const* arguments, char* const* environment, pid_t& child);

}  // namespace talmerix
