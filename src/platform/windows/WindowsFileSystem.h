#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/FileErrorTable.h"
#include "platform/FileSystem.h"
#include "platform/ReadLengths.h"

namespace talmerix {

// Maps a GetLastError code onto the program's failure kinds; codes without a row of their
// own are a failure of the disk.
FileFailure fileFailureOf(std::uint32_t error, Operation operation);

// What one WriteFile call did with the bytes it was offered.
struct WriteStep {
    bool succeeded = true;
    std::uint32_t taken = 0;  // bytes written, also when the call failed
    std::uint32_t error = 0;  // GetLastError when it failed
};
using WriteCall = std::function<WriteStep(const char* data, std::uint32_t size)>;

// Offers the bytes to writeOnce until all are taken. A call that succeeds but takes nothing
// ends the write short (diskFull); a failing call ends it with its mapped failure. error, when
// given, gets the code that names why the write ended short: the failing call's, or
// ERROR_DISK_FULL for a call that took nothing; 0 when every byte was taken.
IoResult writeThrough(const WriteCall& writeOnce, const char* data, std::size_t size,
                      std::uint32_t* error = nullptr);
// writeThrough with WriteFile on a Win32 handle: a file, a pipe or a device.
IoResult writeAllToHandle(void* handle, const char* data, std::size_t size,
                          std::uint32_t* error = nullptr);

// Whether a reparse point (a symbolic link, a junction) whose owner is this security
// identifier may be followed to write the listing: the running account's own, or one that
// belongs to the system (SYSTEM, the Administrators group), as root's is elsewhere.
bool trustedReparseOwner(void* owner);

// FileSystem over Win32 file handles. Files are opened sharing reading and writing with
// others, as the system's own file calls do; names are relative to the current folder. A
// name that is a reparse point of another owner is refused for writing (foreignLink).
class WindowsFileSystem final : public FileSystem {
public:
    FileFailure openForReading(std::string_view name, FileHandle& handle) override;
    FileFailure openForWriting(std::string_view name, FileHandle& handle) override;
    FileFailure createFile(std::string_view name, ReadPermissions readers) override;
    IoResult read(FileHandle handle, char* buffer, std::size_t capacity) override;
    IoResult write(FileHandle handle, const char* data, std::size_t size) override;
    FileFailure truncate(FileHandle handle) override;
    FileFailure close(FileHandle handle) override;
    FileFailure remove(std::string_view name) override;
    FileFailure status(std::string_view name, FileStatus& status) override;
    // The console's close and Ctrl-C end the process through the terminal guard's control
    // handler, which removes nothing: the next run removes the staging file first.
    void removeAtSignalEnd(std::string_view, FileHandle) override {}
    void removeOwnFileAtSignalEnd(std::string_view) override {}
    bool ownedByAnotherAccount(FileHandle, AccountNumber&) override { return false; }
    void keepAtSignalEnd() override {}
    std::string lastFailureReason() const override;

private:
    ReadLengths reading_;
    // GetLastError behind the last call's failure; 0 when there was none to keep.
    std::uint32_t failureError_ = 0;
};

}  // namespace talmerix
