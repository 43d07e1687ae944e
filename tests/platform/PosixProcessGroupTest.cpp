#include "platform/posix/PosixProcessGroup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "fakes/ChildProcess.h"

namespace talmerix {
namespace {

// A group whose parent stands outside it in the same session can be stopped and continued by
// that parent; a session of its own orphans the group, which the system never stops.
TEST(PosixProcessGroupTest, OnlyAGroupThatIsNotOrphanedCanStop) {
    enum ChildResult { canStop, cannotStop, noGroup };
    const auto askedIn = [](bool ownSession) {
        return runInChild([ownSession] {
            alarm(10);
            if ((ownSession ? setsid() : setpgid(0, 0)) < 0) {
                return noGroup;
            }
            return processGroupCanStop() ? canStop : cannotStop;
        });
    };
    EXPECT_EQ(askedIn(false), canStop);
    EXPECT_EQ(askedIn(true), cannotStop);
}

}  // namespace
}  // namespace talmerix
