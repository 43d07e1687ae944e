#include "platform/posix/PosixFolderLock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include "fakes/ChildProcess.h"
#include "fakes/TempFolder.h"

namespace talmerix {
namespace {

class PosixFolderLockTest : public ::testing::Test {
protected:
    TempFolder folder_{"talmerix-lock"};
    CurrentFolder inFolder_{folder_.path()};
};

// The lock is the folder's: a second one in the same folder is refused at once, even in the
// same process; another folder has its own; nothing is left in the folder.
TEST_F(PosixFolderLockTest, OneHolderPerFolderAndNoFileLeft) {
    PosixFolderLock first;
    EXPECT_EQ(first.lockCurrentFolder().outcome, FolderLockOutcome::taken);
    PosixFolderLock second;
    EXPECT_EQ(second.lockCurrentFolder().outcome, FolderLockOutcome::heldElsewhere);

    const TempFolder other("talmerix-lock");
    {
        const CurrentFolder inOther(other.path());
        EXPECT_EQ(second.lockCurrentFolder().outcome, FolderLockOutcome::taken);
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));
    EXPECT_TRUE(std::filesystem::is_empty(other.path()));
}

// The system lets the lock go when its holder ends, by SIGKILL too.
TEST_F(PosixFolderLockTest, EndOfTheHolderReleasesIt) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = startChild([&] {
        PosixFolderLock lock;
        const bool taken = lock.lockCurrentFolder().outcome == FolderLockOutcome::taken;
        if (write(ready[1], taken ? "y" : "n", 1) != 1) {
            return 1;
        }
        pause();
        return 0;
    });
    close(ready[1]);
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    close(ready[0]);
    ASSERT_EQ(answer, 'y');
    PosixFolderLock waiting;
    EXPECT_EQ(waiting.lockCurrentFolder().outcome, FolderLockOutcome::heldElsewhere);
    kill(holder, SIGKILL);
    EXPECT_EQ(waitForChild(holder), killedBySignal + SIGKILL);
    EXPECT_EQ(waiting.lockCurrentFolder().outcome, FolderLockOutcome::taken);
}

}  // namespace
}  // namespace talmerix
