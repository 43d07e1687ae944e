#include "platform/windows/WindowsFolderLock.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <thread>

#include "fakes/TempFolder.h"

namespace talmerix {
namespace {

// The lock from another thread, which does not own the mutex of the first.
FolderLockOutcome lockFromOtherThread(WindowsFolderLock& lock) {
    FolderLockOutcome outcome = FolderLockOutcome::failed;
    std::thread([&] { outcome = lock.lockCurrentFolder().outcome; }).join();
    return outcome;
}

// One holder per folder, whatever the case of its path; another folder has its own; the
// holder's end lets it go; nothing is left in the folder.
TEST(WindowsFolderLockTest, OneHolderPerFolder) {
    const TempFolder folder("talmerix-lock");
    const TempFolder other("talmerix-lock");
    const CurrentFolder inFolder(folder.path());
    WindowsFolderLock second;
    {
        WindowsFolderLock first;
        EXPECT_EQ(first.lockCurrentFolder().outcome, FolderLockOutcome::taken);
        EXPECT_EQ(lockFromOtherThread(second), FolderLockOutcome::heldElsewhere);
        {
            std::string upperName = folder.path().filename().string();
            std::transform(upperName.begin(), upperName.end(), upperName.begin(),
                           [](unsigned char letter) { return std::toupper(letter); });
            const CurrentFolder inUpperCase(folder.path().parent_path() / upperName);
            EXPECT_EQ(lockFromOtherThread(second), FolderLockOutcome::heldElsewhere);
        }
        {
            const CurrentFolder inOther(other.path());
            WindowsFolderLock elsewhere;
            EXPECT_EQ(lockFromOtherThread(elsewhere), FolderLockOutcome::taken);
        }
    }
    EXPECT_EQ(lockFromOtherThread(second), FolderLockOutcome::taken);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
}  // namespace talmerix
