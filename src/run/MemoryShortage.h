#pragma once

#include "platform/StandardStreams.h"

namespace talmerix {

// What an allocation that finds no memory does, in two phases.

// From the start of the process: there is no run yet to take an error, so it ends the
// process at once with the "Out of memory" report and status 255, without needing memory
// for an exception. The report goes through the C library's standard output until streams
// are given. Called first thing.
void endProcessOnMemoryShortage();
void reportMemoryShortageOn(StandardStreams& streams);

// Once the error trap is armed: it throws std::bad_alloc for the driver to raise as an
// error. Memory set aside here is given back just before, so that the exception and the
// closing sequence still find some; once it is spent, a shortage ends the process as above.
// Does nothing unless endProcessOnMemoryShortage was called.
void raiseOnMemoryShortage();

}  // namespace talmerix
