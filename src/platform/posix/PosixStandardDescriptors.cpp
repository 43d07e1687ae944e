#include "platform/posix/PosixStandardDescriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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
        int opened;
        do {
            opened = open(nullDevice, descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        } while (opened < 0 && errno == EINTR);
        if (opened != descriptor) {
            _exit(unusableStatus);
        }
    }
}

}  // namespace talmerix
