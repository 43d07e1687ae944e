/*
 * Checks on real temporary folders that a lock belongs to the folder itself, not to the spelling
 * that led to it. The lock call takes no path, so the test makes a folder current before an
 * attempt. One object holds the folder while a second is refused under several names, then
 * succeeds once the first is gone.
 */
#include "platform/windows/WindowsFolderLock.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <string>
#include <vector>

#include "fakes/TempFolder.h"

namespace talmerix {
namespace {

std::filesystem::path shortNameOf(const std::filesystem::path& path) {
    std::wstring shortName(MAX_PATH, L'\0');
    // Success returns the length without the final zero; 0 means failure, and a larger value than
    // fits is the size needed. Both failures give an empty path, which the test's ASSERT_FALSE
    // rejects.
    const DWORD length = GetShortPathNameW(path.c_str(), shortName.data(), MAX_PATH);
    shortName.resize(length < MAX_PATH ? length : 0);
    return shortName;
}

// One holder per folder, whatever name reaches it, even within one process; another folder
// has its own; the holder's end lets it go; nothing is left in the folder.
TEST(WindowsFolderLockTest, OneHolderPerFolderWhateverItsName) {
    const TempFolder folder("talmerix-lock");
    const TempFolder other("talmerix-lock");
    std::wstring upperCase = folder.path().wstring();
    std::transform(upperCase.begin(), upperCase.end(), upperCase.begin(),
                   [](wchar_t unit) { return static_cast<wchar_t>(std::towupper(unit)); });
    const std::vector<std::filesystem::path> names = {
        folder.path(), upperCase, shortNameOf(folder.path()),
        folder.path() / ".." / folder.path().filename()};
    // Declared outside the block so that the object refused inside it is the one that takes the
    // lock after first is destroyed.
    WindowsFolderLock second;
    {
        const CurrentFolder inFolder(folder.path());
        WindowsFolderLock first;
        EXPECT_EQ(first.lockCurrentFolder().outcome, FolderLockOutcome::taken);
        for (const std::filesystem::path& name : names) {
            ASSERT_FALSE(name.empty());
            const CurrentFolder inName(name);
            EXPECT_EQ(second.lockCurrentFolder().outcome, FolderLockOutcome::heldElsewhere)
                << name.string();
        }
        const CurrentFolder inOther(other.path());
        WindowsFolderLock elsewhere;
        EXPECT_EQ(elsewhere.lockCurrentFolder().outcome, FolderLockOutcome::taken);
    }
    const CurrentFolder inFolder(folder.path());
    EXPECT_EQ(second.lockCurrentFolder().outcome, FolderLockOutcome::taken);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
}  // namespace talmerix
