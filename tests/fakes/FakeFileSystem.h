#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"

namespace talmerix {

// A file of the fake disk.
struct FakeFile {
    std::string contents;
    bool isFolder = false;  // opening it either way is refused (accessDenied)
    bool isFifo = false;    // no regular file either, but it can be removed
    bool readOnly = false;  // opening it for writing is refused (accessDenied)
    ReadPermissions readers = everyoneReads;
    AccountNumber owner = runningAccount;
    static constexpr AccountNumber runningAccount = 1000;
};

// The calls of the FileSystem interface, as a failure hook tells them apart.
enum class FileCall {
    openForReading,
    openForWriting,
    createFile,
    read,
    write,
    truncate,
    close,
    remove,
    status,
};

// An in-memory FileSystem for tests. A name not in `files` is missing. Set up the disk and the
// failure hook through the public members, run the code under test, then look at `files` and
// the records. Handles are small numbers from 3 up, never reused.
class FakeFileSystem final : public FileSystem {
public:
    // Asked at the start of every call with the call and its file's name (for a call on a
    // handle, the name it was opened by): anything but none is what the call returns, having
    // done nothing else. A close releases its handle all the same; a refused write is still
    // recorded in writeSizes, a refused remove in removed.
    using FailureHook = std::function<FileFailure(FileCall call, std::string_view name)>;
    // A hook that fails every call of that kind on that name, and nothing else.
    static FailureHook failing(FileCall call, std::string_view name, FileFailure failure);

    // The disk.
    std::map<std::string, FakeFile, std::less<>> files;
    std::size_t readChunk = std::numeric_limits<std::size_t>::max();  // bytes per read at most
    // Bytes the disk takes in all, over every write; a write beyond it is short, and one that
    // finds the disk already full reports diskFull.
    std::optional<std::size_t> diskCapacity;

    FailureHook failure;
    // What lastFailureReason says, whatever failed.
    std::string failureReason;

    // Records.
    std::vector<std::size_t> writeSizes;  // the size asked by every write call, in order
    std::vector<std::string> truncated;   // the file name of every truncate call, in order
    std::size_t bytesWritten = 0;         // bytes the disk took, over every write
    std::vector<std::string> removed;     // the name of every remove call, in order
    std::string removedAtSignalEnd;       // the file claimed for it, empty when none
    bool claimedByHandle = false;         // whether that claim names the file open now

    // Puts a file with these contents on the disk, replacing one of that name.
    void addFile(std::string_view name, std::string_view contents);
    // The contents of a file; a test failure when it is missing.
    const std::string& contents(std::string_view name) const;
    bool exists(std::string_view name) const;
    // Whether a handle on the named file is still open.
    bool isOpen(std::string_view name) const;
    std::size_t openHandleCount() const { return openFiles_.size(); }

    FileFailure openForReading(std::string_view name, FileHandle& handle) override;
    FileFailure openForWriting(std::string_view name, FileHandle& handle) override;
    FileFailure createFile(std::string_view name, ReadPermissions readers) override;
    IoResult read(FileHandle handle, char* buffer, std::size_t capacity) override;
    IoResult write(FileHandle handle, const char* data, std::size_t size) override;
    FileFailure truncate(FileHandle handle) override;
    FileFailure close(FileHandle handle) override;
    FileFailure remove(std::string_view name) override;
    FileFailure status(std::string_view name, FileStatus& status) override;
    bool ownedByAnotherAccount(FileHandle handle, AccountNumber& owner) override;
    void removeAtSignalEnd(std::string_view name, FileHandle) override {
        removedAtSignalEnd = name;
        claimedByHandle = true;
    }
    void removeOwnFileAtSignalEnd(std::string_view name) override {
        removedAtSignalEnd = name;
        claimedByHandle = false;
    }
    void keepAtSignalEnd() override { removedAtSignalEnd.clear(); }
    std::string lastFailureReason() const override { return failureReason; }

private:
    struct OpenFile {
        std::string name;
        bool forWriting = false;
        std::size_t position = 0;
        std::size_t sizeAtOpen = 0;
    };

    FileFailure open(std::string_view name, bool forWriting, FileHandle& handle);
    OpenFile* findOpen(FileHandle handle);
    FileFailure programmed(FileCall call, std::string_view name) const;

    std::map<FileHandle, OpenFile> openFiles_;
    FileHandle nextHandle_ = 3;
};

}  // namespace talmerix
