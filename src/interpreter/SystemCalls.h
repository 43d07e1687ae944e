#pragma once

#include <cerrno>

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

}  // namespace talmerix
