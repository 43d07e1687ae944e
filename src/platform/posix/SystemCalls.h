#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

// The two loops every system call here needs, for both programs. Both are async-signal-safe,
// for the signal handlers that give the terminal back or remove a partial copy.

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

inline int openRetrying(const char* path, int flags, mode_t mode = 0) {
    return retryingInterrupts([&] { return ::open(path, flags, mode); });
}

inline int openRetrying(const std::string& path, int flags, mode_t mode = 0) {
    return openRetrying(path.c_str(), flags, mode);
}

// Writes the bytes, again after each partial write; the count that went. Short of all, errno
// tells why, and is 0 when a write took nothing.
inline std::size_t writeAll(int descriptor, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put = retryingInterrupts(
            [&] { return ::write(descriptor, bytes.data() + written, bytes.size() - written); });
        if (put <= 0) {
            if (put == 0) {
                errno = 0;
            }
            return written;
        }
        written += static_cast<std::size_t>(put);
    }
    return written;
}

}  // namespace talmerix
