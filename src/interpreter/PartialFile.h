#pragma once

#include <string>

namespace talmerix {

// The new file a copy is written into, in its destination's folder under a name of its own,
// so the destination is never seen half written: it takes the destination's place only when
// complete. Until then a failure, and SIGINT, SIGTERM, SIGHUP or SIGQUIT (which then end the
// process with status 1), remove it. A file-size limit makes writes fail instead of killing
// the process. One at a time per process.
class PartialFile {
public:
    PartialFile();
    // Removes the file unless it took the destination's place, and puts the signal actions
    // back as they were.
    ~PartialFile();
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    // Creates the file, empty, beside destination; false with errno set when it cannot.
    bool create(const std::string& destination);
    int descriptor() const { return descriptor_; }
    // Closes the file and renames it over the destination; false with errno set, and the
    // file removed, when either fails.
    bool replaceDestination();

private:
    void remove();

    std::string destination_;
    int descriptor_ = -1;
};

}  // namespace talmerix
