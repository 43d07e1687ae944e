#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "platform/FileSystem.h"

namespace talmerix {

// The size each regular file had when it was opened for reading, and the bytes read from it
// since, so an end of file that comes sooner (the file was cut meanwhile) is told from the end.
class ReadLengths {
public:
    void opened(FileHandle handle, std::uint64_t size) { files_[handle] = Progress{size, 0}; }
    void closed(FileHandle handle) { files_.erase(handle); }

    // What a read that asked for capacity bytes and got count means: endBeforeSize for an
    // end too soon, none otherwise.
    FileFailure afterRead(FileHandle handle, std::size_t count, std::size_t capacity) {
        const auto found = files_.find(handle);
        if (found == files_.end()) {
            return FileFailure::none;
        }
        Progress& file = found->second;
        file.bytesRead += count;
        const bool endTooSoon = count == 0 && capacity > 0 && file.bytesRead < file.sizeAtOpen;
        return endTooSoon ? FileFailure::endBeforeSize : FileFailure::none;
    }

private:
    struct Progress {
        std::uint64_t sizeAtOpen = 0;
        std::uint64_t bytesRead = 0;
    };
    std::unordered_map<FileHandle, Progress> files_;
};

}  // namespace talmerix
