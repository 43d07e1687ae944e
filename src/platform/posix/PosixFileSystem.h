#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/FileErrorTable.h"
#include "platform/FileSystem.h"
#include "platform/ReadLengths.h"

namespace talmerix {

// Maps an errno value onto the program's failure kinds. ENOENT always comes out as missing;
// telling a gone folder apart needs the name, which PosixFileSystem checks itself.
FileFailure fileFailureOf(int error, Operation operation);

// What a missing name means once the folder that would hold it has been looked at: statError
// is 0 when the stat of that folder succeeded (folderExists then tells whether it is still a
// folder in place), else the stat's errno. A stat that fails for a cause other than a gone
// folder gives that cause, never pathNotFound.
FileFailure failureBehindMissing(int statError, bool folderExists, Operation operation);

// Lets a write beyond the process's file-size limit fail with EFBIG (a full disk) instead of
// killing the process. Called once at start; the setting is inherited by started programs.
void ignoreFileSizeSignal();

// FileSystem over POSIX file descriptors; handles are the descriptors themselves.
class PosixFileSystem final : public FileSystem {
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
    bool ownedByAnotherAccount(FileHandle handle, AccountNumber& owner) override;
    void removeAtSignalEnd(std::string_view name, FileHandle handle) override;
    void removeOwnFileAtSignalEnd(std::string_view name) override;
    void keepAtSignalEnd() override;
    std::string lastFailureReason() const override;

private:
    ReadLengths reading_;
    // The errno behind the last call's failure; 0 for a refusal of this layer's own.
    int failureError_ = 0;
};

}  // namespace talmerix
