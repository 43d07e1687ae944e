#pragma once

#include <cstddef>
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
    bool readOnly = false;  // opening it for writing is refused (accessDenied)
};

// An in-memory FileSystem for tests. A name not in `files` is missing. Set up the disk and the
// failures through the public members, run the code under test, then look at `files` and the
// records. Handles are small numbers from 3 up, never reused.
class FakeFileSystem final : public FileSystem {
public:
    // A failure that strikes a transfer from a given point on.
    struct ReadFailure {
        std::size_t afterBytes = 0;  // reads deliver this many bytes of a file, then fail
        FileFailure failure = FileFailure::diskFailure;
    };
    struct WriteFailure {
        std::size_t fromCall = 1;  // the first failing write call, counted from 1 over all files
        FileFailure failure = FileFailure::accessDenied;
        bool lasting = true;  // every later write fails too; otherwise only that one
    };

    // The disk.
    std::map<std::string, FakeFile, std::less<>> files;

    // Programmed failures.
    std::map<std::string, FileFailure, std::less<>> openFailures;    // either open, by name
    std::map<std::string, FileFailure, std::less<>> createFailures;  // createFile, by name
    // Either open of a name that createFile has made, in place of openFailures.
    std::map<std::string, FileFailure, std::less<>> openFailuresAfterCreate;
    std::map<std::string, FileFailure, std::less<>> closeFailures;   // close, by name
    std::map<std::string, FileFailure, std::less<>> removeFailures;  // remove, by name
    std::map<std::string, FileFailure, std::less<>> statusFailures;  // status, by name
    // A file that another program cuts to this length right after it is opened for reading.
    std::map<std::string, std::size_t, std::less<>> cutAfterOpen;
    std::size_t readChunk = std::numeric_limits<std::size_t>::max();  // bytes per read at most
    std::optional<ReadFailure> readFailure;
    // Bytes the disk takes in all, over every write; a write beyond it is short, and one that
    // finds the disk already full reports diskFull.
    std::optional<std::size_t> diskCapacity;
    std::optional<WriteFailure> writeFailure;
    // What lastFailureReason says, whatever failed.
    std::string failureReason;

    // Records.
    std::vector<std::size_t> writeSizes;  // the size asked by every write call, in order
    std::vector<std::string> truncated;   // the file name of every truncate call, in order
    std::size_t bytesWritten = 0;         // bytes the disk took, over every write
    std::vector<std::string> removed;     // the name of every remove call, in order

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
    FileFailure createFile(std::string_view name) override;
    IoResult read(FileHandle handle, char* buffer, std::size_t capacity) override;
    IoResult write(FileHandle handle, const char* data, std::size_t size) override;
    FileFailure truncate(FileHandle handle) override;
    FileFailure close(FileHandle handle) override;
    FileFailure remove(std::string_view name) override;
    std::string lastFailureReason() const override { return failureReason; }
    FileFailure status(std::string_view name, FileStatus& status) override;

private:
    struct OpenFile {
        std::string name;
        bool forWriting = false;
        std::size_t position = 0;
        std::size_t sizeAtOpen = 0;
    };

    FileFailure open(std::string_view name, bool forWriting, FileHandle& handle);
    OpenFile* findOpen(FileHandle handle);

    std::map<FileHandle, OpenFile> openFiles_;
    FileHandle nextHandle_ = 3;
    std::size_t writeCalls_ = 0;
    std::vector<std::string> created_;
};

}  // namespace talmerix
