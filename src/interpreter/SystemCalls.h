#pragma once

#include <fcntl.h>

#include <cerrno>
#include <string>

namespace talmerix {

// Makes the call again for as long as a signal interrupts it (-1 with EINTR), so that an
// interruption is never reported as a failure.
template <typename Call>
auto retryingInterrupts(Call call) {
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR) {
            return result;
        }
    }
}

inline int openRetrying(const std::string& path, int flags, mode_t mode = 0) {
    return retryingInterrupts([&] { return open(path.c_str(), flags, mode); });
}

}  // namespace talmerix
