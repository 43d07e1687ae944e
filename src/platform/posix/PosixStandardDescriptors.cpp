#include "platform/posix/PosixStandardDescriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/posix/SystemCalls.h"

namespace talmerix {
namespace {

constexpr const char* nullDevice = "/dev/null";
constexpr int standardDescriptors = 3;
constexpr int unusableStatus = 255;

bool isClosed(int descriptor) {
    return fcntl(descriptor, F_GETFD) == -1 && errno == EBADF;
}

}  // namespace

void openClosedStandardDescriptors() {
    for (int descriptor = 0; descriptor < standardDescriptors; ++descriptor) {
        if (!isClosed(descriptor)) {
            continue;
        }
        // The lower ones are open by now, so the lowest free number is this one.
        const int opened =
            openRetrying(nullDevice, descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        const int error = errno;
        if (opened != descriptor) {
            // Standard error may still be open when an earlier one was closed.
            if (opened < 0 && descriptor != STDERR_FILENO && !isClosed(STDERR_FILENO)) {
                const std::string line = std::string("talmerix: ") + nullDevice + ": " +
                                         std::strerror(error) + " (for a closed standard stream)\n";
                writeAll(STDERR_FILENO, line);
            }
            _exit(unusableStatus);
        }
    }
}

}  // namespace talmerix
