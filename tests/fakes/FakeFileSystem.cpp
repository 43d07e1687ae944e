/*
 * Keeps a disk in memory and answers file calls from it, so a test can provoke failures, short
 * reads and a full disk. A handle leads through openFiles_ to a name and a position, and the name
 * leads to the contents in files, so a change to files shows through handles already open. Most
 * calls ask the failure hook before they touch the disk; those on a handle first check that it is
 * open and, for reads, writes and truncation, that it was opened for that use.
 */
#include "fakes/FakeFileSystem.h"

#include <algorithm>
#include <stdexcept>

namespace talmerix {

FakeFileSystem::FailureHook FakeFileSystem::failing(FileCall call, std::string_view name,
                                                    FileFailure failure) {
    // The name is copied into the hook, which may be called long after the caller's string_view
    // has lost its text.
    return [call, name = std::string(name), failure](FileCall asked, std::string_view file) {
        return asked == call && file == name ? failure : FileFailure::none;
    };
}

FileFailure FakeFileSystem::programmed(FileCall call, std::string_view name) const {
    // An empty std::function would throw when called, so having no hook means no failure.
    return failure ? failure(call, name) : FileFailure::none;
}

void FakeFileSystem::addFile(std::string_view name, std::string_view contents) {
    // Replaces the whole entry, so flags, readers and owner of an earlier file go back to their
    // defaults.
    files[std::string(name)] = FakeFile{std::string(contents)};
}

const std::string& FakeFileSystem::contents(std::string_view name) const {
    const auto found = files.find(name);
    if (found == files.end()) {
        throw std::logic_error("no file " + std::string(name) + " on the fake disk");
    }
    return found->second.contents;
}

bool FakeFileSystem::exists(std::string_view name) const {
    return files.contains(name);
}

bool FakeFileSystem::isOpen(std::string_view name) const {
    // The table is keyed by handle, so finding a name takes a scan; it compares the name given at
    // opening.
    return std::any_of(openFiles_.begin(), openFiles_.end(),
                       [&](const auto& entry) { return entry.second.name == name; });
}

FileFailure FakeFileSystem::openForReading(std::string_view name, FileHandle& handle) {
    return open(name, false, handle);
}

FileFailure FakeFileSystem::openForWriting(std::string_view name, FileHandle& handle) {
    return open(name, true, handle);
}

FileFailure FakeFileSystem::open(std::string_view name, bool forWriting, FileHandle& handle) {
    // Asked before the lookup, so a hook can also fail a name that is not on the disk. On a
    // failure handle keeps its old value.
    if (const FileFailure failed =
            programmed(forWriting ? FileCall::openForWriting : FileCall::openForReading, name);
        failed != FileFailure::none) {
        return failed;
    }
    const auto found = files.find(name);
    if (found == files.end()) {
        return FileFailure::missing;
    }
    if (found->second.isFolder || found->second.isFifo || (forWriting && found->second.readOnly)) {
        return FileFailure::accessDenied;
    }
    handle = nextHandle_++;
    // Opening for writing leaves the contents alone and starts at position 0: writing 3 bytes over
    // a 10-byte file leaves 10 bytes unless truncate is called. The size is noted for read, which
    // uses it to detect a file that shrank.
    openFiles_[handle] = OpenFile{std::string(name), forWriting, 0, found->second.contents.size()};
    return FileFailure::none;
}

FileFailure FakeFileSystem::createFile(std::string_view name, ReadPermissions readers) {
    if (const FileFailure failed = programmed(FileCall::createFile, name);
        failed != FileFailure::none) {
        return failed;
    }
    const auto found = files.find(name);
    if (found != files.end() && (found->second.isFolder || found->second.readOnly)) {
        return FileFailure::accessDenied;
    }
    // An existing plain file or FIFO is replaced by an empty file owned by the running account. No
    // handle is opened; that takes a separate openForWriting.
    files[std::string(name)] = FakeFile{.contents = {}, .readers = readers};
    return FileFailure::none;
}

IoResult FakeFileSystem::read(FileHandle handle, char* buffer, std::size_t capacity) {
    OpenFile* file = findOpen(handle);
    if (file == nullptr || file->forWriting) {
        return {FileFailure::accessDenied, 0};
    }
    if (const FileFailure failed = programmed(FileCall::read, file->name);
        failed != FileFailure::none) {
        return {failed, 0};
    }
    const std::size_t limit = std::min(capacity, readChunk);
    const std::string& data = files[file->name].contents;
    // The comparison guards the unsigned subtraction, since the file may have become shorter than
    // the position.
    const std::size_t count =
        file->position < data.size() ? std::min(limit, data.size() - file->position) : 0;
    std::copy_n(data.data() + file->position, count, buffer);
    file->position += count;
    // An end before the size seen at opening is a failure, not a normal end: opened at 100 bytes
    // and cut to 40, the file gives its 40 bytes, then endBeforeSize. A read with capacity 0 is
    // exempt.
    if (count == 0 && capacity > 0 && file->position < file->sizeAtOpen) {
        return {FileFailure::endBeforeSize, 0};
    }
    return {FileFailure::none, count};
}

IoResult FakeFileSystem::write(FileHandle handle, const char* data, std::size_t size) {
    OpenFile* file = findOpen(handle);
    if (file == nullptr || !file->forWriting) {
        return {FileFailure::accessDenied, 0};
    }
    writeSizes.push_back(size);
    if (const FileFailure failed = programmed(FileCall::write, file->name);
        failed != FileFailure::none) {
        return {failed, 0};
    }
    std::size_t count = size;
    if (diskCapacity) {
        // The inner min keeps the subtraction from wrapping if the capacity is set below
        // bytesWritten. With a capacity of 10 and 8 bytes written, a write of 5 takes 2 and
        // reports none; the next finds no room and reports diskFull. Truncating or removing a file
        // gives no room back.
        count = std::min(size, *diskCapacity - std::min(*diskCapacity, bytesWritten));
    }
    std::string& contents = files[file->name].contents;
    // Grows the file only when the write passes its end, so bytes beyond an overwrite in the
    // middle survive.
    if (contents.size() < file->position + count) {
        contents.resize(file->position + count);
    }
    std::copy_n(data, count, contents.begin() + static_cast<std::ptrdiff_t>(file->position));
    file->position += count;
    bytesWritten += count;
    const bool diskWasFull = count == 0 && size > 0;
    return {diskWasFull ? FileFailure::diskFull : FileFailure::none, count};
}

FileFailure FakeFileSystem::truncate(FileHandle handle) {
    OpenFile* file = findOpen(handle);
    if (file == nullptr || !file->forWriting) {
        return FileFailure::accessDenied;
    }
    if (const FileFailure failed = programmed(FileCall::truncate, file->name);
        failed != FileFailure::none) {
        return failed;
    }
    // Reached only when the hook lets the call through, so a refused truncate leaves no record.
    // The handle's position is not moved back.
    truncated.push_back(file->name);
    files[file->name].contents.clear();
    return FileFailure::none;
}

FileFailure FakeFileSystem::close(FileHandle handle) {
    const auto found = openFiles_.find(handle);
    if (found == openFiles_.end()) {
        return FileFailure::accessDenied;
    }
    // Copied because erase destroys the entry, and the hook still needs the name. Erasing first
    // means a programmed failure leaves no open handle, and a second close gets accessDenied.
    const std::string name = found->second.name;
    openFiles_.erase(found);
    return programmed(FileCall::close, name);
}

FileFailure FakeFileSystem::remove(std::string_view name) {
    removed.emplace_back(name);
    if (const FileFailure failed = programmed(FileCall::remove, name);
        failed != FileFailure::none) {
        return failed;
    }
    const auto found = files.find(name);
    if (found == files.end()) {
        return FileFailure::missing;
    }
    if (found->second.isFolder || found->second.readOnly) {
        return FileFailure::accessDenied;
    }
    // Handles on the file stay in openFiles_ and still have to be closed.
    files.erase(found);
    return FileFailure::none;
}

FileFailure FakeFileSystem::status(std::string_view name, FileStatus& status) {
    if (const FileFailure failed = programmed(FileCall::status, name);
        failed != FileFailure::none) {
        return failed;
    }
    const auto found = files.find(name);
    if (found == files.end()) {
        return FileFailure::missing;
    }
    status.regularFile = !found->second.isFolder && !found->second.isFifo;
    status.size = status.regularFile ? found->second.contents.size() : 0;
    status.readers = found->second.readers;
    status.owner = found->second.owner;
    return FileFailure::none;
}

bool FakeFileSystem::ownedByAnotherAccount(FileHandle handle, AccountNumber& owner) {
    const OpenFile* const open = findOpen(handle);
    // A handle that is not open and a file since removed both end up as files.end(), and so give
    // false. Account 0 does not count as another account either, and owner is set only when the
    // answer is true.
    const auto found = open == nullptr ? files.end() : files.find(open->name);
    if (found == files.end() || found->second.owner == FakeFile::runningAccount ||
        found->second.owner == 0) {
        return false;
    }
    owner = found->second.owner;
    return true;
}

FakeFileSystem::OpenFile* FakeFileSystem::findOpen(FileHandle handle) {
    const auto found = openFiles_.find(handle);
    return found == openFiles_.end() ? nullptr : &found->second;
}

}  // namespace talmerix
