#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>

#include "fakes/TempFolder.h"

namespace talmerix {

// Holds a whole run while a test looks at it or signals it: the listing's name links to a
// pseudo-terminal whose output is stopped, so the run's first write of the listing,
// mid-listing, waits until the output resumes.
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
