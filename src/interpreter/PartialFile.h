#pragma once

#include <string>

namespace talmerix {

// The new file a copy is written into, in its destination's folder, so the destination is
// never seen half written: it takes the destination's place only when complete. On Linux it
// is an unnamed file that gets its name only then, so nothing of it can be left behind.
// Where the file system refuses unnamed files, it has a name of its own until then; a
// failure, and SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGPIPE (which then end the process with
// status 1), remove it, and a later copy removes it when its writer ended otherwise. A
// file-size limit makes writes fail instead of killing the process. One at a time per process.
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
    // The same, named from the start, as create does where unnamed files are refused.
    bool createNamed(const std::string& destination);
    int descriptor() const { return descriptor_; }
    // Closes the file and puts it in the destination's place; false with errno set, and the
    // file removed, when that fails.
    bool replaceDestination();

private:
    bool createUnnamed();
    bool createWithName();
    bool nameUnnamed();
    bool renameOverDestination();
    void remove();

    std::string destination_;
    int descriptor_ = -1;
    bool unnamed_ = false;
};

}  // namespace talmerix
