#include "platform/windows/WindowsFolderLock.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace talmerix {
namespace {

// Visible to every session, so runs of other users in the same folder meet it too.
constexpr std::wstring_view lockNamePrefix = L"Global\\talmerix-folder-";

// Object names may not hold a backslash and are limited in length, so the path is hashed
// (64-bit FNV-1a over its UTF-16 units).
std::uint64_t pathHash(std::wstring_view path) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const wchar_t unit : path) {
        hash = (hash ^ static_cast<std::uint16_t>(unit)) * 0x100000001b3ULL;
    }
    return hash;
}

std::string reasonOf(DWORD error) {
    return "error " + std::to_string(error);
}

// The same name for every spelling of the folder's full path that differs only in case.
std::wstring folderLockName(std::wstring_view upperCaseFullPath) {
    wchar_t digits[17];
    std::swprintf(digits, 17, L"%016llx",
                  static_cast<unsigned long long>(pathHash(upperCaseFullPath)));
    return std::wstring(lockNamePrefix) + digits;
}

}  // namespace

WindowsFolderLock::~WindowsFolderLock() {
    if (mutex_ != nullptr) {
        CloseHandle(mutex_);
    }
}

FolderLockResult WindowsFolderLock::lockCurrentFolder() {
    const DWORD length = GetFullPathNameW(L".", 0, nullptr, nullptr);
    std::vector<wchar_t> path(length + 1);
    const DWORD written =
        length == 0 ? 0 : GetFullPathNameW(L".", length + 1, path.data(), nullptr);
    if (written == 0 || written > length) {
        return FolderLockResult{FolderLockOutcome::failed, reasonOf(GetLastError())};
    }
    // The file system takes names in any case: upper case, as the system itself compares them.
    std::vector<wchar_t> upper(written);
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, path.data(),
                      static_cast<int>(written), upper.data(), static_cast<int>(written), nullptr,
                      nullptr, 0) == 0) {
        return FolderLockResult{FolderLockOutcome::failed, reasonOf(GetLastError())};
    }
    const std::wstring name = folderLockName(std::wstring_view(upper.data(), written));
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (mutex == nullptr) {
        const DWORD error = GetLastError();
        // The object exists and belongs to another user's run.
        if (error == ERROR_ACCESS_DENIED) {
            return FolderLockResult{FolderLockOutcome::heldElsewhere, {}};
        }
        return FolderLockResult{FolderLockOutcome::failed, reasonOf(error)};
    }
    // A mutex whose holder ended without letting it go is abandoned, and so free.
    const DWORD waited = WaitForSingleObject(mutex, 0);
    if (waited == WAIT_TIMEOUT) {
        CloseHandle(mutex);
        return FolderLockResult{FolderLockOutcome::heldElsewhere, {}};
    }
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        const DWORD error = GetLastError();
        CloseHandle(mutex);
        return FolderLockResult{FolderLockOutcome::failed, reasonOf(error)};
    }
    if (mutex_ != nullptr) {
        CloseHandle(mutex_);
    }
    mutex_ = mutex;
    return FolderLockResult{FolderLockOutcome::taken, {}};
}

}  // namespace talmerix
