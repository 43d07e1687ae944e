/*
 * Serves one fixed text to every reader and reduces writing to a byte count, so that a benchmark
 * measures its own code and not a disk. Names and handles are ignored, which leaves one read
 * position and one count shared by everything opened on the object.
 */
#include "bench/MemoryFileSystem.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace talmerix {
namespace {

constexpr FileHandle readHandle = 3;
constexpr FileHandle writeHandle = 4;

}  // namespace

MemoryFileSystem::MemoryFileSystem(std::string readableText)
    : readableText_(std::move(readableText)) {}

FileFailure MemoryFileSystem::openForReading(std::string_view, FileHandle& handle) {
    handle = readHandle;
    // Opening any name rewinds the shared position, so two files can't be read side by side.
    readPosition_ = 0;
    return FileFailure::none;
}

FileFailure MemoryFileSystem::openForWriting(std::string_view, FileHandle& handle) {
    handle = writeHandle;
    return FileFailure::none;
}

FileFailure MemoryFileSystem::createFile(std::string_view) {
    return FileFailure::none;
}

IoResult MemoryFileSystem::read(FileHandle, char* buffer, std::size_t capacity) {
    // The position never passes the end, so the subtraction can't wrap. A 10-byte text read with
    // capacity 4 gives 4, 4, 2 and then 0 bytes without a failure.
    const std::size_t count = std::min(capacity, readableText_.size() - readPosition_);
    std::memcpy(buffer, readableText_.data() + readPosition_, count);
    readPosition_ += count;
    return {FileFailure::none, count};
}

IoResult MemoryFileSystem::write(FileHandle, const char*, std::size_t size) {
    bytesWritten_ += size;
    return {FileFailure::none, size};
}

FileFailure MemoryFileSystem::truncate(FileHandle) {
    return FileFailure::none;
}

FileFailure MemoryFileSystem::close(FileHandle) {
    return FileFailure::none;
}

FileFailure MemoryFileSystem::remove(std::string_view) {
    return FileFailure::none;
}

FileFailure MemoryFileSystem::status(std::string_view, FileStatus& status) {
    status = FileStatus{true, readableText_.size()};
    return FileFailure::none;
}

}  // namespace talmerix
