#include "platform/windows/WindowsFolderLock.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace talmerix {
namespace {

// Visible to every session, so runs of other users in the same folder meet it too.
constexpr std::wstring_view lockNamePrefix = L"Global\\talmerix-folder-";

std::string reasonOf(DWORD error) {
    return "error " + std::to_string(error);
}

// The volume's serial number and the folder's file ID. The system gives the same for every
// name that reaches the folder: a short name, a substituted or mapped drive, a junction or a
// link.
struct FolderIdentity {
    std::uint64_t volume = 0;
    std::uint8_t file[16] = {};
};

// The 128-bit ID first; where the file system has none, the 64-bit index of the older call,
// which then stands for every run in that folder alike.
bool identify(HANDLE folder, FolderIdentity& identity) {
    FILE_ID_INFO id{};
    if (GetFileInformationByHandleEx(folder, FileIdInfo, &id, sizeof id) != 0) {
        identity.volume = id.VolumeSerialNumber;
        for (std::size_t index = 0; index < sizeof identity.file; ++index) {
            identity.file[index] = id.FileId.Identifier[index];
        }
        return true;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(folder, &information) == 0) {
        return false;
    }
    identity.volume = information.dwVolumeSerialNumber;
    const std::uint64_t index =
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    for (std::size_t byte = 0; byte < 8; ++byte) {
        identity.file[byte] = static_cast<std::uint8_t>(index >> (8 * byte));
    }
    return true;
}

DWORD identifyCurrentFolder(FolderIdentity& identity) {
    // Backup semantics open a folder; sharing everything keeps it free for every other use.
    const HANDLE folder = CreateFileW(L".", FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    const DWORD error = identify(folder, identity) ? ERROR_SUCCESS : GetLastError();
    CloseHandle(folder);
    return error;
}

// Object names are limited in length and may not hold a backslash: the identity in hex.
std::wstring folderLockName(const FolderIdentity& identity) {
    constexpr std::wstring_view hexDigits = L"0123456789abcdef";
    std::wstring name(lockNamePrefix);
    const auto appendByte = [&](unsigned byte) {
        name += hexDigits[(byte >> 4) & 0xf];
        name += hexDigits[byte & 0xf];
    };
    for (int shift = 56; shift >= 0; shift -= 8) {
        appendByte(static_cast<unsigned>(identity.volume >> shift));
    }
    name += L'-';
    for (std::size_t index = sizeof identity.file; index-- > 0;) {
        appendByte(identity.file[index]);
    }
    return name;
}

}  // namespace

WindowsFolderLock::~WindowsFolderLock() {
    release();
}

void WindowsFolderLock::release() {
    if (mutex_ != nullptr) {
        CloseHandle(mutex_);
        mutex_ = nullptr;
    }
}

FolderLockResult WindowsFolderLock::lockCurrentFolder() {
    FolderIdentity identity;
    if (const DWORD error = identifyCurrentFolder(identity); error != ERROR_SUCCESS) {
        return FolderLockResult{FolderLockOutcome::failed, reasonOf(error)};
    }
    // Inherited by every program the run starts: the object lives while any of them holds it,
    // so a run ended from outside still keeps its folder until its interpreter is done.
    SECURITY_ATTRIBUTES inherited{};
    inherited.nLength = sizeof inherited;
    inherited.bInheritHandle = TRUE;
    const HANDLE mutex = CreateMutexW(&inherited, FALSE, folderLockName(identity).c_str());
    const DWORD error = GetLastError();
    if (mutex == nullptr) {
        // The object exists and belongs to another user's run.
        if (error == ERROR_ACCESS_DENIED) {
            return FolderLockResult{FolderLockOutcome::heldElsewhere, {}};
        }
        return FolderLockResult{FolderLockOutcome::failed, reasonOf(error)};
    }
    // Ownership would end with the owning thread; the object's life is what holds the folder.
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return FolderLockResult{FolderLockOutcome::heldElsewhere, {}};
    }
    release();
    mutex_ = mutex;
    return FolderLockResult{FolderLockOutcome::taken, {}};
}

}  // namespace talmerix
