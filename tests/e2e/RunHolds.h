#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string_view>
#include <thread>

#include "fakes/TempFolder.h"

namespace talmerix {

// Ways to hold a whole run at a chosen point while a test looks at it or signals it. The
// staging file is a complete, regular copy, so the run converts it once released.

// The body of an interpreter script for StagingLease: the copy, then a wait for the lease.
inline constexpr std::string_view copyThenAwaitLease =
    "case \"$2\" in COPY*) cp NODELIST.BBS NODELIST.TMP; : > copied; "
    "while [ ! -e leased ]; do sleep 0.01; done; exit ;; esac";

// A lease on the staging file: the run's open of it waits until the lease goes.
class StagingLease {
public:
    StagingLease() { signal(SIGIO, SIG_IGN); }  // the lease's break notice
    ~StagingLease() { release(); }
    StagingLease(const StagingLease&) = delete;
    StagingLease& operator=(const StagingLease&) = delete;

    // Once the script's copy is there; false when it could not be leased.
    bool take(const TempFolder& folder) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!folder.exists("copied")) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        descriptor_ = open((folder / "NODELIST.TMP").c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor_ < 0 || fcntl(descriptor_, F_SETLEASE, F_WRLCK) != 0) {
            return false;
        }
        folder.writeFile("leased", "");
        return true;
    }
    void release() {
        if (descriptor_ >= 0) {
            fcntl(descriptor_, F_SETLEASE, F_UNLCK);
            close(descriptor_);
            descriptor_ = -1;
        }
    }

private:
    int descriptor_ = -1;
};

// The listing's name links to a pseudo-terminal whose output is stopped, so the run's first
// write of the listing, mid-listing, waits until the output resumes.
class StoppedListing {
public:
    ~StoppedListing() {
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

private:
    int reader_ = -1;
    int terminal_ = -1;
};

}  // namespace talmerix
