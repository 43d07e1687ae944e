#pragma once

#include <sys/types.h>

namespace talmerix {

// For the life of the object, SIGTERM, SIGHUP and SIGPIPE are passed on to a started program:
// it gets the same signal and a moment to end, then the signal takes its course here as it
// would have without the program. Until passOnTo() names the program they are held back, so
// that none is lost between its start and the naming. Signals ignored stay ignored.
class SignalForwarding {
public:
    SignalForwarding();
    ~SignalForwarding();
    SignalForwarding(const SignalForwarding&) = delete;
    SignalForwarding& operator=(const SignalForwarding&) = delete;

    void passOnTo(pid_t child);
};

}  // namespace talmerix
