#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace talmerix {

// A file system for benchmarks: every file opened for reading holds the same text, and every
// byte written is counted and dropped. Nothing fails, nothing is recorded per call.
class MemoryFileSystem final : public FileSystem {
public:
    explicit MemoryFileSystem(std::string readableText = {});

    std::size_t bytesWritten() const { return bytesWritten_; }

    FileFailure openForReading(std::string_view name, FileHandle& handle) override;
    FileFailure openForWriting(std::string_view name, FileHandle& handle) override;
    FileFailure createFile(std::string_view name) override;
    IoResult read(FileHandle handle, char* buffer, std::size_t capacity) override;
    IoResult write(FileHandle handle, const char* data, std::size_t size) override;
    FileFailure truncate(FileHandle handle) override;
    FileFailure close(FileHandle handle) override;
    FileFailure remove(std::string_view name) override;
    FileFailure status(std::string_view name, FileStatus& status) override;

private:
    std::string readableText_;
    std::size_t readPosition_ = 0;
    std::size_t bytesWritten_ = 0;
};

}  // namespace talmerix
