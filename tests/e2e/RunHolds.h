#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <thread>
#include <vector>

#include "fakes/TempFolder.h"

namespace talmerix {

// Holds a whole run while a test looks at it or signals it: the listing's name links to a
// pseudo-terminal whose output is stopped, so the run's first write of the listing,
// mid-listing, waits until the output resumes.
class StoppedListing {
public:
    ~StoppedListing() {
        draining_ = false;
        if (drain_.joinable()) {
            drain_.join();
        }
        for (const int descriptor : {terminal_, reader_}) {
            if (descriptor >= 0) {
                close(descriptor);
            }
        }
    }

    bool place(const TempFolder& folder) {
        reader_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (reader_ < 0 || grantpt(reader_) != 0 || unlockpt(reader_) != 0) {
            return false;
        }
        const char* name = ptsname(reader_);
        terminal_ = name == nullptr ? -1 : open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        std::error_code failed;
        std::filesystem::create_symlink(name, folder / "TALMERIX.BBS", failed);
        return terminal_ >= 0 && !failed && tcflow(terminal_, TCOOFF) == 0;
    }
    void resume() const { tcflow(terminal_, TCOON); }
    // Resumes the output and reads what the run writes at most bytes at a time, with a pause
    // between reads, so that a listing larger than the terminal's buffer goes on slowly.
    void resumeReading(std::size_t bytes, std::chrono::milliseconds pause) {
        resume();
        draining_ = true;
        drain_ = std::thread([this, bytes, pause] {
            std::vector<char> buffer(bytes);
            while (draining_) {
                pollfd request{reader_, POLLIN, 0};
                if (poll(&request, 1, 20) > 0) {
                    const ssize_t got = read(reader_, buffer.data(), bytes);
                    if (got <= 0) {
                        return;
                    }
                    bytesRead_ += static_cast<std::size_t>(got);
                }
                std::this_thread::sleep_for(pause);
            }
        });
    }

    std::size_t bytesRead() const { return bytesRead_; }

private:
    std::atomic<bool> draining_ = false;
    std::atomic<std::size_t> bytesRead_ = 0;
    std::thread drain_;
    int reader_ = -1;
    int terminal_ = -1;
};

}  // namespace talmerix
