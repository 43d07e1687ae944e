#include "platform/windows/WindowsFileSystem.h"

#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "platform/windows/SystemReason.h"
#include "platform/windows/WideText.h"

namespace talmerix {

namespace {

HANDLE systemHandleOf(FileHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

FileHandle fileHandleOf(HANDLE handle) {
    return reinterpret_cast<FileHandle>(handle);
}

using ErrorRow = FileErrorRow<DWORD>;

// Searched from the top; the first row that fits wins.
constexpr std::array errorTable{
    ErrorRow{ERROR_FILE_NOT_FOUND, std::nullopt, FileFailure::missing},
    ErrorRow{ERROR_PATH_NOT_FOUND, std::nullopt, FileFailure::pathNotFound},
    ErrorRow{ERROR_ACCESS_DENIED, std::nullopt, FileFailure::accessDenied},
    ErrorRow{ERROR_FILE_EXISTS, std::nullopt, FileFailure::accessDenied},
    ErrorRow{ERROR_SHARING_VIOLATION, std::nullopt, FileFailure::sharingViolation},
    ErrorRow{ERROR_LOCK_VIOLATION, std::nullopt, FileFailure::sharingViolation},
    ErrorRow{ERROR_WRITE_PROTECT, std::nullopt, FileFailure::writeProtected},
    ErrorRow{ERROR_TOO_MANY_OPEN_FILES, std::nullopt, FileFailure::noFreeHandle},
    ErrorRow{ERROR_DISK_FULL, Operation::create, FileFailure::directoryFull},
    ErrorRow{ERROR_DISK_FULL, std::nullopt, FileFailure::diskFull},
    ErrorRow{ERROR_HANDLE_DISK_FULL, std::nullopt, FileFailure::diskFull},
    ErrorRow{ERROR_NOT_READY, std::nullopt, FileFailure::driveNotReady},
    ErrorRow{ERROR_BAD_UNIT, std::nullopt, FileFailure::unknownUnit},
    ErrorRow{ERROR_WRITE_FAULT, std::nullopt, FileFailure::writeFault},
    ErrorRow{ERROR_UNRECOGNIZED_MEDIA, std::nullopt, FileFailure::unknownMedium},
    ErrorRow{ERROR_READ_FAULT, std::nullopt, FileFailure::diskFailure},
    ErrorRow{ERROR_CRC, std::nullopt, FileFailure::diskFailure},
    ErrorRow{ERROR_SECTOR_NOT_FOUND, std::nullopt, FileFailure::diskFailure},
    ErrorRow{ERROR_GEN_FAILURE, std::nullopt, FileFailure::diskFailure},
    ErrorRow{ERROR_NOT_ENOUGH_MEMORY, std::nullopt, FileFailure::noMemory},
    ErrorRow{ERROR_OUTOFMEMORY, std::nullopt, FileFailure::noMemory},
};

// The largest count one ReadFile or WriteFile call takes.
constexpr std::size_t largestTransfer = 1u << 30;

constexpr DWORD sharedWithOthers = FILE_SHARE_READ | FILE_SHARE_WRITE;
// The listing while it is written: nobody else may open it, so no copy of a half listing can be
// taken, and nobody writes into it.
constexpr DWORD keptFromOthers = 0;

// error gets GetLastError of a failed open.
FileFailure openFile(std::string_view name, DWORD access, DWORD disposition, Operation operation,
                     FileHandle& handle, std::uint32_t& error, DWORD share = sharedWithOthers) {
    const HANDLE opened = CreateFileW(widened(name).c_str(), access, share, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return fileFailureOf(error, operation);
    }
    handle = fileHandleOf(opened);
    return FileFailure::none;
}

// Whether the handle's file belongs to an owner trusted with what it leads to.
bool ownedByTrusted(HANDLE file) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                        nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    const bool trusted = owner != nullptr && trustedReparseOwner(owner);
    LocalFree(descriptor);
    return trusted;
}

// The name itself, a reparse point not followed; shared without FILE_SHARE_DELETE, so
// nobody can rename or remove it until the file it leads to is open.
HANDLE openNameItself(std::string_view name) {
    return CreateFileW(widened(name).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, sharedWithOthers,
                       nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool isReparsePoint(HANDLE point) {
    BY_HANDLE_FILE_INFORMATION information{};
    return GetFileInformationByHandle(point, &information) != 0 &&
           (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

bool trustedReparseOwner(void* owner) {
    if (IsWellKnownSid(owner, WinLocalSystemSid) != 0 ||
        IsWellKnownSid(owner, WinBuiltinAdministratorsSid) != 0) {
        return true;
    }
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == 0) {
        return false;
    }
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    const bool same = size != 0 &&
                      GetTokenInformation(token, TokenUser, user.data(), size, &size) != 0 &&
                      EqualSid(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, owner) != 0;
    CloseHandle(token);
    return same;
}

FileFailure fileFailureOf(std::uint32_t error, Operation operation) {
    return failureInTable(errorTable, error, operation);
}

IoResult writeThrough(const WriteCall& writeOnce, const char* data, std::size_t size,
                      std::uint32_t* error) {
    std::size_t written = 0;
    const auto endedBy = [&](std::uint32_t code) {
        if (error != nullptr) {
            *error = code;
        }
    };
    endedBy(0);
    while (written < size) {
        const auto offered = static_cast<std::uint32_t>(std::min(size - written, largestTransfer));
        const WriteStep step = writeOnce(data + written, offered);
        written += std::min(step.taken, offered);
        if (!step.succeeded) {
            endedBy(step.error);
            return IoResult{fileFailureOf(step.error, Operation::write), written};
        }
        if (step.taken == 0) {
            endedBy(ERROR_DISK_FULL);
            return IoResult{FileFailure::diskFull, written};
        }
    }
    return IoResult{FileFailure::none, written};
}

IoResult writeAllToHandle(void* handle, const char* data, std::size_t size, std::uint32_t* error) {
    return writeThrough(
        [handle](const char* bytes, std::uint32_t count) {
            DWORD taken = 0;
            if (WriteFile(handle, bytes, count, &taken, nullptr) == 0) {
                return WriteStep{false, taken, GetLastError()};
            }
            return WriteStep{true, taken, 0};
        },
        data, size, error);
}

FileFailure WindowsFileSystem::openForReading(std::string_view name, FileHandle& handle) {
    failureError_ = 0;
    FileHandle opened = 0;
    const FileFailure failure =
        openFile(name, GENERIC_READ, OPEN_EXISTING, Operation::open, opened, failureError_);
    if (failure != FileFailure::none) {
        return failure;
    }
    // Only a file on a disk is read: a pipe or a device may wait, or never end.
    if (GetFileType(systemHandleOf(opened)) != FILE_TYPE_DISK) {
        CloseHandle(systemHandleOf(opened));
        return FileFailure::accessDenied;
    }
    LARGE_INTEGER size{};
    if (GetFileSizeEx(systemHandleOf(opened), &size) != 0) {
        reading_.opened(opened, static_cast<std::uint64_t>(size.QuadPart));
    }
    handle = opened;
    return FileFailure::none;
}

FileFailure WindowsFileSystem::openForWriting(std::string_view name, FileHandle& handle) {
    failureError_ = 0;
    const HANDLE point = openNameItself(name);
    if (point == INVALID_HANDLE_VALUE) {
        return openFile(name, GENERIC_WRITE, OPEN_EXISTING, Operation::open, handle, failureError_,
                        keptFromOthers);
    }
    if (isReparsePoint(point) && !ownedByTrusted(point)) {
        CloseHandle(point);
        return FileFailure::foreignLink;
    }
    const FileFailure failure = openFile(name, GENERIC_WRITE, OPEN_EXISTING, Operation::open,
                                         handle, failureError_, keptFromOthers);
    CloseHandle(point);
    return failure;
}

// Windows keeps no read bits: the folder's inherited rights decide who reads the file.
FileFailure WindowsFileSystem::createFile(std::string_view name, ReadPermissions /*readers*/) {
    failureError_ = 0;
    FileHandle created = 0;
    const FileFailure failure =
        openFile(name, GENERIC_WRITE, CREATE_NEW, Operation::create, created, failureError_);
    if (failure != FileFailure::none) {
        return failure;
    }
    return close(created);
}

IoResult WindowsFileSystem::read(FileHandle handle, char* buffer, std::size_t capacity) {
    failureError_ = 0;
    DWORD got = 0;
    const auto asked = static_cast<DWORD>(std::min(capacity, largestTransfer));
    if (ReadFile(systemHandleOf(handle), buffer, asked, &got, nullptr) == 0) {
        const DWORD error = GetLastError();
        // The writing end of a pipe has gone: the same end as the end of a file.
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) {
            return IoResult{FileFailure::none, 0};
        }
        failureError_ = error;
        return IoResult{fileFailureOf(error, Operation::read), got};
    }
    return IoResult{reading_.afterRead(handle, got, asked), got};
}

IoResult WindowsFileSystem::write(FileHandle handle, const char* data, std::size_t size) {
    // A full disk too keeps its code, so that its line names the reason.
    std::uint32_t error = 0;
    const IoResult result = writeAllToHandle(systemHandleOf(handle), data, size, &error);
    failureError_ = error;
    return result;
}

FileFailure WindowsFileSystem::truncate(FileHandle handle) {
    failureError_ = 0;
    const HANDLE file = systemHandleOf(handle);
    // Devices and pipes have no length to cut.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        return FileFailure::none;
    }
    LARGE_INTEGER start{};
    if (SetFilePointerEx(file, start, nullptr, FILE_BEGIN) == 0 || SetEndOfFile(file) == 0) {
        failureError_ = GetLastError();
        return fileFailureOf(failureError_, Operation::write);
    }
    return FileFailure::none;
}

FileFailure WindowsFileSystem::close(FileHandle handle) {
    reading_.closed(handle);
    failureError_ = 0;
    if (CloseHandle(systemHandleOf(handle)) == 0) {
        failureError_ = GetLastError();
        return fileFailureOf(failureError_, Operation::close);
    }
    return FileFailure::none;
}

FileFailure WindowsFileSystem::remove(std::string_view name) {
    failureError_ = 0;
    if (DeleteFileW(widened(name).c_str()) == 0) {
        failureError_ = GetLastError();
        return fileFailureOf(failureError_, Operation::remove);
    }
    return FileFailure::none;
}

FileFailure WindowsFileSystem::status(std::string_view name, FileStatus& status) {
    failureError_ = 0;
    const HANDLE point = openNameItself(name);
    if (point == INVALID_HANDLE_VALUE) {
        failureError_ = GetLastError();
        return fileFailureOf(failureError_, Operation::open);
    }
    // A reparse point counts by the rule openForWriting follows; the file it leads to is
    // looked at while the name is held.
    status.symbolicLink = isReparsePoint(point);
    if (status.symbolicLink && !ownedByTrusted(point)) {
        CloseHandle(point);
        return FileFailure::foreignLink;
    }
    const HANDLE file =
        status.symbolicLink
            ? CreateFileW(widened(name).c_str(), FILE_READ_ATTRIBUTES, sharedWithOthers, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)
            : point;
    BY_HANDLE_FILE_INFORMATION found{};
    const bool looked =
        file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &found) != 0;
    failureError_ = looked ? 0 : GetLastError();
    if (file != point && file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    CloseHandle(point);
    if (!looked) {
        return fileFailureOf(failureError_, Operation::open);
    }
    constexpr DWORD notRegular = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;
    status.regularFile = (found.dwFileAttributes & notRegular) == 0;
    status.size = status.regularFile
                      ? (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow
                      : 0;
    return FileFailure::none;
}

std::string WindowsFileSystem::lastFailureReason() const {
    return failureError_ != 0 ? systemReason(failureError_) : std::string();
}

}  // namespace talmerix
